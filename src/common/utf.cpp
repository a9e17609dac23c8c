/*
 * Converts between UTF-8 and UTF-16, validates UTF-8 and trims it, all on top of two decoders that
 * each read one code point and report its value, how many units to advance and whether it was
 * valid. The convert loop pairs a decoder with an appender: the lossy forms append U+FFFD for an
 * invalid sequence, and the strict forms stop there and report where it began. The path helpers
 * choose at compile time between the UTF-16 view of a Windows path and the byte view of a POSIX
 * one.
 */
#include "common/utf.h"

#include <cstdint>
#include <optional>

namespace tindrale::common {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed; on an invalid sequence, the bytes to skip
    bool valid;
};

// Decodes one UTF-8 sequence at `pos` (WHATWG/Unicode "maximal subpart" rules: an invalid
// sequence is replaced by one U+FFFD per maximal prefix of a valid sequence).
Decoded decode_utf8(std::string_view s, std::size_t pos) {
    // pos must be below s.size(); only the bytes after the lead byte are bounds-checked.
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need;
    char32_t cp;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 fall to the invalid branch because they could only start overlong two-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1; cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2; cp = b0 & 0x0F;
        // After E0 the second byte must be at least A0, which rejects overlong three-byte forms;
        // after ED it must be at most 9F, so the surrogates D800..DFFF can never be decoded.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3; cp = b0 & 0x07;
        // After F0 the second byte must be at least 90, which rejects overlong four-byte forms;
        // after F4 it must be at most 8F, which keeps the result at or below U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Stray continuation bytes 80..BF and the lead bytes C0, C1 and F5..FF are each replaced
        // on their own.
        return {kReplacement, 1, false};
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        // Running out of input or meeting a bad byte returns length i: the lead byte plus the
        // continuations that matched. The offending byte is not consumed and starts the next
        // decode. For example, E0 80 gives length 1 because 80 is below A0, and the 80 then yields
        // a second U+FFFD.
        if (pos + i >= s.size()) return {kReplacement, i, false};
        const auto b = static_cast<std::uint8_t>(s[pos + i]);
        if (b < lo || b > hi) return {kReplacement, i, false};
        // Only the first continuation byte has the narrowed range; the later ones take the full
        // 80..BF.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    // On success i is need + 1, the whole sequence.
    return {cp, i, true};
}

// Code points from U+10000 up are split into a surrogate pair. For U+1F600: 0x1F600 - 0x10000 =
// 0xF600; the top ten bits 0x3D give D83D and the low ten bits 0x200 give DE00.
void append_utf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one UTF-16 code point at `pos`; a lone surrogate is invalid and consumes one unit.
Decoded decode_utf16(std::u16string_view s, std::size_t pos) {
    const char16_t u = s[pos];
    if (u < 0xD800 || u > 0xDFFF) return {u, 1, true};
    // A high surrogate pairs only with a following low one. A low surrogate, a high one at the
    // end, or a high one before a non-low unit is replaced alone, and the next unit is then
    // decoded on its own.
    if (u <= 0xDBFF && pos + 1 < s.size()) {
        const char16_t v = s[pos + 1];
        if (v >= 0xDC00 && v <= 0xDFFF) {
            return {0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00), 2, true};
        }
    }
    return {kReplacement, 1, false};
}

template <class Out, class In, class Decode, class Append>
std::optional<std::size_t> convert(In in, Out& out, bool strict, Decode decode, Append append) {
    for (std::size_t pos = 0; pos < in.size();) {
        const Decoded d = decode(in, pos);
        if (!d.valid && strict) return pos;
        append(out, d.code_point);
        pos += d.length;
    }
    return std::nullopt;
}

}  // namespace

Utf8CodePoint decode_utf8_at(std::string_view text, std::size_t pos) {
    const Decoded d = decode_utf8(text, pos);
    return {d.code_point, d.length, d.valid};
}

Utf16CodePoint decode_utf16_at(std::u16string_view text, std::size_t pos) {
    const Decoded d = decode_utf16(text, pos);
    return {d.code_point, d.length, d.valid};
}

