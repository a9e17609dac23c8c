/*
 * Builds OS error values and their text. last_os_error pairs a call name with GetLastError.
 * system_message_text asks the system for a code's text and trims it. os_error_message falls back
 * to a numbered placeholder when the system has no text.
 */
#include "platform/os_error.h"

#include <windows.h>

#include "platform/win32/system_message.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {

OsError last_os_error(std::string call) {
    // GetLastError must be read before any other API call overwrites it.
    return OsError{std::move(call), static_cast<std::uint32_t>(::GetLastError())};
}

std::string win32::system_message_text(DWORD id) {
    wchar_t* buffer = nullptr;
    const DWORD len = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (len != 0 && buffer) text.assign(buffer, len);
    // FormatMessageW allocated the buffer, so it is released with LocalFree.
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return win32::from_wide(text);
}

std::string os_error_message(std::uint32_t code) {
    std::string text = win32::system_message_text(code);
    if (text.empty()) return "Unknown error " + std::to_string(code);
    return text;
}

}  // namespace tindrale::platform
