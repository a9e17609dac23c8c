#pragma once
// Float-to-integer conversions that never overflow: out-of-range values take the nearest limit
// and NaN gives 0. Settings files can hold NaN or infinity, and a plain cast of those is undefined.
// Also the limit of a float setting to its range, with NaN taken as the low end.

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

// Rounds half away from zero, exactly. The MinGW runtime's roundf adds 0.5 and so rounds
// 0.49999997f up to 1; this form gives the same result on every platform.
template <std::floating_point F>
constexpr F round_half_away(F value) {
    constexpr F integral_from = static_cast<F>(1ull << (std::numeric_limits<F>::digits - 1));
    if (value != value) return value;  // NaN
    if (value >= integral_from || value <= -integral_from) return value;  // already whole, or infinite
    const F whole = static_cast<F>(static_cast<long long>(value));
    const F fraction = value - whole;  // exact
    if (fraction >= static_cast<F>(0.5)) return whole + 1;
    if (fraction <= static_cast<F>(-0.5)) return whole - 1;
    return whole;
}

// Rounds half away from zero, then saturates.
template <std::integral I, std::floating_point F>
constexpr I saturate_round(F value) {
    return saturate_cast<I>(round_half_away(value));
}

// A float setting limited to lo..hi; NaN takes lo, so a broken value acts as the mildest setting
// instead of poisoning every computation after it.
constexpr float limit_setting(float value, float lo, float hi) {
    if (!(value >= lo)) return lo;  // also NaN
    if (value > hi) return hi;
    return value;
}

}  // namespace tindrale::common
