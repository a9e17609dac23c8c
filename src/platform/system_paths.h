#pragma once
// Places and identities the system reports: the temporary folder, the running executable, the
// process id and the outside programs the program starts by full path.

#include <cstdint>
#include <filesystem>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

// A folder for the user's short-lived working files that no other user can write to; it may not
// exist yet. Windows: the user's temporary folder (GetTempPathW). Linux: $XDG_RUNTIME_DIR when it
// is an absolute path to a folder (no link) of this user's that group and others cannot write to,
// else ~/.cache ($HOME only when absolute); never $TMPDIR or /tmp, which all users share.
Result<std::filesystem::path, OsError> user_temp_folder();

// Full path of the running executable.
Result<std::filesystem::path, OsError> current_exe_path();

std::uint32_t current_process_id();

enum class SystemProgram : std::uint8_t { Curl, Tar, PowerShell, Explorer };

// The program's fixed full path, never found by search order: curl.exe, tar.exe and
// WindowsPowerShell\v1.0\powershell.exe in the system folder, explorer.exe in the Windows folder.
// On Linux: curl, bsdtar (for tar.exe), pwsh and xdg-open (for explorer) in /usr/bin. An error
// when the system folder cannot be read.
Result<std::filesystem::path, OsError> system_program_path(SystemProgram program);

}  // namespace tindrale::platform
