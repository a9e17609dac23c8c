#pragma once
// Text helpers shared by the updater and the driver installer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tindrale::updater {

// The first Unicode white-space character: its byte offset and length.
struct WhiteSpaceAt {
    std::size_t offset;
    std::size_t length;
};
std::optional<WhiteSpaceAt> find_white_space(std::string_view text);

// Fills the single "{}" of a message template.
std::string format_message(std::string_view pattern, std::string_view value);

// Bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// The value of a hexadecimal digit (either case); -1 for any other byte.
int hex_digit_value(char c);

// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

// The five white-space bytes of JSON.
bool is_json_white_space(char c);

// Standard error of a tool decoded as UTF-8 (invalid sequences replaced) and trimmed.
std::string tool_error_text(std::string_view standard_error);

}  // namespace tindrale::updater
