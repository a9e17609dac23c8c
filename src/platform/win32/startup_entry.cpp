// The Run value of the current user.

#include "platform/startup_entry.h"

#include <windows.h>

#include <string>

#include "platform/system_paths.h"

namespace tindrale::platform {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The same name is written, deleted and queried, so all three functions act on one value under the
// Run key.
constexpr const wchar_t* kValueName = L"Tindrale";

Result<void, StartupEntryError> write_or_delete(HKEY key, bool on) {
    if (!on) {
        // Deleting a value that is already gone counts as success, so turning the entry off twice
        // does not fail.
        const LSTATUS r = ::RegDeleteValueW(key, kValueName);
        if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) return {};
        return err(StartupEntryError::status("RegDeleteValueW", static_cast<std::uint32_t>(r)));
    }
    auto exe = current_exe_path();
    if (!exe) return err(StartupEntryError::os_message(std::move(exe).error()));
    // The quotes keep a path with spaces as one command when the Run value is read back.
    const std::wstring data = L"\"" + exe.value().wstring() + L"\"";
    // The byte count includes the terminating NUL: a 10-character string gives (10 + 1) * 2 = 22
    // bytes.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS r =
        ::RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    if (r != ERROR_SUCCESS) return err(StartupEntryError::status("RegSetValueExW", static_cast<std::uint32_t>(r)));
    return {};
}

}  // namespace

Result<void, StartupEntryError> set_startup_entry(bool on) {
    HKEY key = nullptr;
    const LSTATUS r = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
    if (r != ERROR_SUCCESS) return err(StartupEntryError::status("RegOpenKeyExW", static_cast<std::uint32_t>(r)));
    // The key is closed whether the write or delete succeeded or not, and the result is returned
    // after that.
    auto done = write_or_delete(key, on);
    ::RegCloseKey(key);
    return done;
}

bool startup_entry_present() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    const LSTATUS r = ::RegQueryValueExW(key, kValueName, nullptr, nullptr, nullptr, &size);
    ::RegCloseKey(key);
    // If the key cannot be opened or the query fails, the entry reads as absent, and so does a
    // value reporting zero bytes.
    return r == ERROR_SUCCESS && size != 0;
}

}  // namespace tindrale::platform
