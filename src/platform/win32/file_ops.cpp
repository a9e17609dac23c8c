/*
 * File operations built on the wide Win32 calls, each failure turned into an OsError that names
 * the call. Folder removal walks a tree depth first and removes links as entries, without entering
 * them. FileReader, FileWriter and HeldFile keep a Win32 handle as an integer, with -1 marking a
 * closed one. Readers and held files accept only files on a disk.
 */
#include "platform/file_ops.h"

#include <windows.h>

#include <string>
#include <system_error>
#include <utility>

namespace tindrale::platform {

Result<FileInfo, OsError> file_info(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return err(last_os_error("GetFileAttributesExW"));
    }
    // The size arrives in two 32-bit halves: high 1 and low 5 give 4294967301.
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return FileInfo{size, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

bool is_existing_file(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // False both when the path's attributes cannot be read and when the path is a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<void, OsError> remove_file(const std::filesystem::path& file) {
    if (!::DeleteFileW(file.c_str())) return err(last_os_error("DeleteFileW"));
    return {};
}

namespace {

// A reparse point (junction, symbolic link) goes itself: RemoveDirectoryW for a folder link,
// DeleteFileW for a file link. Neither enters the target. (Wine shows a host symbolic link as a
// folder reparse point that only DeleteFileW removes.)
Result<void, OsError> remove_entry(const std::wstring& path, DWORD attributes) {
    // A read-only entry refuses deletion, so the flag is cleared first; a failure to clear it
    // shows up as the delete's error.
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (::RemoveDirectoryW(path.c_str())) return {};
        // Taken before DeleteFileW, so the failure reported is RemoveDirectoryW's and not the
        // fallback's.
        const OsError error = last_os_error("RemoveDirectoryW");
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && ::DeleteFileW(path.c_str())) return {};
        return err(error);
    }
    if (!::DeleteFileW(path.c_str())) return err(last_os_error("DeleteFileW"));
    return {};
}

// Removes what it can and reports the first failure.
Result<void, OsError> remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = folder + L"\\*";
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return err(last_os_error("FindFirstFileExW"));
    Result<void, OsError> outcome;
    do {
        const std::wstring name = found.cFileName;
        // continue still reaches FindNextFileW in the loop condition, so . and .. are skipped
        // without ending the walk.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = found.dwFileAttributes;
        Result<void, OsError> removed;
        // Only a real folder is entered, and its own entry is removed only once its whole subtree
        // has gone.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            removed = remove_tree(path).and_then([&] { return remove_entry(path, attributes); });
        } else {
            removed = remove_entry(path, attributes);
        }
        if (!removed && outcome) outcome = std::move(removed);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The end of the listing and a failing FindNextFileW both end the walk in the same way.
    return outcome;
}

}  // namespace

Result<void, OsError> remove_folder_tree(const std::filesystem::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return err(last_os_error("GetFileAttributesW"));
    const std::wstring path = folder.native();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A folder whose contents could not all be removed is itself kept, and the first failure
        // is returned.
        if (auto r = remove_tree(path); !r) return r;
    }
    // A file or a link is removed directly, without entering its target.
    return remove_entry(path, attributes);
}

Result<std::vector<std::filesystem::path>, OsError> list_real_subfolders(const std::filesystem::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return err(last_os_error("GetFileAttributesW"));
    // A link to a folder is refused like a file, with ERROR_DIRECTORY.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return err(OsError{"GetFileAttributesW", ERROR_DIRECTORY});
    }
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = folder.native() + L"\\*";
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return err(last_os_error("FindFirstFileExW"));
    std::vector<std::filesystem::path> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // These are bare names, not paths joined to folder; links and files are left out.
            names.emplace_back(name);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

Result<void, OsError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // An existing target is replaced.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return err(last_os_error("MoveFileExW"));
    return {};
}

bool is_access_denied(const OsError& error) { return error.code == ERROR_ACCESS_DENIED; }

OsError file_too_large_error(std::string call) { return OsError{std::move(call), ERROR_FILE_TOO_LARGE}; }

OsError not_regular_file_error() { return OsError{"CreateFileW", ERROR_BAD_FILE_TYPE}; }

namespace {

// A pipe or a device opens like a file, but a read from it may wait for ever; only a file on a
// disk is wanted here.
bool is_disk_file(HANDLE h) { return ::GetFileType(h) == FILE_TYPE_DISK; }

}  // namespace

Result<FileReader, OsError> FileReader::open(const std::filesystem::path& file) {
    // Others may still read, write and delete the file while it is being read.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return err(last_os_error("CreateFileW"));
    // Wrapped before the disk check, so the handle already belongs to reader when the error is
    // returned.
    FileReader reader(reinterpret_cast<std::intptr_t>(h));
    if (!is_disk_file(h)) return err(not_regular_file_error());
    return reader;
}

Result<FileWriter, OsError> FileWriter::create_new(const std::filesystem::path& file) {
    // CREATE_NEW fails when the file already exists; others may only read it while it is being
    // written.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return err(last_os_error("CreateFileW"));
    return FileWriter(reinterpret_cast<std::intptr_t>(h));
}

Result<void, OsError> FileWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // At most 0x40000000 bytes go to each WriteFile so the count fits a DWORD; 3 GiB takes
        // three calls, each advancing by the bytes actually written.
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD n = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), chunk, &n, nullptr)) {
            return err(last_os_error("WriteFile"));
        }
        bytes.remove_prefix(n);
    }
    return {};
}

Result<void, OsError> FileWriter::close() {
    if (handle_ == -1) return {};
    // The handle is marked closed before CloseHandle runs, so a failed close is not retried.
    if (!::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)))) return err(last_os_error("CloseHandle"));
    return {};
}

Result<HeldFile, OsError> HeldFile::open(const std::filesystem::path& file) {
    // Readers may share it; writers, renames and deletes are refused while we hold it.
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return err(last_os_error("CreateFileW"));
    FileReader reader(reinterpret_cast<std::intptr_t>(h));
    if (!is_disk_file(h)) return err(not_regular_file_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return err(last_os_error("GetFileInformationByHandle"));
    // The handle was opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link shows up here as itself
    // and is refused rather than followed to its target.
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        return err(OsError{"CreateFileW", ERROR_CANT_ACCESS_FILE});
    }
    return HeldFile(std::move(reader), file, file);
}

Result<std::uint64_t, OsError> FileReader::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return err(last_os_error("GetFileSizeEx"));
    return static_cast<std::uint64_t>(size.QuadPart);
}

void FileReader::close() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Marked closed, so a second close does nothing.
    handle_ = -1;
}

Result<std::size_t, OsError> FileReader::read(void* buffer, std::size_t size) {
    DWORD n = 0;
    // Makes one ReadFile of at most 0x40000000 bytes; it may read fewer, and 0 at the end of the
    // file, so callers loop.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &n, nullptr)) return err(last_os_error("ReadFile"));
    return static_cast<std::size_t>(n);
}

}  // namespace tindrale::platform