// For example, U+20AC becomes E2 82 AC: the top four bits go under E0, and the middle six and the
// low six each go under 80. No range check is made here.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Empty text counts as valid; the scan stops at the first invalid sequence.
bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_utf8(text, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

// Strips code points for which drop is true from both ends. An invalid sequence counts as kept and
// stops trimming on that side. Text that is dropped entirely leaves begin at the end and returns
// an empty view.
std::string_view trim_code_points(std::string_view text, bool (*drop)(char32_t)) {
    const auto dropped_at = [&](std::size_t pos) {
        const Decoded d = decode_utf8(text, pos);
        // A length of 0 means keep, which ends each loop.
        return d.valid && drop(d.code_point) ? d.length : 0;
    };
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = dropped_at(begin);
        if (length == 0) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The last code point starts at most three continuation bytes before the end.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
        // The step back stops at begin or after three continuation bytes. The decode from start
        // must end exactly at end, so a stray continuation byte, or a sequence reaching past the
        // current end, stops trimming. For example, text ending E3 80 80 (U+3000) steps back two
        // bytes, decodes length 3 and moves end back by 3.
        if (start + dropped_at(start) != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_invisible(char32_t c) { return is_unicode_white_space(c) || is_default_ignorable(c); }

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) { return trim_code_points(text, is_unicode_white_space); }

std::string_view trim_invisible(std::string_view text) { return trim_code_points(text, is_invisible); }

std::string InvalidEncoding::to_string() const {
    return "invalid encoding at position " + std::to_string(position);
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // The UTF-16 result never has more units than the input has bytes: each one-to-four-byte
    // sequence and each replaced run gives one or two units. So this reserve always suffices.
    out.reserve(text.size());
    convert(text, out, false, decode_utf8, append_utf16);
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // Each UTF-16 unit gives one to three bytes, so this is only a first guess for non-ASCII text.
    out.reserve(text.size());
    convert(text, out, false, decode_utf16, append_utf8);
    return out;
}

Result<std::u16string, InvalidEncoding> utf8_to_utf16_strict(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // On error the partial output is discarded with out.
    if (auto bad = convert(text, out, true, decode_utf8, append_utf16)) return err(InvalidEncoding{*bad});
    return out;
}

Result<std::string, InvalidEncoding> utf16_to_utf8_strict(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    if (auto bad = convert(text, out, true, decode_utf16, append_utf8)) return err(InvalidEncoding{*bad});
    return out;
}

namespace {

// Windows paths are UTF-16, Linux paths bytes taken as UTF-8; only one of the views below is used.
constexpr bool kWidePaths = sizeof(std::filesystem::path::value_type) == sizeof(char16_t);

// Reinterprets the native wchar_t buffer as char16_t, which kWidePaths guarantees has the same
// size.
[[maybe_unused]] std::u16string_view wide_view(const std::filesystem::path& path) {
    const auto& native = path.native();
    return {reinterpret_cast<const char16_t*>(native.data()), native.size()};
}

[[maybe_unused]] std::string_view byte_view(const std::filesystem::path& path) {
    const auto& native = path.native();
    return {reinterpret_cast<const char*>(native.data()), native.size()};
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    if constexpr (kWidePaths) {
        // Invalid UTF-8 becomes U+FFFD before the units are widened one by one into the wstring.
        const std::u16string wide = utf8_to_utf16(text);
        return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
    } else {
        // The bytes pass through unchanged.
        return std::filesystem::path(std::string(text));
    }
}

std::string path_to_utf8(const std::filesystem::path& path) {
    if constexpr (kWidePaths) {
        return utf16_to_utf8(wide_view(path));
    } else {
        // The round trip through UTF-16 replaces invalid byte runs with U+FFFD and leaves valid
        // UTF-8 as it was.
        return utf16_to_utf8(utf8_to_utf16(byte_view(path)));
    }
}

std::optional<std::string> path_to_utf8_strict(const std::filesystem::path& path) {
    if constexpr (kWidePaths) {
        // A lone surrogate in the path makes this fail.
        auto text = utf16_to_utf8_strict(wide_view(path));
        if (!text) return std::nullopt;
        return std::move(text).value();
    } else {
        // Valid bytes are returned as they are, without re-encoding.
        if (!is_valid_utf8(byte_view(path))) return std::nullopt;
        return std::string(byte_view(path));
    }
}

}  // namespace tindrale::common
