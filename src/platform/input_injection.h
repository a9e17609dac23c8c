#pragma once
// Synthetic keyboard and mouse input. Callers hand over one batch of events that belong together
// (a key tap with its modifiers, a held press, a release, one mouse event); the system receives
// each batch in one piece, never interleaved with another thread's batch.

#include <cstdint>
#include <span>
#include <variant>

namespace tindrale::platform {

// A key press or release by Windows virtual-key code. `extended` marks keys that Windows sends
// with the extended scan-code prefix (arrows, Insert/Delete, right Ctrl and so on).
struct KeyEvent {
    std::uint16_t vk = 0;
    bool key_up = false;
    bool extended = false;

    bool operator==(const KeyEvent&) const = default;
};

// Mouse event flags, with the values of the Windows MOUSEEVENTF_* constants.
namespace mouse_flags {
inline constexpr std::uint32_t kMove = 0x0001;
inline constexpr std::uint32_t kLeftDown = 0x0002;
inline constexpr std::uint32_t kLeftUp = 0x0004;
inline constexpr std::uint32_t kRightDown = 0x0008;
inline constexpr std::uint32_t kRightUp = 0x0010;
inline constexpr std::uint32_t kWheel = 0x0800;
}  // namespace mouse_flags

// Wheel amount of one notch (Windows WHEEL_DELTA).
inline constexpr std::int32_t kWheelDelta = 120;

// One relative mouse event: movement in pixels, the wheel amount (positive = away from the user)
// when kWheel is set, and any of the flags above.
struct MouseEvent {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t wheel = 0;
    std::uint32_t flags = 0;

    bool operator==(const MouseEvent&) const = default;
};

using InputEvent = std::variant<KeyEvent, MouseEvent>;

class InputInjector {
public:
    virtual ~InputInjector() = default;
    // Sends one batch in a single system call and returns how many events the system accepted.
    // Safe to call from several threads at once.
    virtual std::uint32_t send(std::span<const InputEvent> batch) = 0;
};

// The injector of the running system: SendInput on Windows, XTest on the X11 display elsewhere
// (a system without a display accepts nothing). Lives as long as the process.
InputInjector& system_input_injector();

}  // namespace tindrale::platform
