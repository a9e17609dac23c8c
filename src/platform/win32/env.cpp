/*
 * Reads environment variables, the APPDATA folder, and whether standard output is a usable handle,
 * through the wide Win32 calls.
 */
#include "platform/env.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tindrale::platform {

std::optional<std::string> get_env(std::string_view name) {
    const std::wstring wname = win32::to_wide(name);
    // Asked with no buffer, it returns the size including the terminator, 4 for "abc"; the second
    // call returns the length without it, 3, which resize keeps.
    DWORD size = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    size = ::GetEnvironmentVariableW(wname.c_str(), value.data(), size);
    value.resize(size);
    return win32::from_wide(value);
}

std::optional<std::filesystem::path> app_data_folder() {
    auto value = get_env("APPDATA");
    if (!value || value->empty()) return std::nullopt;
    return common::path_from_utf8(*value);
}

bool has_standard_output() {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return out != nullptr && out != INVALID_HANDLE_VALUE && ::GetFileType(out) != FILE_TYPE_UNKNOWN;
}

}  // namespace tindrale::platform
