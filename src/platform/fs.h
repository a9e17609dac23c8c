#pragma once
// File operations the program needs.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

// Creates the folder and its missing parents; an existing folder is success.
Result<void, OsError> create_folders(const std::filesystem::path& folder);

// The whole file as bytes.
Result<std::string, OsError> read_file(const std::filesystem::path& file);

// Writes `bytes` to a temporary file beside `file`, flushes it to disk and renames it over
// `file`, so readers see either the old or the new contents, never a partial file.
Result<void, OsError> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes);

// Copies `from` over `to`, replacing an existing file.
Result<void, OsError> copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tindrale::platform
