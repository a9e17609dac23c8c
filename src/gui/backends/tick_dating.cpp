#include "gui/backends/tick_dating.h"

#include <algorithm>

namespace tindrale::gui::backends {

namespace {

// Counts compared by their difference, which holds while they are less than half the counter's
// range (some 24 days) apart.
std::int32_t ticks_after(std::uint32_t later, std::uint32_t earlier) { return static_cast<std::int32_t>(later - earlier); }

// A mark older than this may lie beyond a wrap of the count and is no longer compared with.
constexpr auto kMarkSpan = std::chrono::hours(24 * 20);

}  // namespace

TickDating::time_point TickDating::date(std::uint32_t stamp, std::uint32_t ticks, time_point now) const {
    // A stamp ahead of the count (clocks that disagree) is taken as now.
    time_point dated = now - std::chrono::milliseconds(std::max(ticks_after(ticks, stamp), 0));
    if (mark_ && now - mark_->time < kMarkSpan && ticks_after(stamp, mark_->ticks) <= 0) {
        dated = std::min(dated, mark_->time);
    }
    return dated;
}

}  // namespace tindrale::gui::backends
