#pragma once
// Symbolic links to files for tests. Windows makes them only for a user with the right to
// (developer mode or elevation); Wine 8 makes none, and shows a host link to a file as a plain
// file, so there make_file_link answers false and the caller skips.

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tindrale::test_support {

// Whether `path` is itself a symbolic link (not followed).
inline bool is_file_link(const std::filesystem::path& path) {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    std::error_code ec;
    return std::filesystem::is_symlink(path, ec);
#endif
}

// A link at `link` holding `target` as its text; a relative target is taken from the link's
// folder. The target need not exist.
inline bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
    constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), kAllowUnprivileged)) return false;
#else
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    if (ec) return false;
#endif
    return is_file_link(link);
}

}  // namespace tindrale::test_support
