/*
 * Win32 versions of the filesystem helpers: creating folders, replacing a file's contents so that
 * a crash leaves either the old or the new file, resolving a reparse point to its final path,
 * copying, and making folders only the current user can open. replace_file_atomically writes to a
 * dot-prefixed temporary beside the target, flushes and closes it, then renames it over the
 * target, retrying while another process briefly holds the target. create_private_folder gets a
 * DACL from owner_only_sddl, wraps it in PrivateSecurity and applies it to a new parent and to a
 * new randomly named folder inside it. Failures come back as OsError with the call name and its
 * error code.
 */
#include "platform/fs.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <random>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/win32/handle.h"

namespace tindrale::platform {

using win32::OwnedHandle;

Result<void, OsError> create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    // A folder that already exists, at any level, is not an error here.
    std::filesystem::create_directories(folder, ec);
    if (ec) return err(OsError{"CreateDirectoryW", static_cast<std::uint32_t>(ec.value())});
    return {};
}

namespace {

// A scanner or indexer that has the file open makes the rename fail for a moment: Windows reports
// a sharing violation, or access denied when the target is open without delete sharing. (The
// temporary file beside it was just created, so the folder itself is writable.)
bool is_sharing_violation(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

bool move_replacing_with_retry(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (int attempt = 0;; ++attempt) {
        // MOVEFILE_WRITE_THROUGH makes the call return only after the rename has reached the disk.
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        // At most 21 attempts with 50 ms between them, about one second in all; any other error
        // returns at once, leaving its code as the thread's last error for the caller's
        // last_os_error.
        if (attempt >= 20 || !is_sharing_violation(::GetLastError())) return false;
        ::Sleep(50);
    }
}

// "D:P(A;OICI;FA;;;<user>)": full access for the current user only, inherited by everything
// created inside, nothing inherited from the parent.
Result<std::wstring, OsError> owner_only_sddl() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return err(last_os_error("OpenProcessToken"));
    OwnedHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    // size is still 0 if the first call failed for a reason other than a too-small buffer.
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return err(last_os_error("GetTokenInformation"));
    }
    LPWSTR sid = nullptr;
    // The buffer holds TOKEN_USER followed by the SID that it points to, so the SID lives as long
    // as the buffer.
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        return err(last_os_error("ConvertSidToStringSidW"));
    }
    // The string SID is copied into sddl before the LocalFree on the next line releases it.
    std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    return sddl;
}

// Owns the security descriptor built from the owner-only SDDL and frees it with LocalFree; it can
// be moved only by construction.
class PrivateSecurity {
public:
    static Result<PrivateSecurity, OsError> create() {
        TINDRALE_TRY_ASSIGN(const auto sddl, owner_only_sddl());
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                    nullptr)) {
            return err(last_os_error("ConvertStringSecurityDescriptorToSecurityDescriptorW"));
        }
        return PrivateSecurity(descriptor);
    }
    PrivateSecurity(PrivateSecurity&& o) noexcept : descriptor_(std::exchange(o.descriptor_, nullptr)) {}
    // With move assignment deleted, a descriptor is never overwritten without first being freed.
    PrivateSecurity& operator=(PrivateSecurity&&) = delete;
    ~PrivateSecurity() {
        if (descriptor_) ::LocalFree(descriptor_);
    }
    // The returned attributes borrow descriptor_, so they must not be used after this object is
    // gone; handles are not inherited.
    SECURITY_ATTRIBUTES attributes() const { return {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE}; }

private:
    explicit PrivateSecurity(PSECURITY_DESCRIPTOR d) : descriptor_(d) {}
    PSECURITY_DESCRIPTOR descriptor_;
};

}  // namespace

