#pragma once
// Another local user's hand in a test: a folder created by the user nobody (through setpriv), as
// another account on a shared machine could. Needs root; Linux only.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process.h"

namespace tindrale::test_support {

// Creates `folder` (mode 0755) as nobody; its parent is opened to everyone for that. False when
// this process cannot act for another user.
inline bool make_folder_as_nobody(const std::filesystem::path& folder) {
    if (::geteuid() != 0) return false;
    ::chmod(folder.parent_path().c_str(), 01777);
    auto run = platform::run_process("/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                                          "/bin/mkdir", "-m", "0755", folder.string()});
    return run.ok() && run->exit_code == 0;
}

}  // namespace tindrale::test_support
