/*
 * Locates the user's temporary folder, the running executable and fixed program paths.
 */
#include "platform/system_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/private_folder.h"

namespace tindrale::platform {

Result<std::filesystem::path, OsError> user_temp_folder() {
    // The order is the runtime folder, then $HOME/.cache if HOME is absolute, then the password
    // database's home plus .cache; otherwise the result is ENOENT.
    if (auto runtime = posix::user_runtime_folder()) return *runtime;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::filesystem::path(home) / ".cache";
    }
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && user->pw_dir[0] == '/') {
        return std::filesystem::path(user->pw_dir) / ".cache";
    }
    return err(OsError{"getpwuid", ENOENT});
}

Result<std::filesystem::path, OsError> current_exe_path() {
    // readlink neither terminates its output nor reports truncation, so a result that fills the
    // buffer is retried with double the size. A 300-byte path reads 256 bytes first, then fits in
    // 512.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return err(last_os_error("readlink"));
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

Result<std::filesystem::path, OsError> system_program_path(SystemProgram program) {
    switch (program) {
        case SystemProgram::Curl: return std::filesystem::path("/usr/bin/curl");
        case SystemProgram::Tar: return std::filesystem::path("/usr/bin/bsdtar");
        case SystemProgram::PowerShell: return std::filesystem::path("/usr/bin/pwsh");
        // These are fixed install locations; a value outside the enum falls through to EINVAL.
        case SystemProgram::Explorer: return std::filesystem::path("/usr/bin/xdg-open");
    }
    return err(OsError{"system_program_path", EINVAL});
}

}  // namespace tindrale::platform
