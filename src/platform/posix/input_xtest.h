#pragma once
// How portable input events become XTest requests on an X11 display. The translation is pure so
// it can be checked without a display; only the final requests need one.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/input_injection.h"

namespace tindrale::platform::posix {

// X11 keysym of a Windows virtual-key code; 0 when the key has no X11 counterpart.
std::uint32_t x11_keysym_for_vk(std::uint16_t vk);

// X11 pointer buttons.
inline constexpr unsigned kX11ButtonLeft = 1;
inline constexpr unsigned kX11ButtonRight = 3;
inline constexpr unsigned kX11WheelUp = 4;
inline constexpr unsigned kX11WheelDown = 5;

struct XTestAction {
    enum class Kind : std::uint8_t { Key, Button, Motion };
    Kind kind = Kind::Key;
    std::uint32_t keysym = 0;  // Key
    unsigned button = 0;       // Button
    bool press = false;        // Key, Button
    int dx = 0;                // Motion (relative)
    int dy = 0;

    bool operator==(const XTestAction&) const = default;
};

struct XTestPlan {
    std::vector<XTestAction> actions;
    std::uint32_t accepted = 0;  // events that produced their requests
};

// Keys become one key request each (unknown keys are skipped and not counted). A mouse event
// becomes, in the order Windows applies its flags: the relative motion, left down, left up, right
// down, right up, then whole wheel notches as clicks of button 4 (amount > 0) or 5 (< 0).
// X11 has no fractional wheel, so the part of the amount below one notch is carried in
// `wheel_remainder` to the next event.
XTestPlan plan_xtest_actions(std::span<const InputEvent> batch, std::int32_t& wheel_remainder);

}  // namespace tindrale::platform::posix
