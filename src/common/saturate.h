#pragma once
// Float-to-integer conversions that never overflow: out-of-range values take the nearest limit
// and NaN gives 0. Settings files can hold NaN or infinity, and a plain cast of those is undefined.

#include <cmath>
#include <concepts>
#include <limits>

namespace tindrale::common {

// Truncates towards zero, like static_cast, but saturating.
template <std::integral I, std::floating_point F>
constexpr I saturate_cast(F value) {
    if (value != value) return I{0};  // NaN
    constexpr I lo = std::numeric_limits<I>::min();
    constexpr I hi = std::numeric_limits<I>::max();
    // F(hi) is either exact or rounds up to the next power of two; in both cases every value
    // below it truncates into range. F(lo) is always exact (0 or a power of two).
    if (value >= static_cast<F>(hi)) return hi;
    if (value <= static_cast<F>(lo)) return lo;
    return static_cast<I>(value);
}

// Rounds half away from zero in F, then saturates.
template <std::integral I, std::floating_point F>
I saturate_round(F value) {
    return saturate_cast<I>(std::round(value));
}

}  // namespace tindrale::common
