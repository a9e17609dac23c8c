#pragma once
// The desktop shell: open a web page, start a program elevated, start a file and wait for it,
// and check a downloaded file's code signature.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_ops.h"
#include "platform/os_error.h"

namespace tindrale::platform {

// Opens the URL in the user's browser (ShellExecuteW "open"; xdg-open on Linux).
Result<void, OsError> open_url(std::string_view url);

// Runs `program` with `parameters` as administrator, its window hidden (ShellExecuteExW "runas";
// the user is asked for consent), waits for it to end and returns its exit code. Linux has no
// such facility: always an error.
Result<std::uint32_t, OsError> run_elevated_and_wait(const std::filesystem::path& program, std::string_view parameters);

// Starts the held file the way the shell opens it (ShellExecuteExW "open"; xdg-open on Linux) and
// waits, without a time-out, until the started process ends. The file stays held until then.
Result<void, OsError> open_file_and_wait(const HeldFile& file);

// Checks the held file's Authenticode signature through its handle (WinVerifyTrust, revocation
// checked for the whole chain). The error code is the trust provider's status. Linux cannot check
// it: always an error.
Result<void, OsError> verify_file_signature(const HeldFile& file);

// The error as the system describes it together with its HRESULT: "<text> (0x80070005)", or the
// HRESULT alone when the system has no text. On Linux "<text> (errno <n>)".
std::string describe_os_error(const OsError& error);

// A Windows error number as an HRESULT: e itself when e <= 0 as a signed value, else
// (e AND 0xFFFF) OR 0x80070000.
std::uint32_t hresult_from_code(std::uint32_t code);

}  // namespace tindrale::platform
