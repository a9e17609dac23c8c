/*
 * Tests how controller reports become keyboard input. action_pressed_flags turns buttons, hat and
 * raw triggers into per-slot flags. run_actions compares those flags with the previous report and
 * injects taps, held keys or queued macro taps, and send_due_taps flushes the queue at a given
 * time. The fixture owns a recording injector and an ActionState built on it. report runs both
 * calls at one instant, so a test moves time by hand as t0 plus offsets. Holding the state in an
 * optional lets a test rebuild it, or destroy it to see what its destructor releases.
 */
#include "engine/session/actions.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/session/keyboard.h"
#include "fakes/recording_injector.h"

namespace tindrale::engine::session {
namespace {

using namespace std::chrono_literals;
using config::ButtonAction;
using config::ControllerProfile;
using platform::InputEvent;
using platform::KeyEvent;
using Batch = fakes::RecordingInjector::Batch;

// Slot indices in ActionPressed, matching the order checked in ActionPressedFlags.
constexpr std::size_t kCross = 0, kCircle = 1, kL2 = 6, kMic = 13;

// The second KeyEvent field is the key-up flag; the third is the extended flag.
KeyEvent down(std::uint16_t vk, bool ext = false) { return KeyEvent{vk, false, ext}; }
KeyEvent up(std::uint16_t vk, bool ext = false) { return KeyEvent{vk, true, ext}; }
// Expected batch for a plain tap: down then up, with the extended flag taken from
// keyboard::is_extended_key.
Batch tap(std::uint16_t vk) {
    const bool ext = keyboard::is_extended_key(vk);
    return {down(vk, ext), up(vk, ext)};
}

// Either all slots are released or exactly one is pressed.
ActionPressed only(std::optional<std::size_t> index) {
    ActionPressed p{};
    if (index) p[*index] = true;
    return p;
}

ButtonAction key(std::uint16_t vk, std::uint8_t mods, bool hold) { return ButtonAction::Key{vk, mods, hold}; }

// Copies only as many steps as the macro holds but sets len as given, so a test can claim more
// steps than exist.
ButtonAction macro(std::vector<config::MacroStep> steps, std::uint8_t len) {
    ButtonAction::Macro m;
    for (std::size_t i = 0; i < steps.size() && i < m.steps.size(); ++i) m.steps[i] = steps[i];
    m.len = len;
    return m;
}

struct Fixture : ::testing::Test {
    fakes::RecordingInjector injector;
    std::optional<ActionState> state{std::in_place, injector};
    ControllerProfile profile;
    // A fixed start well past the clock's zero; due_offsets reads every due time relative to it.
    ActionClock::time_point t0 = ActionClock::time_point{} + 1000s;

    // One controller report: actions run and due taps are sent at the same instant.
    void report(const ActionPressed& pressed, ActionClock::time_point now) {
        run_actions(*state, profile, pressed, now);
        send_due_taps(*state, now);
    }
    std::vector<ActionClock::duration> due_offsets() const {
        std::vector<ActionClock::duration> v;
        for (const KeyTap& t : state->taps) v.push_back(t.due - t0);
        return v;
    }
};

// Maps bits of the button word to slots; bit 1, for example, is Cross at slot 0. A trigger counts
// from raw 32 up (31 does not). Hat 8 is centered, and the odd hat values set two direction slots
// at once (hat 1 sets 14 and 17).
TEST(ActionPressedFlags, ButtonsTriggersAndHat) {
    struct Case {
        std::uint32_t buttons;
        std::uint8_t hat, l2, r2;
        std::vector<std::size_t> pressed;
    };
    const Case cases[] = {
        {0, 8, 0, 0, {}},
        {1u << 1, 8, 0, 0, {0}},   // Cross
        {1u << 2, 8, 0, 0, {1}},   // Circle
        {1u << 0, 8, 0, 0, {2}},   // Square
        {1u << 3, 8, 0, 0, {3}},   // Triangle
        {1u << 4, 8, 0, 0, {4}},   // L1
        {1u << 5, 8, 0, 0, {5}},   // R1
        {1u << 10, 8, 0, 0, {8}},  // L3
        {1u << 11, 8, 0, 0, {9}},  // R3
        {1u << 9, 8, 0, 0, {10}},  // Options
        {1u << 8, 8, 0, 0, {11}},  // Create
        {1u << 13, 8, 0, 0, {12}}, // Touchpad
        {1u << 14, 8, 0, 0, {13}}, // Mute
        // The physical L2/R2 bits, PS and the Edge buttons are no action sources.
        {(1u << 6) | (1u << 7) | (1u << 12) | (0xFu << 15), 8, 0, 0, {}},
        {0, 8, 31, 31, {}},
        {0, 8, 32, 0, {6}},
        {0, 8, 0, 40, {7}},
        {0, 0, 0, 0, {14}},
        {0, 1, 0, 0, {14, 17}},
        {0, 2, 0, 0, {17}},
        {0, 3, 0, 0, {15, 17}},
        {0, 4, 0, 0, {15}},
        {0, 5, 0, 0, {15, 16}},
        {0, 6, 0, 0, {16}},
        {0, 7, 0, 0, {14, 16}},
    };
    for (const Case& c : cases) {
        ActionPressed expected{};
        for (std::size_t i : c.pressed) expected[i] = true;
        EXPECT_EQ(action_pressed_flags(c.buttons, c.hat, c.l2, c.r2), expected)
            << c.buttons << " hat " << int(c.hat) << " l2 " << int(c.l2) << " r2 " << int(c.r2);
    }
}

// mods 3 adds Ctrl (0x11) and Shift (0x10). They are pressed in that order before the key and
// released in reverse, all in one batch, and only on the press edge.
TEST_F(Fixture, TappedKeyFiresOnPressOnly) {
    profile.action_map.cross = key(0x41, 3, false);
    report(only(kCross), t0);
    report(only(kCross), t0 + 4ms);  // still held
    report(only(std::nullopt), t0 + 8ms);
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0], (Batch{down(0x11), down(0x10), down(0x41), up(0x41), up(0x10), up(0x11)}));
}

