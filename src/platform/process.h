#pragma once
// Outside programs: run one to its end with its outputs captured, or start one and let it go.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

// The most of a program's standard error that is kept.
inline constexpr std::size_t kMaxStandardError = 64 * 1024;

// What is kept of standard error beyond kMaxStandardError: its beginning and its end, where tools
// write the first cause of a failure and their final word (curl's error line, tar's verdict),
// joined by kLeftOutMarker. The rest is read and dropped, so the program never blocks on a full
// pipe.
class StandardErrorCapture {
public:
    static constexpr std::string_view kLeftOutMarker = "\n[...]\n";
    static constexpr std::size_t kHeadSize = kMaxStandardError / 2;
    static constexpr std::size_t kTailSize = kMaxStandardError - kHeadSize - kLeftOutMarker.size();

    void append(std::string_view piece);
    // The kept text: everything when it fitted, else the head, the marker and the tail.
    std::string take();

private:
    std::string head_;
    std::string tail_;  // the latest bytes after the head; trimmed to kTailSize now and then
    bool left_out_ = false;
};

struct ProcessOutput {
    std::int32_t exit_code = 0;  // a Linux process ended by a signal reads as 128 + the signal
    std::string standard_output;
    std::string standard_error;  // at most kMaxStandardError bytes (StandardErrorCapture)
    // The program was ended because its standard output went beyond the caller's limit.
    bool output_limit_hit = false;
    // The program was still running when the caller's time limit ran out and was ended; the
    // outputs hold what it wrote until then.
    bool timed_out = false;
};

// Runs `program` (a full path; no search) with `arguments` and waits for it to end. No console
// window on Windows; standard input is empty; standard output is captured whole and standard
// error as StandardErrorCapture keeps it. On Windows the command line is built with
// quote_windows_argument, so the program's argv equals `arguments`. An error means the process
// could not be started. When standard output grows beyond `max_output` bytes the process is
// ended and the output kept so far is returned. A process still running after `time_limit` is
// ended the same way.
Result<ProcessOutput, OsError> run_process(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments,
                                           std::size_t max_output = static_cast<std::size_t>(-1),
                                           std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Takes standard output piece by piece as it arrives; returning false ends the process at once.
using OutputSink = std::function<bool(std::string_view)>;

// As run_process, but standard output is handed to `sink` instead of being kept, so the caller
// decides while it arrives how much it takes. When the sink refuses a piece the process is ended
// and `output_limit_hit` is set.
Result<ProcessOutput, OsError> run_process_streaming(
    const std::filesystem::path& program, const std::vector<std::string>& arguments, const OutputSink& sink,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Starts `program` with `arguments`, inheriting environment, working folder and standard
// handles, and does not wait for it.
Result<void, OsError> start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace tindrale::platform
