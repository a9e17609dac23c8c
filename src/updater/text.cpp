#include "updater/text.h"

#include <cstdint>

#include "common/utf.h"

namespace tindrale::updater {
namespace {

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// One code point of well-formed UTF-8 at `pos`; anything else reads as U+FFFD of one byte.
CodePoint decode_at(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    if (b0 < 0x80) return {b0, 1};
    const std::size_t need = b0 >= 0xF8 ? 0 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    if (need == 0) return {0xFFFD, 1};
    char32_t cp = b0 & (0x3F >> need);
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= s.size()) return {0xFFFD, 1};
        const auto b = static_cast<std::uint8_t>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, need + 1};
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = decode_at(text, begin);
        if (!is_white_space(cp.value)) break;
        begin += cp.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        const CodePoint cp = decode_at(text, start);
        if (start + cp.length != end || !is_white_space(cp.value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::optional<WhiteSpaceAt> find_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint cp = decode_at(text, pos);
        if (is_white_space(cp.value)) return WhiteSpaceAt{pos, cp.length};
        pos += cp.length;
    }
    return std::nullopt;
}

std::string decode_lossy(std::string_view bytes) { return common::utf16_to_utf8(common::utf8_to_utf16(bytes)); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool is_safe_url(std::string_view url) {
    for (std::size_t pos = 0; pos < url.size();) {
        const CodePoint cp = decode_at(url, pos);
        if (cp.value <= 0x20 || cp.value == 0x7F || cp.value == '"' || cp.value == '\'' ||
            (cp.value >= 0x80 && cp.value <= 0x9F) || is_white_space(cp.value)) {
            return false;
        }
        pos += cp.length;
    }
    return true;
}

std::string path_text(const std::filesystem::path& path) {
    const auto& native = path.native();
    if constexpr (sizeof(std::filesystem::path::value_type) == 2) {
        return common::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
    } else {
        return decode_lossy(std::string_view(reinterpret_cast<const char*>(native.data()), native.size()));
    }
}

std::optional<std::string> path_text_strict(const std::filesystem::path& path) {
    const auto& native = path.native();
    if constexpr (sizeof(std::filesystem::path::value_type) == 2) {
        auto text = common::utf16_to_utf8_strict(
            std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
        if (!text) return std::nullopt;
        return std::move(text).value();
    } else {
        const std::string_view bytes(reinterpret_cast<const char*>(native.data()), native.size());
        if (!common::utf8_to_utf16_strict(bytes)) return std::nullopt;
        return std::string(bytes);
    }
}

}  // namespace tindrale::updater
