#include "platform/process.h"

#include <algorithm>

namespace tindrale::platform {
namespace {

// What may follow the head whole when nothing is left out.
constexpr std::size_t kRoomAfterHead = kMaxStandardError - StandardErrorCapture::kHeadSize;

}  // namespace

void StandardErrorCapture::append(std::string_view piece) {
    const std::size_t to_head = std::min(piece.size(), kHeadSize - head_.size());
    head_.append(piece.substr(0, to_head));
    tail_.append(piece.substr(to_head));
    // Trimmed only once it has grown to twice its room, so a long stream costs linear time.
    if (tail_.size() > 2 * kRoomAfterHead) {
        tail_.erase(0, tail_.size() - kTailSize);
        left_out_ = true;
    }
}

std::string StandardErrorCapture::take() {
    if (!left_out_ && tail_.size() <= kRoomAfterHead) return head_ + tail_;
    return head_ + std::string(kLeftOutMarker) + tail_.substr(tail_.size() - kTailSize);
}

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
