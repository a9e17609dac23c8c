/*
 * Converts between UTF-8 and wchar_t strings for Win32 calls by way of UTF-16, copying code units
 * across; both directions assume wchar_t holds 16-bit UTF-16 units, as on Windows.
 */
#pragma once
// UTF-8 <-> wchar_t strings for Win32 calls.

#include <string>
#include <string_view>

#include "common/utf.h"

namespace tindrale::platform::win32 {

inline std::wstring to_wide(std::string_view utf8) {
    const std::u16string u16 = common::utf8_to_utf16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

inline std::string from_wide(std::wstring_view wide) {
    return common::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace tindrale::platform::win32
