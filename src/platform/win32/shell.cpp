/*
 * Wraps shell and trust calls: opening a URL, running a program elevated and waiting for its exit
 * code, opening a held file with its handler and waiting, and checking a held file's Authenticode
 * signature. The three shell calls each run inside a ComScope, which joins a single-threaded COM
 * apartment for the call's duration. Signature checking reads through the file's held handle.
 * describe_os_error turns an OsError into system text followed by its code in hex.
 */
#include "platform/shell.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

#include "platform/win32/handle.h"
#include "platform/win32/system_message.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {
namespace {

// Some shell handlers need COM on the calling thread; the worker threads have none of their own.
class ComScope {
public:
    // S_FALSE (already set up) also succeeds and must be balanced. A failure such as a mode clash
    // leaves COM untouched.
    ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }

private:
    HRESULT hr_;
};

}  // namespace

Result<void, OsError> open_url(std::string_view url) {
    ComScope com;
    const std::wstring wide = win32::to_wide(url);
    const auto rc = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success. Values of 32 or less are error codes and
    // are reported as the OsError code.
    if (rc <= 32) return err(OsError{"ShellExecuteW", static_cast<std::uint32_t>(rc)});
    return {};
}

// The build fails if the structure's size differs from the 64-bit layout.
static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the shell expects the 64-bit layout");

Result<std::uint32_t, OsError> run_elevated_and_wait(const std::filesystem::path& program, std::string_view parameters) {
    ComScope com;
    const std::wstring wide_parameters = win32::to_wide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS returns the process handle, and NOASYNC makes the launch finish before the
    // call returns.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    // The "runas" verb asks for elevation.
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = wide_parameters.c_str();
    info.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&info)) return err(last_os_error("ShellExecuteExW"));
    // The shell can succeed without giving a process handle; that case is reported as
    // ERROR_INVALID_HANDLE.
    if (!info.hProcess) return err(OsError{"ShellExecuteExW", ERROR_INVALID_HANDLE});
    win32::OwnedHandle process(info.hProcess);
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return err(last_os_error("GetExitCodeProcess"));
    return static_cast<std::uint32_t>(code);
}

Result<void, OsError> open_file_and_wait(const HeldFile& file) {
    ComScope com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = file.launch_path().c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) return err(last_os_error("ShellExecuteExW"));
    // No handle comes back when no new process was started for the file; the function then returns
    // without waiting.
    if (info.hProcess) {
        ::WaitForSingleObject(info.hProcess, INFINITE);
        ::CloseHandle(info.hProcess);
    }
    return {};
}

Result<void, OsError> verify_file_signature(const HeldFile& file) {
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = file.path().c_str();
    // Checked through the held handle, so the bytes checked are the bytes that will run; from the
    // start, whatever was read before.
    file_info.hFile = reinterpret_cast<HANDLE>(file.reader().native_handle());
    ::SetFilePointerEx(file_info.hFile, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked for every certificate in the chain, not only the leaf.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window means WinVerifyTrust shows no UI.
    const HWND no_ui = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG status = ::WinVerifyTrust(no_ui, &action, &data);
    // The close action frees the state left by the verify action, whatever the verify result was.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(no_ui, &action, &data);
    if (status != ERROR_SUCCESS) return err(OsError{"WinVerifyTrust", static_cast<std::uint32_t>(status)});
    return {};
}

std::string describe_os_error(const OsError& error) {
    // The code goes through hresult_from_code before the lookup and is printed as eight hex
    // digits.
    const std::uint32_t hr = hresult_from_code(error.code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
    const std::string text = win32::system_message_text(hr);
    // Without system text, only the hex code is returned.
    if (text.empty()) return hex;
    return text + " (" + hex + ")";
}

}  // namespace tindrale::platform
