/*
 * Turns physical buttons into the profile's key, media and macro actions. action_pressed_flags
 * builds one flag per ActionMap button from a report. run_actions compares those flags with
 * was_pressed to find press edges: it taps keys and media keys at once, holds hold keys for as
 * long as their button and queues macro steps in taps. send_due_taps later sends those steps as
 * their instants pass. Every key goes through the ActionState's injector, whose destructor
 * releases held keys.
 */
#include "engine/session/actions.h"

#include <algorithm>

#include "engine/session/keyboard.h"

namespace tindrale::engine {

ActionState::ActionState(platform::InputInjector& injector) : injector_(&injector) {}

ActionState::~ActionState() { keyboard::release_all(*this); }

namespace session {

namespace {

namespace bit = protocol::button;

void run_action(ActionState& state, std::size_t index, const config::ButtonAction& action,
                ActionClock::time_point now) {
    platform::InputInjector& injector = state.injector();
    if (const auto* key = action.as_key()) {
        // A key action with vk 0 does nothing, neither tap nor hold.
        if (key->vk == 0) return;
        if (key->hold) {
            // The slot is recorded as held even if the system rejected the press, so the release
            // still goes out later.
            keyboard::press_key(injector, key->vk, key->modifiers);
            state.held[index] = HeldKey{.held = true, .vk = key->vk, .modifiers = key->modifiers};
        } else {
            keyboard::tap_key(injector, key->vk, key->modifiers);
        }
    } else if (const auto* media = action.as_media()) {
        // Media keys are tapped through their mapped virtual key, always without modifiers.
        keyboard::tap_key(injector, keyboard::media_key_vk(media->key), 0);
    } else if (const auto* macro = action.as_macro()) {
        // `len` may hold up to 255; only the eight slots exist.
        const std::size_t n = std::min<std::size_t>(macro->len, config::kMacroSlots);
        // Steps are timed from the running instant t. A delay below kMinMacroStepGap is raised to
        // it, so delays 0 and 40 put three steps at now, now+15 ms and now+55 ms. A step with vk 0
        // sends nothing but still moves t on, acting as a pause.
        ActionClock::time_point t = now;
        for (std::size_t k = 0; k < n; ++k) {
            const config::MacroStep& step = macro->steps[k];
            if (step.vk != 0) state.taps.push_back(KeyTap{.due = t, .vk = step.vk, .modifiers = step.modifiers});
            t += std::max<std::chrono::milliseconds>(std::chrono::milliseconds(step.delay_ms), kMinMacroStepGap);
        }
    }
}

// True only when the current action is a hold key with the same vk and modifiers, so the key
// already down can simply stay down.
bool holds_same_key(const config::ButtonAction& action, const HeldKey& slot) {
    const auto* key = action.as_key();
    return key != nullptr && key->hold && key->vk == slot.vk && key->modifiers == slot.modifiers;
}

}  // namespace

ActionPressed action_pressed_flags(std::uint32_t b, std::uint8_t hat, std::uint8_t raw_l2, std::uint8_t raw_r2) {
    const protocol::HatDirections d = protocol::directions_of_hat(hat);
    return ActionPressed{
        (b & bit::kCross) != 0,    (b & bit::kCircle) != 0,  (b & bit::kSquare) != 0,
        (b & bit::kTriangle) != 0, (b & bit::kL1) != 0,      (b & bit::kR1) != 0,
        raw_l2 >= kActionTriggerThreshold, raw_r2 >= kActionTriggerThreshold, (b & bit::kL3) != 0,
        (b & bit::kR3) != 0,       (b & bit::kOptions) != 0, (b & bit::kCreate) != 0,
        (b & bit::kTouchpad) != 0, (b & bit::kMute) != 0,    d.up,
        d.down,                    d.left,                   d.right,
    };
}

void run_actions(ActionState& state, const config::ControllerProfile& profile, const ActionPressed& pressed,
                 ActionClock::time_point now) {
    for (std::size_t i = 0; i < config::kButtonCount; ++i) {
        const bool cur = pressed[i];
        const bool prev = state.was_pressed[i];
        // was_pressed is updated before any continue, so the Mute path still tracks edges for the
        // next report.
        state.was_pressed[i] = cur;
        HeldKey& slot = state.held[i];
        const config::ButtonAction& action = profile.action_map[i];

        if (i == kMicMuteIndex && profile.mic_button_controls_windows_mic) {
            // The Mute button belongs to the Windows microphone: its action never runs.
            if (slot.held) {
                keyboard::release_key(state.injector(), slot.vk, slot.modifiers);
                slot = HeldKey{};
            }
            continue;
        }

        if (slot.held) {
            if (!cur) {
                keyboard::release_key(state.injector(), slot.vk, slot.modifiers);
                slot = HeldKey{};
                continue;
            }
            // Returning to the top of the loop without a release keeps the key down across
            // reports.
            if (holds_same_key(action, slot)) continue;
            // The profile changed while the button was down.
            keyboard::release_key(state.injector(), slot.vk, slot.modifiers);
            slot = HeldKey{};
            // After the old key's release, the new action runs only on a press edge. A button kept
            // down through a profile change does not start the new action.
            if (!prev) run_action(state, i, action, now);
            continue;
        }

        // Nothing runs while a button stays down without a held slot; taps and macros fire once
        // per press.
        if (cur && !prev) run_action(state, i, action, now);
    }
}

void send_due_taps(ActionState& state, ActionClock::time_point now) {
    // Stops at the first step not yet due, even when later steps are due, because taps keeps
    // insertion order.
    while (!state.taps.empty() && state.taps.front().due <= now) {
        const KeyTap tap = state.taps.front();
        state.taps.pop_front();
        keyboard::tap_key(state.injector(), tap.vk, tap.modifiers);
    }
}

}  // namespace session
}  // namespace tindrale::engine
