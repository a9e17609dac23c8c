#include "platform/thread_name.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tindrale::platform {

void set_current_thread_name(std::string_view name) {
    // SetThreadDescription arrived with Windows 10 1607; looked up so older kernels just skip it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!set) return;
    const std::wstring wide = win32::to_wide(name);
    set(::GetCurrentThread(), wide.c_str());
}

}  // namespace tindrale::platform
