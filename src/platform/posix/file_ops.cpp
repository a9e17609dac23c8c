/*
 * Wraps POSIX calls for reading, writing, removing, renaming and listing files, and reports each
 * failure as an OsError holding the call's name and errno. FileReader and HeldFile both open
 * through open_regular_file, so they only ever get a regular file. FileWriter only creates files
 * that do not exist yet, and its write loops until every byte is out. HeldFile keeps its reader's
 * descriptor open and pairs it with a /proc path through which another process can reach the same
 * open file.
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "platform/posix/unique_fd.h"

namespace tindrale::platform {
namespace {

// Opened without waiting: open(2) of a FIFO blocks until a writer comes, and nothing but a
// regular file is wanted here.
Result<int, OsError> open_regular_file(const std::filesystem::path& file, int flags) {
    // The caller's flags are ORed in, so HeldFile can add O_NOFOLLOW. O_NOCTTY stops a terminal
    // device from becoming the controlling terminal before the type check rejects it.
    posix::UniqueFd fd(::open(file.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return err(last_os_error("open"));
    struct stat st {};
    // fstat checks the file that was actually opened, not a path that could be swapped after the
    // open.
    if (::fstat(fd.get(), &st) != 0) return err(last_os_error("fstat"));
    // Folders, FIFOs, sockets and devices all end here with not_regular_file_error.
    if (!S_ISREG(st.st_mode)) return err(not_regular_file_error());
    // Plain blocking reads from here on.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

}  // namespace

Result<FileInfo, OsError> file_info(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return err(last_os_error("stat"));
    // stat follows symbolic links, so a link reports its target's size and kind.
    return FileInfo{static_cast<std::uint64_t>(st.st_size), S_ISDIR(st.st_mode)};
}

bool is_existing_file(const std::filesystem::path& path) {
    struct stat st {};
    // Returns false for a missing path, a folder or any other non-regular file. Links are
    // followed.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<void, OsError> remove_file(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0) return err(last_os_error("unlink"));
    return {};
}

Result<void, OsError> remove_folder_tree(const std::filesystem::path& folder) {
    std::error_code ec;
    // A folder that does not exist counts as removed and sets no error.
    std::filesystem::remove_all(folder, ec);
    if (ec) return err(OsError{"remove_all", static_cast<std::uint32_t>(ec.value())});
    return {};
}

Result<std::vector<std::filesystem::path>, OsError> list_real_subfolders(const std::filesystem::path& folder) {
    // O_NOFOLLOW makes the open fail if the folder path itself is a symbolic link, rather than
    // listing the link's target.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return err(last_os_error("open"));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        // The error is captured before close so that close cannot overwrite errno.
        const OsError error = last_os_error("fdopendir");
        ::close(fd);
        return err(error);
    }
    std::vector<std::filesystem::path> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // fstatat runs relative to the open folder with AT_SYMLINK_NOFOLLOW, so links to folders
        // are not counted. An entry that vanishes between readdir and fstatat is skipped. Only
        // bare names are collected, not full paths.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) names.emplace_back(name);
    }
    ::closedir(dir);  // closes fd too
    return names;
}

Result<void, OsError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename replaces an existing target within one filesystem.
    if (::rename(from.c_str(), to.c_str()) != 0) return err(last_os_error("rename"));
    return {};
}

// EPERM is grouped with EACCES because both are permission refusals.
bool is_access_denied(const OsError& error) { return error.code == EACCES || error.code == EPERM; }

OsError file_too_large_error(std::string call) { return OsError{std::move(call), EFBIG}; }

OsError not_regular_file_error() { return OsError{"open", EINVAL}; }

Result<FileReader, OsError> FileReader::open(const std::filesystem::path& file) {
    // Flags of 0 let a symbolic link be followed, unlike HeldFile::open.
    TINDRALE_TRY_ASSIGN(const int fd, open_regular_file(file, 0));
    return FileReader(fd);
}

void FileReader::close() {
    // Calling close twice is harmless: handle_ is -1 after the first call.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Result<std::uint64_t, OsError> FileReader::size() const {
    struct stat st {};
    // The size comes from the open descriptor, so it reflects the file's current length, not the
    // length at open.
    if (::fstat(static_cast<int>(handle_), &st) != 0) return err(last_os_error("fstat"));
    return static_cast<std::uint64_t>(st.st_size);
}

Result<FileWriter, OsError> FileWriter::create_new(const std::filesystem::path& file) {
    // O_CREAT with O_EXCL fails with EEXIST when anything already exists at the path, even a
    // dangling link. Mode 0644 is further narrowed by the umask.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return err(last_os_error("open"));
    return FileWriter(fd);
}

Result<void, OsError> FileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked, so the view advances by n and the loop repeats.
        // EINTR is simply retried.
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(last_os_error("write"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void, OsError> FileWriter::close() {
    if (handle_ < 0) return {};
    // The handle is cleared before closing, so a repeated call returns success without touching
    // the descriptor again. An EINTR from close is not reported as a failure.
    const int rc = ::close(static_cast<int>(std::exchange(handle_, -1)));
    if (rc != 0 && errno != EINTR) return err(last_os_error("close"));
    return {};
}

Result<HeldFile, OsError> HeldFile::open(const std::filesystem::path& file) {
    // O_NOFOLLOW makes the open fail when the last component of the path is a symbolic link.
    TINDRALE_TRY_ASSIGN(const int fd, open_regular_file(file, O_NOFOLLOW));
    FileReader reader(fd);
    // Another process reaches this very file through our descriptor.
    const std::filesystem::path launch =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    // For process 4242 and descriptor 7, launch is /proc/4242/fd/7. It stays usable only while the
    // reader inside the HeldFile keeps that descriptor open.
    return HeldFile(std::move(reader), file, launch);
}

Result<std::size_t, OsError> FileReader::read(void* buffer, std::size_t size) {
    for (;;) {
        // A return of 0 means end of file and is passed through. Short reads are returned as they
        // are, so the caller must loop for more.
        const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return err(last_os_error("read"));
    }
}

}  // namespace tindrale::platform
