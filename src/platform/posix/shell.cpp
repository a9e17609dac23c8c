#include "platform/shell.h"

#include <cerrno>
#include <cstring>

#include "platform/process.h"
#include "platform/system_paths.h"

namespace tindrale::platform {

Result<void, OsError> open_url(std::string_view url) {
    return start_process(system_program_path(SystemProgram::Explorer), {std::string(url)});
}

Result<void, OsError> run_elevated(const std::filesystem::path&, std::string_view) {
    return err(OsError{"run_elevated", static_cast<std::uint32_t>(ENOTSUP)});
}

Result<void, OsError> open_file_and_wait(const std::filesystem::path& file) {
    auto run = run_process(system_program_path(SystemProgram::Explorer), {file.string()});
    if (!run) return err(std::move(run).error());
    if (run->exit_code != 0) return err(OsError{"xdg-open", static_cast<std::uint32_t>(run->exit_code)});
    return {};
}

Result<void, OsError> verify_file_signature(const std::filesystem::path&) {
    return err(OsError{"verify_file_signature", static_cast<std::uint32_t>(ENOTSUP)});
}

std::string describe_os_error(const OsError& error) {
    return os_error_message(error.code) + " (errno " + std::to_string(error.code) + ")";
}

}  // namespace tindrale::platform
