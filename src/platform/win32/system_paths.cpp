#include "platform/system_paths.h"

#include <windows.h>

#include <string>

namespace tindrale::platform {
namespace {

std::wstring folder_from(UINT (*query)(LPWSTR, UINT)) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) return L"C:\\Windows";
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);
    }
}

UINT system_folder(LPWSTR b, UINT n) { return ::GetSystemDirectoryW(b, n); }
UINT windows_folder(LPWSTR b, UINT n) { return ::GetWindowsDirectoryW(b, n); }

}  // namespace

Result<std::filesystem::path, OsError> temp_folder() {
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

std::filesystem::path system_program_path(SystemProgram program) {
    const std::filesystem::path system = folder_from(system_folder);
    switch (program) {
        case SystemProgram::Curl: return system / L"curl.exe";
        case SystemProgram::Tar: return system / L"tar.exe";
        case SystemProgram::PowerShell: return system / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
        case SystemProgram::Explorer: return std::filesystem::path(folder_from(windows_folder)) / L"explorer.exe";
    }
    return {};
}

}  // namespace tindrale::platform
