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

// The whole file as bytes; a file of more than `max_size` bytes is refused with
// file_too_large_error, anything but a regular file as FileReader::open refuses it.
Result<std::string, OsError> read_file(const std::filesystem::path& file,
                                       std::size_t max_size = static_cast<std::size_t>(-1));

// Writes `bytes` to a temporary file beside `file`, flushes it to disk and renames it over
// `file`, so readers see either the old or the new contents, never a partial file. The new file
// gets the permissions of `permissions_from` when given, else those of the file it replaces
// (Linux; a new file gets 0644 less the umask). A rename refused because another program has the
// file open (a sharing violation, or access denied) is retried for about a second (Windows).
// Something at `file` that is not a regular file (links followed) is left as it is and refused
// with not_regular_file_error.
Result<void, OsError> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                              const std::filesystem::path& permissions_from = {});

// The file `path` names once the links leading to it are followed (a chain of them included), so
// that a file can be replaced where it really lives while the links to it stay. A path that is no
// link, or where nothing is, comes back as it is; a link that leads nowhere (a missing target, a
// loop) is an error.
Result<std::filesystem::path, OsError> final_path(const std::filesystem::path& path);

// Copies `from` over `to`, replacing an existing file.
Result<void, OsError> copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies `from` to `to`, which must not exist yet.
Result<void, OsError> copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to);

// A new folder with an unpredictable name starting with `prefix` inside `parent`, readable and
// writable by the current user only. `parent` is created (owner only) when missing; it must be a
// real folder, not a link, and on Linux be owned by the user and writable by nobody else.
Result<std::filesystem::path, OsError> create_private_folder(const std::filesystem::path& parent,
                                                             std::string_view prefix);

}  // namespace tindrale::platform
