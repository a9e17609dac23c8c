#pragma once
// Putting a staged executable in place of the running one and restarting: in place when the
// folder is writable, else through an elevated PowerShell step that only replaces the file. The
// program itself, never elevated, always starts the new executable.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/os_error.h"
#include "platform/shell.h"
#include "platform/system_paths.h"
#include "updater/error.h"

namespace tindrale::updater {

inline constexpr std::string_view kWaitPidArgument = "--wait-pid";

// Exit codes of the elevated step besides 0 (replaced).
inline constexpr std::uint32_t kElevatedCopyFailed = 1;      // the backup was moved back
inline constexpr std::uint32_t kElevatedHashMismatch = 2;    // nothing was changed
inline constexpr std::uint32_t kElevatedMoveFailed = 3;      // the executable is where it was

// Placeholders: {0} backup, {1} executable, {2} staged file, {3} the staged file's verified
// SHA-256. The staged bytes are read once, checked and written from memory, so a file swapped
// after verification is never installed. The step neither waits for the program nor starts it:
// a running executable can be renamed, and the program starts the new one itself.
inline constexpr std::string_view kElevatedScriptTemplate =
    "$ErrorActionPreference = 'Stop'; "
    "try { $b = [System.IO.File]::ReadAllBytes('{2}'); "
    "$h = [System.BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create().ComputeHash($b))"
    ".Replace('-', '') } catch { exit 2 }; if ($h -ne '{3}') { exit 2 }; "
    "try { if (Test-Path -LiteralPath '{0}') { Remove-Item -LiteralPath '{0}' -Force }; "
    "Move-Item -LiteralPath '{1}' -Destination '{0}' -Force } catch { exit 3 }; "
    "try { [System.IO.File]::WriteAllBytes('{1}', $b) } catch { Move-Item -LiteralPath '{0}' -Destination '{1}' "
    "-Force; exit 1 }; exit 0";

// The path with ".old" appended.
std::filesystem::path backup_path(const std::filesystem::path& path);

// Text for a single-quoted PowerShell string: every quote PowerShell accepts as one (' and
// U+2018, U+2019, U+201A, U+201B) doubled.
std::string powershell_quote_text(std::string_view text);
// The path as text (invalid parts as U+FFFD), quoted as above.
std::string powershell_quote(const std::filesystem::path& path);

struct ReplaceOutcome {
    enum class Kind : std::uint8_t { Replaced, ElevationNeeded, Failed };
    Kind kind = Kind::Replaced;
    std::optional<UpdateError> error;  // Failed
};

// Deletes an old backup, renames exe to the backup and writes `bytes` as the new exe (a file
// beside it renamed into place, with the backup's permissions), renaming the backup back when
// that fails. Access denied at any step asks for elevation.
ReplaceOutcome replace_in_place(const std::filesystem::path& exe, std::string_view bytes);

std::string elevated_script(const std::filesystem::path& old, const std::filesystem::path& exe,
                            const std::filesystem::path& staged, std::string_view staged_sha256);

// Base64 (RFC 4648, padded, one line) of the script's UTF-16LE bytes.
std::string encode_powershell_command(std::string_view script);

// "-NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand <base64>"
std::string elevated_parameters(std::string_view script);

// What the window does around the replacement.
struct ApplyHooks {
    std::function<void()> stop_services;  // release the tray, then shut the engine down
    std::function<void()> quit;           // set quit_requested and end the application
};

struct ApplyOptions {
    std::function<Result<std::filesystem::path, platform::OsError>()> current_exe = platform::current_exe_path;
    std::uint32_t pid = platform::current_process_id();
    // The system's PowerShell when unset.
    std::optional<std::filesystem::path> powershell;
    // The in-place replacement; tests stand in a folder the user may not write to.
    std::function<ReplaceOutcome(const std::filesystem::path&, std::string_view)> replace = replace_in_place;
    // Runs a program as administrator and returns its exit code once it has ended.
    std::function<Result<std::uint32_t, platform::OsError>(const std::filesystem::path&, std::string_view)>
        run_elevated = platform::run_elevated_and_wait;
};

// Checks the staged file against its verified SHA-256 once more, replaces the running
// executable with those bytes (elevated when needed), removes the staging folder and starts the
// new executable with --wait-pid. Returns nothing when the program is on its way out; otherwise
// the failure (after a relaunch failure the services are already stopped).
std::optional<UpdateError> apply_staged_update(const std::filesystem::path& staged, std::string_view staged_sha256,
                                               const ApplyHooks& hooks, const ApplyOptions& options = {});

}  // namespace tindrale::updater
