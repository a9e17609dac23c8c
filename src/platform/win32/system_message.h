#pragma once
// The system's own text for an error code or HRESULT.

#include <windows.h>

#include <string>

namespace tindrale::platform::win32 {

// FormatMessageW's text without its trailing line break and blanks; empty when it has none.
std::string system_message_text(DWORD id);

}  // namespace tindrale::platform::win32
