#pragma once
// UTF-8 inside the program, UTF-16 at every Windows call.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tindrale::common {

// Where a strict conversion met its first invalid sequence: a byte offset into UTF-8 input,
// or a code-unit index into UTF-16 input.
struct InvalidEncoding {
    std::size_t position = 0;
    std::string to_string() const;
    bool operator==(const InvalidEncoding&) const = default;
};

// One code point of UTF-8 at `pos` (which must be inside `text`). An invalid sequence gives
// U+FFFD, `valid` false and as `length` the bytes the lossy forms replace with that one U+FFFD
// (its longest prefix that could start a valid sequence, at least one byte).
struct Utf8CodePoint {
    char32_t value;
    std::size_t length;
    bool valid;
};
Utf8CodePoint decode_utf8_at(std::string_view text, std::size_t pos);

// One code point of UTF-16 at `pos` (which must be inside `text`): a surrogate pair gives one code
// point of length 2; a lone surrogate gives U+FFFD, `valid` false and length 1.
struct Utf16CodePoint {
    char32_t value;
    std::size_t length;
    bool valid;
};
Utf16CodePoint decode_utf16_at(std::u16string_view text, std::size_t pos);

// Appends the code point (at most U+10FFFF, not a surrogate) in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view text);

// Unicode White_Space.
bool is_unicode_white_space(char32_t code_point);

// The text without Unicode white space at either end; invalid sequences are not white space.
std::string_view trim_unicode_white_space(std::string_view text);

// Unicode Default_Ignorable_Code_Point: joiners, variation selectors, bidi controls, tags,
// fillers and the like, which show nothing and take no space.
bool is_default_ignorable(char32_t code_point);

// The text without white space or default-ignorable characters at either end: what is left of a
// name once everything that shows nothing around it is gone.
std::string_view trim_invisible(std::string_view text);

// Lossy forms: each invalid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// Strict forms: the first invalid sequence is an error.
Result<std::u16string, InvalidEncoding> utf8_to_utf16_strict(std::string_view text);
Result<std::string, InvalidEncoding> utf16_to_utf8_strict(std::u16string_view text);

// Paths travel as UTF-8 strings in the portable layers. These never throw: a part that is not
// valid Unicode becomes U+FFFD (a Windows path may hold lone surrogates, a Linux one any bytes).
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The path as UTF-8, or nullopt when it is not valid Unicode.
std::optional<std::string> path_to_utf8_strict(const std::filesystem::path& path);

}  // namespace tindrale::common
