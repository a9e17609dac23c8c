/*
 * Reports whether an HKEY_LOCAL_MACHINE subkey opens for reading, closing it at once.
 */
#include "platform/registry.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tindrale::platform {

bool local_machine_key_opens(std::string_view subkey) {
    HKEY key = nullptr;
    const std::wstring wide = win32::to_wide(subkey);
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

}  // namespace tindrale::platform
