/*
 * Per-user startup helpers. register_app_user_model_id writes the id's display name and icon under
 * HKCU, renames the shell-generated notification-icon ids that show the executable name, then sets
 * the id on the process. The other functions restrict DLL loading to System32, wait for another
 * process to end, detect the HidHide device, and register one console termination callback.
 */
#include "platform/startup.h"

#include <windows.h>
#include <shobjidl.h>

#include <vector>

#include "platform/shell.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {
namespace {

constexpr wchar_t kAumidRoot[] = L"Software\\Classes\\AppUserModelId";
constexpr std::string_view kGeneratedPrefix = "NotifyIconGeneratedAumid_";
constexpr std::string_view kExecutableName = "tindrale.exe";
constexpr DWORD kMaxDisplayNameBytes = 4096;

// The byte count includes the terminating NUL. Write failures are ignored.
void set_reg_sz(HKEY key, const wchar_t* name, std::string_view text) {
    const std::wstring value = win32::to_wide(text);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Only A–Z are folded, so "Tindrale.EXE" matches "tindrale.exe" but non-ASCII letters compare
// exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The shell names the ids it makes for a notification icon after the executable; give them the
// program's name instead.
void rename_generated_ids(const std::string& display_name) {
    HKEY root = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kAumidRoot, 0, KEY_ENUMERATE_SUB_KEYS, &root) != ERROR_SUCCESS) return;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // Reset each pass because RegEnumKeyExW replaces it with the length of the name just read.
        DWORD length = 256;
        // Enumeration stops at the first failure, including the normal end of keys.
        if (::RegEnumKeyExW(root, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::string utf8 = win32::from_wide(std::wstring_view(name, length));
        if (!utf8.starts_with(kGeneratedPrefix)) continue;
        HKEY sub = nullptr;
        if (::RegOpenKeyExW(root, name, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &sub) != ERROR_SUCCESS) continue;
        DWORD type = 0;
        DWORD bytes = 0;
        // The first query only learns the type and size. Only REG_SZ values of at most
        // kMaxDisplayNameBytes are read.
        if (::RegQueryValueExW(sub, L"DisplayName", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
            type == REG_SZ && bytes >= 1 && bytes <= kMaxDisplayNameBytes) {
            // One extra zeroed unit means the text ends even if the stored value has no NUL. For
            // example, 26 bytes give 14 units.
            std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
            if (::RegQueryValueExW(sub, L"DisplayName", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) ==
                ERROR_SUCCESS) {
                // Stops at the first NUL, so a stored terminator or padding is not part of the
                // compared text.
                const std::wstring_view text(data.data(), ::wcsnlen(data.data(), data.size()));
                const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
                // A name that is not valid UTF-16 fails the strict conversion and is left alone.
                if (auto strict = common::utf16_to_utf8_strict(units); strict && equal_ignoring_ascii_case(*strict, kExecutableName)) {
                    set_reg_sz(sub, L"DisplayName", display_name);
                }
            }
        }
        ::RegCloseKey(sub);
    }
    ::RegCloseKey(root);
}

}  // namespace

// LoadLibrary calls without explicit search flags then look only in System32.
void harden_library_search() { ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

void wait_for_process_end(std::uint32_t pid, std::chrono::milliseconds timeout) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    // A process that cannot be opened, for instance one already gone, ends the wait at once.
    if (!process) return;
    ::WaitForSingleObject(process, static_cast<DWORD>(timeout.count()));
    ::CloseHandle(process);
}

// Returns error text only when setting the process id fails. Registry write failures are silent.
std::optional<std::string> register_app_user_model_id(const std::string& id, const std::string& display_name,
                                                      const std::optional<std::filesystem::path>& icon) {
    const std::wstring key_path = std::wstring(kAumidRoot) + L"\\" + win32::to_wide(id);
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, &key, nullptr) == ERROR_SUCCESS) {
        set_reg_sz(key, L"DisplayName", display_name);
        if (icon) set_reg_sz(key, L"IconUri", win32::from_wide(icon->wstring()));
        ::RegCloseKey(key);
    }
    rename_generated_ids(display_name);
    // The process id is set after the registry entries and the renaming.
    const HRESULT hr = ::SetCurrentProcessExplicitAppUserModelID(win32::to_wide(id).c_str());
    if (FAILED(hr)) return describe_os_error(OsError{"SetCurrentProcessExplicitAppUserModelID", static_cast<std::uint32_t>(hr)});
    return std::nullopt;
}

std::optional<std::string> process_app_user_model_id() {
    PWSTR id = nullptr;
    // The shell allocates the string, and it is freed with CoTaskMemFree after copying.
    if (FAILED(::GetCurrentProcessExplicitAppUserModelID(&id)) || !id) return std::nullopt;
    std::string text = win32::from_wide(id);
    ::CoTaskMemFree(id);
    return text;
}

bool hidhide_present() {
    // Access 0 only tests that the device opens; the handle is closed straight away.
    const HANDLE device = ::CreateFileW(L"\\\\.\\HidHide", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(device);
    return true;
}

namespace {
// Set by on_termination_request and read by the console handler.
std::function<void()>* g_termination = nullptr;

BOOL WINAPI on_console_event(DWORD) {
    if (g_termination) (*g_termination)();
    // Returning TRUE marks the event handled, so no later handler in the chain runs.
    return TRUE;
}
}  // namespace

// Does nothing on this platform.
void hold_termination_requests() {}

void on_termination_request(std::function<void()> on_request) {
    g_termination = new std::function<void()>(std::move(on_request));  // lives as long as the process
    ::SetConsoleCtrlHandler(&on_console_event, TRUE);
}

}  // namespace tindrale::platform
