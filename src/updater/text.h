#pragma once
// Text helpers shared by the updater and the driver installer.

#include <filesystem>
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

// Bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);

// A URL from outside text that may be handed to curl or the shell: no quote, white space or
// control character, so it can never end an argument or add one.
bool is_safe_url(std::string_view url);

// The path as UTF-8 text, a part that is not valid Unicode becoming U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path as UTF-8 text, or nothing when it is not valid Unicode.
std::optional<std::string> path_text_strict(const std::filesystem::path& path);

}  // namespace tindrale::updater
