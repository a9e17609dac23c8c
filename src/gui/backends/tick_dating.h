#pragma once
// Dates input that a window system stamps with a wrapping 32-bit millisecond count (SDL's ticks,
// Win32's message time) on the steady clock, as PointerEvent::time wants it.

#include <chrono>
#include <cstdint>
#include <optional>

namespace tindrale::gui::backends {

class TickDating {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // Records that the count read `ticks` at `now`. Input stamped no later than that is then
    // dated no later than `now`, which whole-millisecond stamps alone cannot promise: a clipboard
    // read marks its end, so that what arrived during it counts as arrived before it ended.
    void mark(std::uint32_t ticks, time_point now) { mark_ = Mark{ticks, now}; }

    // When input stamped `stamp` arrived, with the count reading `ticks` at `now`.
    time_point date(std::uint32_t stamp, std::uint32_t ticks, time_point now) const;

private:
    struct Mark {
        std::uint32_t ticks = 0;
        time_point time;
    };
    std::optional<Mark> mark_;
};

}  // namespace tindrale::gui::backends
