#include "platform/posix/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/env.h"

namespace tindrale::platform::posix {

Result<void, OsError> check_private_folder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return err(last_os_error("lstat"));
    if (!S_ISDIR(st.st_mode)) return err(OsError{"lstat", ENOTDIR});
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) return err(OsError{"lstat", EPERM});
    return {};
}

std::optional<std::filesystem::path> user_runtime_folder() {
    // Only the environment names it; another user may have made what it names.
    const auto runtime = get_env("XDG_RUNTIME_DIR");
    if (!runtime || !runtime->starts_with('/')) return std::nullopt;
    std::filesystem::path folder(*runtime);
    if (!check_private_folder(folder)) return std::nullopt;
    return folder;
}

}  // namespace tindrale::platform::posix
