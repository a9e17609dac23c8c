#pragma once
// Button actions of a session: the keys, media keys and macros of the profile's ActionMap, run on
// the physical buttons. They never change what the game receives.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>

#include "config/model.h"
#include "engine/session/pad_state.h"
#include "platform/input_injection.h"

namespace tindrale::engine {

using ActionClock = std::chrono::steady_clock;

// A queued macro step.
struct KeyTap {
    ActionClock::time_point due;
    std::uint16_t vk = 0;
    std::uint8_t modifiers = 0;

    bool operator==(const KeyTap&) const = default;
};

// The key a button holds down, remembered so the release matches the press even if the profile
// changed in between.
struct HeldKey {
    bool held = false;
    std::uint16_t vk = 0;
    std::uint8_t modifiers = 0;

    bool operator==(const HeldKey&) const = default;
};

// Per-session state of the button actions, owned by the session thread. Destroying it releases
// every held key first, so no key stays down in the system after the session.
class ActionState {
public:
    explicit ActionState(platform::InputInjector& injector = platform::system_input_injector());
    ~ActionState();
    ActionState(const ActionState&) = delete;
    ActionState& operator=(const ActionState&) = delete;

    platform::InputInjector& injector() const { return *injector_; }

    // Macro steps waiting for their instant, in insertion order (not sorted by `due`).
    std::deque<KeyTap> taps;
    // One slot per ActionMap button.
    std::array<HeldKey, config::kButtonCount> held{};
    // Each button's pressed state in the previous report.
    std::array<bool, config::kButtonCount> was_pressed{};

private:
    platform::InputInjector* injector_;
};

namespace session {

using ActionPressed = std::array<bool, config::kButtonCount>;

// A trigger counts as pressed for actions from this raw value (before its deadzone): the same
// value at which a shaped trigger presses its button.
inline constexpr std::uint8_t kActionTriggerThreshold = kTriggerPressed;
// Consecutive macro steps are at least this far apart.
inline constexpr std::chrono::milliseconds kMinMacroStepGap{15};
// ActionMap index of the Mute button.
inline constexpr std::size_t kMicMuteIndex = 13;

// The pressed flag of each ActionMap button from the physical input: the physical button word,
// the hat (0 up, clockwise, 8 neutral) and the raw trigger bytes.
ActionPressed action_pressed_flags(std::uint32_t physical_buttons, std::uint8_t hat, std::uint8_t raw_l2,
                                   std::uint8_t raw_r2);

// Runs the profile's actions for one report: taps and media keys on the press edge, held keys
// for as long as their button, macros queued from `now`.
void run_actions(ActionState& state, const config::ControllerProfile& profile, const ActionPressed& pressed,
                 ActionClock::time_point now);

// Taps every queued step from the front whose instant is not after `now`, each as its own batch.
// A step that is due waits behind an earlier-queued step that is not.
void send_due_taps(ActionState& state, ActionClock::time_point now);

}  // namespace session
}  // namespace tindrale::engine
