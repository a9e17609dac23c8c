#pragma once
// Folders that belong to this user alone: what may hold the files another local user must not
// plant, swap or remove.

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform::posix {

// Whether `folder` is a folder itself (not a link to one) owned by this user and writable by
// neither group nor others: ENOTDIR when it is no folder, EPERM when someone else could change
// what is in it, the lstat error when it cannot be examined.
Result<void, OsError> check_private_folder(const std::filesystem::path& folder);

// $XDG_RUNTIME_DIR when it names such a folder by an absolute path; nullopt otherwise, as when it
// is unset.
std::optional<std::filesystem::path> user_runtime_folder();

}  // namespace tindrale::platform::posix
