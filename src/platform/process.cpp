#include "platform/process.h"

namespace tindrale::platform {

Result<ProcessOutput, OsError> run_process(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments, std::size_t max_output,
                                           std::optional<std::chrono::milliseconds> time_limit) {
    std::string kept;
    auto run = run_process_streaming(program, arguments, [&](std::string_view piece) {
        if (piece.size() > max_output - kept.size()) {
            kept.append(piece.substr(0, max_output - kept.size()));
            return false;
        }
        kept.append(piece);
        return true;
    }, time_limit);
    if (run) run->standard_output = std::move(kept);
    return run;
}

}  // namespace tindrale::platform
