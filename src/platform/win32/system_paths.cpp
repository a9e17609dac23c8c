/*
 * Finds folders and programs of the system and the running process by asking Windows for paths in
 * buffers that grow until the answer fits. folder_from serves the Windows-folder and system-folder
 * calls. The temp-folder and module-path calls each keep their own retry rules, because those APIs
 * report a short buffer differently. system_program_path joins fixed program names onto the folder
 * it gets.
 */
#include "platform/system_paths.h"

#include <windows.h>

#include <string>

namespace tindrale::platform {
namespace {

// Each query returns the length without the NUL when the path fits, or the size it needs, NUL
// included, when it does not. A result below the buffer size means done, and any other result
// resizes the buffer to that size and asks again.
Result<std::filesystem::path, OsError> folder_from(UINT (*query)(LPWSTR, UINT), const char* call) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) return err(last_os_error(call));
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(n);
    }
}

UINT system_folder(LPWSTR b, UINT n) { return ::GetSystemDirectoryW(b, n); }
UINT windows_folder(LPWSTR b, UINT n) { return ::GetWindowsDirectoryW(b, n); }

}  // namespace

Result<std::filesystem::path, OsError> user_temp_folder() {
    // On the first call GetTempPathW gets MAX_PATH + 1 units. If it reports a larger need, one
    // second call with exactly that size must fit, or the call fails.
    std::wstring buffer(MAX_PATH + 1, L'\0');
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return err(last_os_error("GetTempPathW"));
    if (n > buffer.size()) {
        buffer.resize(n);
        const DWORD again = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (again == 0 || again >= buffer.size()) return err(last_os_error("GetTempPathW"));
        buffer.resize(again);
    } else {
        buffer.resize(n);
    }
    return std::filesystem::path(buffer);
}

Result<std::filesystem::path, OsError> current_exe_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW cuts the path to fit instead of reporting a size, so a result that
        // fills the whole buffer means the path may be cut. The buffer then doubles, 260, 520,
        // 1040 and so on, and the loop gives up after a try at 32768 units or more.
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return err(last_os_error("GetModuleFileNameW"));
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return err(OsError{"GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER});
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t current_process_id() { return ::GetCurrentProcessId(); }

Result<std::filesystem::path, OsError> system_program_path(SystemProgram program) {
    if (program == SystemProgram::Explorer) {
        auto windows = folder_from(windows_folder, "GetWindowsDirectoryW");
        if (!windows) return windows;
        // Explorer lives in the Windows folder, while every other program is looked up in the
        // system folder.
        return *windows / L"explorer.exe";
    }
    auto system = folder_from(system_folder, "GetSystemDirectoryW");
    if (!system) return system;
    switch (program) {
        case SystemProgram::Curl: return *system / L"curl.exe";
        case SystemProgram::Tar: return *system / L"tar.exe";
        case SystemProgram::PowerShell: return *system / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
        case SystemProgram::Explorer: break;
    }
    // Reached only for a value outside the named cases of SystemProgram.
    return err(OsError{"system_program_path", ERROR_INVALID_PARAMETER});
}

}  // namespace tindrale::platform
