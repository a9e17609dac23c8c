#include "platform/fs.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <system_error>

#include "platform/win32/handle.h"

namespace tindrale::platform {

using win32::OwnedHandle;

Result<void, OsError> create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return err(OsError{"CreateDirectoryW", static_cast<std::uint32_t>(ec.value())});
    return {};
}

Result<void, OsError> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : L".";
    std::random_device rd;
    std::filesystem::path temp;
    OwnedHandle h;
    for (int attempt = 0; attempt < 16 && !h.valid(); ++attempt) {
        temp = folder / (L"." + file.filename().wstring() + L".tmp" + std::to_wstring(rd() & 0xFFFFFF));
        h = OwnedHandle(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid() && ::GetLastError() != ERROR_FILE_EXISTS) return err(last_os_error("CreateFileW"));
    }
    if (!h.valid()) return err(OsError{"CreateFileW", ERROR_FILE_EXISTS});
    auto fail = [&](OsError e) -> Result<void, OsError> {
        h.close();
        ::DeleteFileW(temp.c_str());
        return err(std::move(e));
    };
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(h.get(), bytes.data(), chunk, &written, nullptr)) return fail(last_os_error("WriteFile"));
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(h.get())) return fail(last_os_error("FlushFileBuffers"));
    if (!h.close()) return fail(last_os_error("CloseHandle"));
    if (!::MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(last_os_error("MoveFileExW"));
    }
    return {};
}

Result<void, OsError> copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) return err(last_os_error("CopyFileW"));
    return {};
}

}  // namespace tindrale::platform
