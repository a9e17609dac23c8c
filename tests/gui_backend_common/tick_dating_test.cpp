// Input stamped with a wrapping millisecond count, dated on the steady clock: by its age, and no
// later than a mark for whatever was stamped before it, across a wrap of the count too.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "gui/backends/tick_dating.h"

namespace tindrale::gui::backends {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using TimePoint = TickDating::time_point;

const TimePoint kMarkTime = TimePoint{} + std::chrono::hours(1000);

struct Mark {
    std::uint32_t ticks;
    TimePoint time;
};

TEST(TickDating, DatesByAgeAndNeverAfterTheMarkForWhatCameBeforeIt) {
    struct Case {
        const char* name;
        std::optional<Mark> mark;
        std::uint32_t stamp, ticks;
        TimePoint now, dated;
    };
    const Case cases[] = {
        {"its age before now", std::nullopt, 1000, 1500, kMarkTime, kMarkTime - milliseconds(500)},
        {"a stamp ahead of the count is now", std::nullopt, 1600, 1500, kMarkTime, kMarkTime},
        {"its age across a wrap", std::nullopt, 0xFFFFFF00u, 0x100, kMarkTime, kMarkTime - milliseconds(512)},
        // Read within the mark's millisecond, the age alone would date it after the mark.
        {"stamped at the mark, read just after it", Mark{2000, kMarkTime}, 2000, 2000, kMarkTime + microseconds(900),
         kMarkTime},
        {"stamped before the mark keeps its age", Mark{2000, kMarkTime}, 1900, 2000, kMarkTime + microseconds(900),
         kMarkTime + microseconds(900) - milliseconds(100)},
        {"stamped after the mark", Mark{2000, kMarkTime}, 2001, 2001, kMarkTime + microseconds(1200),
         kMarkTime + microseconds(1200)},
        {"a mark just before a wrap", Mark{0xFFFFFFF0u, kMarkTime}, 0xFFFFFFF0u, 0x5, kMarkTime + microseconds(21500),
         kMarkTime},
        {"a mark older than a wrap is not compared with", Mark{2000, kMarkTime}, 2000, 2000,
         kMarkTime + std::chrono::hours(24 * 50), kMarkTime + std::chrono::hours(24 * 50)},
    };
    for (const Case& c : cases) {
        TickDating dating;
        if (c.mark) dating.mark(c.mark->ticks, c.mark->time);
        EXPECT_EQ(dating.date(c.stamp, c.ticks, c.now), c.dated) << c.name;
    }
}

}  // namespace
}  // namespace tindrale::gui::backends
