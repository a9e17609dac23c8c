#pragma once
// File operations of the updater and the driver installer, beside those of fs.h.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Removes a folder with everything in it. Links and junctions inside are removed themselves; what
// they point to is never entered or touched. A folder that is itself a link loses just the link.
Result<void, OsError> remove_folder_tree(const std::filesystem::path& folder);

// The names of the real folders directly inside `folder`: files, links and junctions are left
// out. A `folder` that is itself a link is refused.
Result<std::vector<std::filesystem::path>, OsError> list_real_subfolders(const std::filesystem::path& folder);

// Renames a file, replacing an existing file at `to`.
Result<void, OsError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the error is the system's access-denied error (ERROR_ACCESS_DENIED; EACCES or EPERM).
bool is_access_denied(const OsError& error);

// The error of a file larger than a caller's limit (ERROR_FILE_TOO_LARGE; EFBIG).
OsError file_too_large_error(std::string call);

// The error of a path that leads to something other than a regular file (a folder, a FIFO, a
// device, a pipe) where a file's contents are wanted or replaced (ERROR_BAD_FILE_TYPE; EINVAL).
OsError not_regular_file_error();

// A file opened for reading; closed when released.
class FileReader {
public:
    // Opens a regular file, links followed. Anything else is refused with not_regular_file_error
    // at once: a FIFO or a pipe is never waited on, a device never read.
    static Result<FileReader, OsError> open(const std::filesystem::path& file);
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // Reads up to `size` bytes; 0 at the end of the file.
    Result<std::size_t, OsError> read(void* buffer, std::size_t size);
    // Reads until `size` bytes are in or the file ends.
    Result<std::size_t, OsError> read_full(void* buffer, std::size_t size);
    Result<std::uint64_t, OsError> size() const;
    // The file's handle (a HANDLE on Windows, a descriptor on Linux).
    std::intptr_t native_handle() const { return handle_; }

private:
    friend class HeldFile;
    explicit FileReader(std::intptr_t handle) : handle_(handle) {}
    void close();
    std::intptr_t handle_ = -1;
};

// A new file opened for writing; closed when released.
class FileWriter {
public:
    // Creates `file`, which must not exist yet (a link in its place is refused too).
    static Result<FileWriter, OsError> create_new(const std::filesystem::path& file);
    FileWriter(FileWriter&& other) noexcept;
    FileWriter& operator=(FileWriter&& other) noexcept;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter();

    Result<void, OsError> write(std::string_view bytes);
    // Closes the file; an error when the system reports that data was not written.
    Result<void, OsError> finish();

private:
    explicit FileWriter(std::intptr_t handle) : handle_(handle) {}
    Result<void, OsError> close();
    std::intptr_t handle_ = -1;
};

// A file held open so that what is checked through it is what gets started. On Windows nobody
// may write, rename or delete it while it is held; on Linux `launch_path` names the open file
// itself (/proc/<pid>/fd/<n>), whatever happens to its folder entry. A final link is not followed.
class HeldFile {
public:
    static Result<HeldFile, OsError> open(const std::filesystem::path& file);

    FileReader& reader() { return reader_; }
    const FileReader& reader() const { return reader_; }
    // The path as opened.
    const std::filesystem::path& path() const { return path_; }
    // The path to hand to another program while the file is held.
    const std::filesystem::path& launch_path() const { return launch_path_; }

private:
    HeldFile(FileReader reader, std::filesystem::path path, std::filesystem::path launch_path)
        : reader_(std::move(reader)), path_(std::move(path)), launch_path_(std::move(launch_path)) {}
    FileReader reader_;
    std::filesystem::path path_;
    std::filesystem::path launch_path_;
};

}  // namespace tindrale::platform
