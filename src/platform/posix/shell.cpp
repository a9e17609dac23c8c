/*
 * Opens URLs and files through the program that system_program_path gives for Explorer. Elevated
 * runs and signature checks are reported as unsupported with ENOTSUP.
 */
#include "platform/shell.h"

#include <cerrno>
#include <cstring>

#include "platform/process.h"
#include "platform/system_paths.h"

namespace tindrale::platform {

// Starts the opener and returns without waiting for it.
Result<void, OsError> open_url(std::string_view url) {
    TINDRALE_TRY_ASSIGN(const auto opener, system_program_path(SystemProgram::Explorer));
    return start_process(opener, {std::string(url)});
}

Result<std::uint32_t, OsError> run_elevated_and_wait(const std::filesystem::path&, std::string_view) {
    return err(OsError{"run_elevated", static_cast<std::uint32_t>(ENOTSUP)});
}

Result<void, OsError> open_file_and_wait(const HeldFile& file) {
    TINDRALE_TRY_ASSIGN(const auto opener, system_program_path(SystemProgram::Explorer));
    TINDRALE_TRY_ASSIGN(const auto run, run_process(opener, {file.launch_path().string()}));
    // A nonzero exit from the opener becomes an error whose code is that exit status rather than
    // an errno.
    if (run.exit_code != 0) return err(OsError{"xdg-open", static_cast<std::uint32_t>(run.exit_code)});
    return {};
}

Result<void, OsError> verify_file_signature(const HeldFile&) {
    return err(OsError{"verify_file_signature", static_cast<std::uint32_t>(ENOTSUP)});
}

// Reads the code as an errno value; for example, code 2 gives its message followed by "(errno 2)".
std::string describe_os_error(const OsError& error) {
    return os_error_message(error.code) + " (errno " + std::to_string(error.code) + ")";
}

}  // namespace tindrale::platform