// A hold key sends its down half on press and its up half on release, as two batches.
TEST_F(Fixture, HeldKeyFollowsTheButton) {
    profile.action_map.cross = key(0x41, 3, true);
    report(only(kCross), t0);
    EXPECT_EQ(state->held[kCross], (HeldKey{true, 0x41, 3}));
    report(only(kCross), t0 + 4ms);
    report(only(std::nullopt), t0 + 8ms);
    EXPECT_FALSE(state->held[kCross].held);
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], (Batch{down(0x11), down(0x10), down(0x41)}));
    EXPECT_EQ(batches[1], (Batch{up(0x41), up(0x10), up(0x11)}));
}

// Even with the injector accepting none of the events, the release is still sent; 0x25 goes out
// flagged extended.
TEST_F(Fixture, RejectedHeldPressIsStillReleased) {
    injector.set_accepted(0);
    profile.action_map.cross = key(0x25, 0, true);
    report(only(kCross), t0);
    report(only(std::nullopt), t0 + 4ms);
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1], (Batch{up(0x25, true)}));
}

// When a still-pressed slot's mapping changes, the old key is released and the new key waits for a
// fresh press.
TEST_F(Fixture, ProfileChangeWhileHeldReleasesOldKeyAndWaitsForNewPress) {
    profile.action_map.cross = key(0x41, 0, true);
    report(only(kCross), t0);
    profile.action_map.cross = key(0x42, 0, true);  // new snapshot, button still down
    report(only(kCross), t0 + 4ms);
    report(only(kCross), t0 + 8ms);
    EXPECT_FALSE(state->held[kCross].held);
    report(only(std::nullopt), t0 + 12ms);
    report(only(kCross), t0 + 16ms);
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], (Batch{down(0x41)}));
    EXPECT_EQ(batches[1], (Batch{up(0x41)}));
    EXPECT_EQ(batches[2], (Batch{down(0x42)}));
}

// Only the slot whose mapping changed is touched, so the held key stays down.
TEST_F(Fixture, HeldKeyKeepsHoldingWhenOnlyAnotherButtonChanges) {
    profile.action_map.cross = key(0x41, 0, true);
    report(only(kCross), t0);
    profile.action_map.circle = key(0x42, 0, false);  // unrelated change
    report(only(kCross), t0 + 4ms);
    EXPECT_EQ(injector.batches().size(), 1u);
    EXPECT_TRUE(state->held[kCross].held);
}

// A press that began before its action was mapped does not fire it; a new press is needed.
TEST_F(Fixture, ButtonHeldAcrossProfileChangeDoesNotFireNewAction) {
    report(only(kCircle), t0);
    profile.action_map.circle = key(0x43, 0, false);
    report(only(kCircle), t0 + 4ms);
    EXPECT_TRUE(injector.batches().empty());
    report(only(std::nullopt), t0 + 8ms);
    report(only(kCircle), t0 + 12ms);
    EXPECT_EQ(injector.batches(), (std::vector<Batch>{tap(0x43)}));
}

