#pragma once
// Putting a staged executable in place of the running one and restarting: in place when the
// folder is writable, else through an elevated PowerShell script.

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

namespace tindrale::updater {

inline constexpr std::string_view kResolveExeFailed = "Unable to resolve current exe path: {}";
inline constexpr std::string_view kRemoveBackupFailed = "Failed to remove previous backup binary: {}";
inline constexpr std::string_view kMoveAsideFailed = "Failed to move running executable aside: {}";
inline constexpr std::string_view kCopyIntoPlaceFailed = "Failed to copy updated executable into place: {}";
inline constexpr std::string_view kRelaunchFailed = "Updated binary installed, but failed to relaunch: {}";
inline constexpr std::string_view kElevationFailed = "Administrator permission was canceled or failed ({})";
inline constexpr std::string_view kWaitPidArgument = "--wait-pid";

// Placeholders: {0} process id, {1} backup, {2} executable, {3} staged file, {4} the staged file's
// verified SHA-256. The staged bytes are read once, hashed and written from memory, so a file
// swapped after verification is never installed.
inline constexpr std::string_view kElevatedScriptTemplate =
    "$p = Get-Process -Id {0} -ErrorAction SilentlyContinue; if ($p) { $p.WaitForExit(15000) | Out-Null }; "
    "try { $b = [System.IO.File]::ReadAllBytes('{3}'); "
    "$h = [System.BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create().ComputeHash($b))"
    ".Replace('-', '') } catch { exit 2 }; if ($h -ne '{4}') { exit 2 }; "
    "if (Test-Path -LiteralPath '{1}') { Remove-Item -LiteralPath '{1}' -Force -ErrorAction SilentlyContinue }; "
    "Move-Item -LiteralPath '{2}' -Destination '{1}' -Force; "
    "try { [System.IO.File]::WriteAllBytes('{2}', $b) } catch { Move-Item -LiteralPath '{1}' -Destination '{2}' "
    "-Force; exit 1 }; Start-Process -FilePath '{2}'";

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
    std::string message;  // Failed
};

// Deletes an old backup, renames exe to the backup and copies staged to exe, renaming the backup
// back when the copy fails. Access denied at any step asks for elevation.
ReplaceOutcome replace_in_place(const std::filesystem::path& exe, const std::filesystem::path& staged);

std::string elevated_script(std::uint32_t pid, const std::filesystem::path& old, const std::filesystem::path& exe,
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
    std::filesystem::path powershell = platform::system_program_path(platform::SystemProgram::PowerShell);
    std::function<Result<void, platform::OsError>(const std::filesystem::path&, std::string_view)> run_elevated =
        platform::run_elevated;
};

// Replaces the running executable with `staged` and restarts, or hands the replacement to the
// elevated script. Returns nothing when the program is on its way out; otherwise the message for
// the failure display (after a relaunch failure the services are already stopped).
std::optional<std::string> apply_staged_update(const std::filesystem::path& staged, std::string_view staged_sha256,
                                               const ApplyHooks& hooks, const ApplyOptions& options = {});

}  // namespace tindrale::updater
