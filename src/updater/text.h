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

// The failure text of a tool that ended with a non-zero exit code: its standard error decoded as
// UTF-8 (invalid sequences replaced) and trimmed, in `with_text`; when nothing is left, the exit
// code in `with_exit`.
std::string tool_failure_text(std::string_view standard_error, std::int32_t exit_code, std::string_view with_text,
                              std::string_view with_exit);

// A URL from outside text that may be handed to curl or the shell: no quote, white space or
// control character, so it can never end an argument or add one.
bool is_safe_url(std::string_view url);


}  // namespace tindrale::updater
