#include "platform/file_ops.h"

#include <windows.h>

#include <system_error>
#include <utility>

namespace tindrale::platform {

Result<FileInfo, OsError> file_info(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return err(last_os_error("GetFileAttributesExW"));
    }
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return FileInfo{size, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

bool is_existing_file(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<void, OsError> remove_file(const std::filesystem::path& file) {
    if (!::DeleteFileW(file.c_str())) return err(last_os_error("DeleteFileW"));
    return {};
}

Result<void, OsError> remove_folder_tree(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) return err(OsError{"RemoveDirectoryW", static_cast<std::uint32_t>(ec.value())});
    return {};
}

Result<void, OsError> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return err(last_os_error("MoveFileExW"));
    return {};
}

bool is_access_denied(const OsError& error) { return error.code == ERROR_ACCESS_DENIED; }

Result<FileReader, OsError> FileReader::open(const std::filesystem::path& file) {
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return err(last_os_error("CreateFileW"));
    return FileReader(reinterpret_cast<std::intptr_t>(h));
}

void FileReader::close() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

Result<std::size_t, OsError> FileReader::read(void* buffer, std::size_t size) {
    DWORD n = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &n, nullptr)) return err(last_os_error("ReadFile"));
    return static_cast<std::size_t>(n);
}

}  // namespace tindrale::platform
