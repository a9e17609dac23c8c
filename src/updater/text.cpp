/*
 * Small text helpers for the updater: a scan for the first Unicode white space, filling of one
 * "{}" placeholder, lossy UTF-8 repair by a round trip through UTF-16, ASCII hex and case helpers,
 * and cleanup of a tool's standard error. tool_error_text combines decode_lossy with the common
 * trim.
 */
#include "updater/text.h"

#include <cstdint>

#include "common/utf.h"

namespace tindrale::updater {

std::optional<WhiteSpaceAt> find_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const common::Utf8CodePoint cp = common::decode_utf8_at(text, pos);
        // An invalid sequence is stepped over by its decoded length and is never reported as white
        // space.
        if (cp.valid && common::is_unicode_white_space(cp.value)) return WhiteSpaceAt{pos, cp.length};
        pos += cp.length;
    }
    return std::nullopt;
}

std::string format_message(std::string_view pattern, std::string_view value) {
    // Only the first "{}" is filled: "a {} b {}" with "x" gives "a x b {}".
    const std::size_t at = pattern.find("{}");
    if (at == std::string_view::npos) return std::string(pattern);
    std::string out(pattern.substr(0, at));
    out += value;
    out += pattern.substr(at + 2);
    return out;
}

std::string decode_lossy(std::string_view bytes) { return common::utf16_to_utf8(common::utf8_to_utf16(bytes)); }

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string tool_error_text(std::string_view standard_error) {
    return std::string(common::trim_unicode_white_space(decode_lossy(standard_error)));
}

}  // namespace tindrale::updater