// Virtual key 0 produces no output, as a tap or as a hold, whatever the modifiers.
TEST_F(Fixture, NoneAndKeyZeroDoNothing) {
    profile.action_map.cross = key(0, 3, false);
    profile.action_map.circle = key(0, 0, true);
    report(ActionPressed{true, true}, t0);
    report(only(std::nullopt), t0 + 4ms);
    EXPECT_TRUE(injector.batches().empty());
    EXPECT_FALSE(state->held[kCircle].held);
}

// A media key goes out as a tap of its virtual key, here 0xAF with the extended flag.
TEST_F(Fixture, MediaKeyTapsItsVirtualKey) {
    profile.action_map.l2 = ButtonAction::Media{config::MediaKey::VolumeUp};
    report(action_pressed_flags(0, 8, 40, 0), t0);
    EXPECT_EQ(injector.batches(), (std::vector<Batch>{{down(0xAF, true), up(0xAF, true)}}));
}

// Action flags come from the raw trigger value, so the trigger deadzone does not gate them.
TEST_F(Fixture, LightL2PullTriggersActionWhateverTheDeadzone) {
    profile.triggers.deadzone = 100;  // the shaped L2 is 0 at raw 40
    profile.action_map.l2 = key(0x4C, 0, false);
    report(action_pressed_flags(0, 8, 40, 0), t0);
    EXPECT_EQ(injector.batches(), (std::vector<Batch>{tap(0x4C)}));
    EXPECT_TRUE(state->was_pressed[kL2]);
}

// Turning on mic_button_controls_windows_mic while the Mute slot holds a key releases it in the
// next report, and later presses do nothing.
TEST_F(Fixture, MuteButtonOwnedByWindowsMicNeverRunsItsAction) {
    profile.action_map.mic_mute = key(0x4D, 0, true);
    report(only(kMic), t0);
    EXPECT_TRUE(state->held[kMic].held);
    profile.mic_button_controls_windows_mic = true;
    report(only(kMic), t0 + 4ms);  // slot released at once
    EXPECT_FALSE(state->held[kMic].held);
    report(only(std::nullopt), t0 + 8ms);
    report(only(kMic), t0 + 12ms);  // a fresh press does nothing
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], (Batch{down(0x4D)}));
    EXPECT_EQ(batches[1], (Batch{up(0x4D)}));
}

// Each step's delay is the wait after that step, with a 15 ms floor: delays 0 and 40 give dues 0,
// 15 and 55, and delays 14, 15 and 16 give 0, 15, 30 and 46. A vk-0 step sends nothing, but its
// delay still counts (100 + 200 = 300). len 0 plays nothing, and the last step's delay is never
// used.
TEST_F(Fixture, MacroStepTiming) {
    struct Case {
        std::vector<config::MacroStep> steps;
        std::uint8_t len;
        std::vector<ActionClock::duration> due;
    };
    const Case cases[] = {
        {{{0x41, 0, 0}, {0x42, 0, 40}, {0x43, 0, 0}}, 3, {0ms, 15ms, 55ms}},
        {{{0x41, 0, 0}, {0x42, 0, 40}, {0x43, 0, 0}}, 0, {}},
        {{{0x41, 0, 100}, {0, 0, 200}, {0x43, 0, 7}}, 3, {0ms, 300ms}},  // a vk-0 step only waits
        {{{0x41, 0, 14}, {0x42, 0, 15}, {0x43, 0, 16}, {0x44, 0, 65535}}, 4, {0ms, 15ms, 30ms, 46ms}},
    };
    for (const Case& c : cases) {
        state.emplace(injector);
        profile.action_map.cross = macro(c.steps, c.len);
        run_actions(*state, profile, only(kCross), t0);
        EXPECT_EQ(due_offsets(), c.due) << int(c.len);
    }
}

// len is clamped to the 8 step slots, so the eighth tap is 0x48, due at 7 × 15 = 105 ms.
TEST_F(Fixture, MacroLenAboveEightPlaysEightSlots) {
    std::vector<config::MacroStep> steps;
    for (std::uint16_t i = 0; i < 8; ++i) steps.push_back({static_cast<std::uint16_t>(0x41 + i), 0, 0});
    for (std::uint8_t len : {8, 9, 12, 255}) {
        state.emplace(injector);
        profile.action_map.cross = macro(steps, len);
        run_actions(*state, profile, only(kCross), t0);
        ASSERT_EQ(state->taps.size(), 8u) << int(len);
        EXPECT_EQ(state->taps.back(), (KeyTap{t0 + 105ms, 0x48, 0}));
    }
}