Result<void, OsError> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                              const std::filesystem::path&) {
    // A folder or a device the user put there is theirs; renaming over it would destroy it.
    if (const DWORD existing = ::GetFileAttributesW(file.c_str());
        existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        return err(not_regular_file_error());
    }
    // A bare file name puts the temporary in the current folder, so the rename stays within one
    // folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : L".";
    std::random_device rd;
    std::filesystem::path temp;
    OwnedHandle h;
    for (int attempt = 0; attempt < 16 && !h.valid(); ++attempt) {
        // The name is the target's, dot-prefixed, plus a 24-bit random number; for example
        // config.ini gives .config.ini.tmp4660.
        temp = folder / (L"." + file.filename().wstring() + L".tmp" + std::to_wstring(rd() & 0xFFFFFF));
        // CREATE_NEW never opens an existing file, and no sharing keeps others out of the
        // temporary while it is written.
        h = OwnedHandle(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Only a name collision leads to another try; every other error ends the call.
        if (!h.valid() && ::GetLastError() != ERROR_FILE_EXISTS) return err(last_os_error("CreateFileW"));
    }
    // Reached only when all 16 random names already existed.
    if (!h.valid()) return err(OsError{"CreateFileW", ERROR_FILE_EXISTS});
    // Each failure after the temporary exists closes and deletes it, so no stray temporary is left
    // behind.
    auto fail = [&](OsError e) -> Result<void, OsError> {
        h.close();
        ::DeleteFileW(temp.c_str());
        return err(std::move(e));
    };
    while (!bytes.empty()) {
        // At most 1 MiB per call keeps the count within a DWORD; a short write just loops on the
        // rest.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(h.get(), bytes.data(), chunk, &written, nullptr)) return fail(last_os_error("WriteFile"));
        bytes.remove_prefix(written);
    }
    // The data must be on disk before the rename, or a crash could leave the target replaced by an
    // incomplete file.
    if (!::FlushFileBuffers(h.get())) return fail(last_os_error("FlushFileBuffers"));
    // Closed before the move, since a handle opened without delete sharing would block the rename.
    if (!h.close()) return fail(last_os_error("CloseHandle"));
    if (!move_replacing_with_retry(temp, file)) return fail(last_os_error("MoveFileExW"));
    return {};
}

// A missing entry or one that is not a reparse point comes back unchanged; otherwise the entry is
// opened, following the link, and the system's normalized DOS path for it is returned.
Result<std::filesystem::path, OsError> final_path(const std::filesystem::path& path) {
    // Not followed here: the attributes are those of the entry itself.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return path;
        return err(OsError{"GetFileAttributesW", code});
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    // No access rights and full sharing, so the open does not clash with others using the target;
    // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened.
    OwnedHandle h(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return err(last_os_error("CreateFileW"));
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h.get(), name.data(), static_cast<DWORD>(name.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return err(last_os_error("GetFinalPathNameByHandleW"));
        // A result that fits is the length without the terminator, so n below the buffer size
        // means success; for a 300-unit path, the first call with 260 units returns 301, and the
        // second, with 301 units, returns 300.
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(n);  // the size needed, terminator included
    }
    // "\\?\C:\..." and "\\?\UNC\server\..." lose the prefix while the plain form is short
    // enough for every call.
    constexpr std::wstring_view kPrefix = L"\\\\?\\", kUnc = L"UNC\\";
    // Longer paths keep the prefix because the plain form would pass MAX_PATH.
    if (name.size() < MAX_PATH && std::wstring_view(name).starts_with(kPrefix)) {
        const std::wstring_view rest = std::wstring_view(name).substr(kPrefix.size());
        if (rest.starts_with(kUnc)) {
            // For example \\?\UNC\server\share\x becomes \\server\share\x.
            std::wstring unc(2, L'\\');
            unc.append(rest.substr(kUnc.size()));
            return std::filesystem::path(std::move(unc));
        }
        if (rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\') return std::filesystem::path(std::wstring(rest));
    }
    return std::filesystem::path(name);
}

Result<void, OsError> copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    // TRUE makes the copy fail with ERROR_FILE_EXISTS rather than overwrite an existing target.
    if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) return err(last_os_error("CopyFileW"));
    return {};
}

// Gives the parent the owner-only descriptor only if this call creates it; an existing parent
// keeps its own permissions but must be a plain folder, not a file or reparse point.
Result<std::filesystem::path, OsError> create_private_folder(const std::filesystem::path& parent,
                                                             std::string_view prefix) {
    TINDRALE_TRY_ASSIGN(auto security, PrivateSecurity::create());
    SECURITY_ATTRIBUTES attributes = security.attributes();
    if (parent.has_parent_path()) {
        // Folders above the parent are made with default inherited permissions.
        TINDRALE_TRY(create_folders(parent.parent_path()));
    }
    if (!::CreateDirectoryW(parent.c_str(), &attributes) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return err(last_os_error("CreateDirectoryW"));
    }
    const DWORD parent_attributes = ::GetFileAttributesW(parent.c_str());
    if (parent_attributes == INVALID_FILE_ATTRIBUTES) return err(last_os_error("GetFileAttributesW"));
    // A file, link or junction in the parent's place is refused and reported as ERROR_DIRECTORY.
    if (!(parent_attributes & FILE_ATTRIBUTE_DIRECTORY) || (parent_attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return err(OsError{"GetFileAttributesW", ERROR_DIRECTORY});
    }
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[17];
        // Two 32-bit values as 16 hex digits plus the terminator fill the buffer exactly; for
        // example prefix "run-" gives run-0000beef12345678.
        std::swprintf(suffix, 17, L"%08x%08x", rd(), rd());
        // The narrow prefix passes through path's narrow-to-wide conversion before the suffix is
        // appended.
        const std::filesystem::path folder = parent / (std::filesystem::path(std::string(prefix)).native() + suffix);
        // Created new or not at all: a folder that already exists is never taken over.
        if (::CreateDirectoryW(folder.c_str(), &attributes)) return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return err(last_os_error("CreateDirectoryW"));
    }
    // All 16 generated names already existed.
    return err(OsError{"CreateDirectoryW", ERROR_ALREADY_EXISTS});
}

Result<void, OsError> copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // FALSE lets the copy overwrite an existing target.
    if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) return err(last_os_error("CopyFileW"));
    return {};
}

}  // namespace tindrale::platform
