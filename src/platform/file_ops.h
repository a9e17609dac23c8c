#pragma once
// File operations of the updater and the driver installer, beside those of fs.h.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

struct FileInfo {
    std::uint64_t size = 0;
    bool is_directory = false;
};

// Metadata of an existing file or folder (links followed).
Result<FileInfo, OsError> file_info(const std::filesystem::path& path);

// True when `path` is an existing file that is not a folder.
bool is_existing_file(const std::filesystem::path& path);

Result<void, OsError> remove_file(const std::filesystem::path& file);

// Removes a folder with everything in it.
Result<void, OsError> remove_folder_tree(const std::filesystem::path& folder);

// Renames a file, replacing an existing file at `to`.
Result<void, OsError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the error is the system's access-denied error (ERROR_ACCESS_DENIED; EACCES or EPERM).
bool is_access_denied(const OsError& error);

// A file opened for reading; closed when released.
class FileReader {
public:
    static Result<FileReader, OsError> open(const std::filesystem::path& file);
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // Reads up to `size` bytes; 0 at the end of the file.
    Result<std::size_t, OsError> read(void* buffer, std::size_t size);

private:
    explicit FileReader(std::intptr_t handle) : handle_(handle) {}
    void close();
    std::intptr_t handle_ = -1;
};

}  // namespace tindrale::platform