// A step that is due now goes out in the same report; the next step is held until exactly 15 ms,
// not 14.
TEST_F(Fixture, MacroFirstStepGoesOutInThePressingReport) {
    profile.action_map.cross = macro({{0x41, 2, 0}, {0x42, 0, 0}}, 2);
    report(only(kCross), t0);
    EXPECT_EQ(injector.take(), (std::vector<Batch>{{down(0x10), down(0x41), up(0x41), up(0x10)}}));
    send_due_taps(*state, t0 + 14ms);
    EXPECT_TRUE(injector.batches().empty());
    send_due_taps(*state, t0 + 15ms);
    EXPECT_EQ(injector.take(), (std::vector<Batch>{tap(0x42)}));
    EXPECT_TRUE(state->taps.empty());
}

// Taps leave only in queue order. B's taps are due at 100 and 115 ms but go out right after A's
// second tap at 500 ms. The report at 200 ms, with Circle still down, adds nothing.
TEST_F(Fixture, SecondMacroQueuesBehindTheSlowerFirst) {
    profile.action_map.cross = macro({{0x41, 0, 500}, {0x42, 0, 0}}, 2);   // A
    profile.action_map.circle = macro({{0x43, 0, 15}, {0x44, 0, 0}}, 2);   // B
    report(only(kCross), t0);
    report(only(std::nullopt), t0 + 50ms);
    report(only(kCircle), t0 + 100ms);  // B's first step is due but waits behind A's second
    report(only(kCircle), t0 + 200ms);
    send_due_taps(*state, t0 + 499ms);
    // take returns everything injected since the start, so this is A's first tap from t0 alone.
    EXPECT_EQ(injector.take(), (std::vector<Batch>{tap(0x41)}));
    send_due_taps(*state, t0 + 500ms);
    EXPECT_EQ(injector.take(), (std::vector<Batch>{tap(0x42), tap(0x43), tap(0x44)}));
}

// A second press appends its taps after the queued ones without sorting, so the dues read 100, 20
// and 120 ms. The second press's first tap then goes out together with the first macro's second
// tap at 100 ms.
TEST_F(Fixture, RepeatedMacroPressAppendsBehindQueuedTaps) {
    profile.action_map.cross = macro({{0x41, 0, 100}, {0x42, 0, 0}}, 2);
    report(only(kCross), t0);
    report(only(std::nullopt), t0 + 10ms);
    report(only(kCross), t0 + 20ms);  // its first step is due at once but queued behind the first macro
    EXPECT_EQ(due_offsets(), (std::vector<ActionClock::duration>{100ms, 20ms, 120ms}));
    EXPECT_EQ(injector.take(), (std::vector<Batch>{tap(0x41)}));
    send_due_taps(*state, t0 + 100ms);
    EXPECT_EQ(injector.take(), (std::vector<Batch>{tap(0x42), tap(0x41)}));
    send_due_taps(*state, t0 + 120ms);
    EXPECT_EQ(injector.take(), (std::vector<Batch>{tap(0x42)}));
}

// release_all lifts held slots in slot order, each key before its modifiers. It drops queued macro
// taps and clears was_pressed, so nothing fires later.
TEST_F(Fixture, ReleaseAllReleasesHeldSlotsInOrderAndDropsTaps) {
    profile.action_map.cross = key(0x41, 1, true);
    profile.action_map.circle = key(0x42, 0, true);
    profile.action_map.dpad_right = macro({{0x43, 0, 0}, {0x44, 0, 0}}, 2);
    ActionPressed p{};
    p[kCross] = p[kCircle] = p[17] = true;
    report(p, t0);
    injector.clear();
    keyboard::release_all(*state);
    EXPECT_EQ(injector.take(), (std::vector<Batch>{{up(0x41), up(0x11)}, {up(0x42)}}));
    EXPECT_TRUE(state->taps.empty());
    EXPECT_EQ(state->was_pressed, ActionPressed{});
    for (const HeldKey& h : state->held) EXPECT_FALSE(h.held);
    send_due_taps(*state, t0 + 1s);
    EXPECT_TRUE(injector.batches().empty());
}

// Destroying the state releases the held key. The macro's queued second step is dropped, while its
// first step went out at t0 and was cleared from the recording.
TEST_F(Fixture, EndingTheSessionReleasesHeldKeyAndDropsQueuedMacro) {
    profile.action_map.cross = key(0x41, 0, true);
    profile.action_map.circle = macro({{0x42, 0, 0}, {0x43, 0, 0}}, 2);
    report(ActionPressed{true, true}, t0);
    injector.clear();
    state.reset();  // the session's exit
    EXPECT_EQ(injector.take(), (std::vector<Batch>{{up(0x41)}}));
}

}  // namespace
}  // namespace tindrale::engine::session
