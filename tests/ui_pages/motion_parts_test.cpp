// The Motion & remap page's parts: action labels, button names, the remap grid's texts and looks,
// swapping, chip selection tolerances, the flick-stick step buttons, the macro step line and undo,
// and the motion readout.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/action_label.h"
#include "ui/pages/motion_parts.h"
#include "ui/widgets/slider_scale.h"

namespace tindrale::ui {
namespace {

using config::ButtonAction;
using config::MacroStep;
using config::MediaKey;
using config::PadButton;

// NaN and infinity feed the cases that check how each helper treats non-finite floats.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The vector's entries are copied into the fixed step array and `len` is set on its own, so a case
// can give a length of zero while steps hold data, or a length larger than the steps supplied. The
// vector must not hold more entries than `m.steps` has room for.
ButtonAction macro(std::uint8_t len, std::vector<MacroStep> steps = {}) {
    ButtonAction::Macro m;
    for (std::size_t i = 0; i < steps.size(); ++i) m.steps[i] = steps[i];
    m.len = len;
    return ButtonAction{m};
}

// One table row: an action and the exact text `action_label` must return for it.
struct LabelCase {
    ButtonAction action;
    std::string label;
};

TEST(ActionLabel, EveryKind) {
    // A key with no name falls back to "VK" and its hex code, and the hold flag appends " (Hold)".
    // For macros the stored length decides the label, not the step contents: length 0 reads
    // "(empty)" even with a step present, length 1 names its one step with its modifiers, and any
    // length above eight is shown as eight steps.
    const std::vector<LabelCase> cases = {
        {ButtonAction{}, "None"},
        {ButtonAction::Key{0x4D, 0x03, false}, "Ctrl+Shift+M"},
        {ButtonAction::Key{0x4D, 0x03, true}, "Ctrl+Shift+M (Hold)"},
        {ButtonAction::Key{173, 0, false}, "Vol Mute"},
        {ButtonAction::Key{0x0C, 0, false}, "VK 0x0C"},
        {ButtonAction::Key{0x0C, 0, true}, "VK 0x0C (Hold)"},
        {ButtonAction::Key{0x79, 0x0F, false}, "Ctrl+Shift+Alt+Win+F10"},
        {ButtonAction::Key{0x41, 0xF0, false}, "A"},  // bits above Win name nothing
        {ButtonAction::Media{MediaKey::VolumeUp}, "Vol +"},
        {ButtonAction::Media{MediaKey::VolumeDown}, "Vol -"},
        {ButtonAction::Media{MediaKey::VolumeMute}, "Mute"},
        {ButtonAction::Media{MediaKey::PlayPause}, "Play/Pause"},
        {ButtonAction::Media{MediaKey::NextTrack}, "Next"},
        {ButtonAction::Media{MediaKey::PrevTrack}, "Prev"},
        {macro(0, {{0x43, 1, 50}}), "Macro (empty)"},
        {macro(1, {{0x43, 1, 50}}), "Macro: Ctrl+C"},
        {macro(1, {{0x0C, 0x12, 999}}), "Macro: Shift+VK 0x0C"},
        {macro(2), "Macro (2 steps)"},
        {macro(8), "Macro (8 steps)"},
        {macro(9), "Macro (8 steps)"},
        {macro(255), "Macro (8 steps)"},
    };
    for (const auto& c : cases) {
        // The expected label names the failing case in the output.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(action_label(c.action), c.label);
    }
}

TEST(ButtonNames, TableAndValues) {
    const std::vector<std::string> expected = {"Off",      "Cross", "Circle", "Square", "Triangle", "L1",     "R1",
                                               "L2",       "R2",    "L3",     "R3",     "Options",  "Create", "Touchpad",
                                               "Mic Mute", "D-Up",  "D-Down", "D-Left", "D-Right"};
    // The loop casts each index to `PadButton`, so it relies on values 0 to 18 following the
    // table's order.
    for (std::size_t v = 0; v < expected.size(); ++v)
        EXPECT_EQ(button_display_name(static_cast<PadButton>(v)), expected[v]) << v;
    // Value 19 is one past the last name and falls back to "Off".
    EXPECT_EQ(button_display_name(static_cast<PadButton>(19)), "Off");
    // `pad_button` turns a raw byte into a button and maps every byte above 18, up to 255, to
    // `None`.
    EXPECT_EQ(pad_button(0), PadButton::None);
    EXPECT_EQ(pad_button(1), PadButton::Cross);
    EXPECT_EQ(pad_button(18), PadButton::DpadRight);
    EXPECT_EQ(pad_button(19), PadButton::None);
    EXPECT_EQ(pad_button(255), PadButton::None);
}

// ---- remap grid ----

struct GridCase {
    std::string name;
    // `label` is the text and colour the grid cell shows for `button`. `count` is the total for
    // the whole profile, not only for that button.
    config::ControllerProfile profile;
    PadButton button;
    ColouredText label;
    bool customized;
    unsigned count;
};

// Each case starts from a default profile and applies one edit, so it only states how it differs
// from the defaults.
template <class F>
config::ControllerProfile with(F edit) {
    config::ControllerProfile p;
    edit(p);
    return p;
}

TEST(RemapGrid, StateLabelsAndCount) {
    using P = config::ControllerProfile;
    // A remap and an action binding on the same source count as two customizations, and the label
    // shows the action. The Windows-mic flag replaces the mic button's label and marks it
    // customized, but it adds nothing to the count by itself. In the "win mic wins" case the count
    // of 2 comes from the map and action edits.
    const std::vector<GridCase> cases = {
        {"defaults", {}, PadButton::Cross, {"Cross", 0x828B99u}, false, 0},
        {"off", with([](P& p) { p.button_map.cross = PadButton::None; }), PadButton::Cross, {"→ Off", 0xE56B6Fu}, true, 1},
        {"other", with([](P& p) { p.button_map.l1 = PadButton::R2; }), PadButton::L1, {"→ R2", 0x5898FAu}, true, 1},
        {"bound and off counts twice",
         with([](P& p) {
             p.button_map.square = PadButton::None;
             p.action_map.square = ButtonAction::Media{MediaKey::PlayPause};
         }),
         PadButton::Square,
         {"Play/Pause", 0x5898FAu},
         true,
         2},
        {"win mic wins",
         with([](P& p) {
             p.mic_button_controls_windows_mic = true;
             p.button_map.mic_mute = PadButton::Cross;
             p.action_map.mic_mute = ButtonAction::Key{0x41, 0, false};
         }),
         PadButton::MicMute,
         {"Win Mic", 0x4CC38Au},
         true,
         2},
        {"win mic alone adds nothing", with([](P& p) { p.mic_button_controls_windows_mic = true; }), PadButton::MicMute,
         {"Win Mic", 0x4CC38Au}, true, 0},
        {"d-pad", with([](P& p) { p.button_map.dpad_left = PadButton::DpadRight; }), PadButton::DpadLeft,
         {"→ D-Right", 0x5898FAu}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(source_state_label(c.profile, c.button), c.label);
        EXPECT_EQ(is_customized(c.profile, c.button), c.customized);
        EXPECT_EQ(customized_count(c.profile), c.count);
    }
    // Zero customizations read "1:1 default" and any other count reads "N customized". `cases[3]`
    // is the "bound and off" profile with a count of 2, so reordering the table breaks this line.
    EXPECT_EQ(customized_text({}), "1:1 default");
    EXPECT_EQ(customized_text(cases[3].profile), "2 customized");
}

TEST(RemapGrid, CellLooksAndHeading) {
    // When the first argument is true the second one makes no difference. When it is false, the
    // second argument picks between two other looks.
    EXPECT_EQ(source_cell_look(true, true), (CellLook{0x333740, 0x5898FA}));
    EXPECT_EQ(source_cell_look(true, false), (CellLook{0x333740, 0x5898FA}));
    EXPECT_EQ(source_cell_look(false, true), (CellLook{0x2A2D33, 0x3E434E}));
    EXPECT_EQ(source_cell_look(false, false), (CellLook{0x15171A, 0x2B2E36}));
    // The heading uses the display names, so the `None` target reads "Off".
    EXPECT_EQ(remap_heading(PadButton::Cross, PadButton::None), "Remap Cross → Off");
    EXPECT_EQ(remap_heading(PadButton::MicMute, PadButton::DpadUp), "Remap Mic Mute → D-Up");
}

TEST(RemapGrid, SwapExchangesWhatTheTwoSend) {
    // Checked case by case: the first source takes what the second sent, and the second source is
    // set to send the first source's own button. Here cross first sent Circle and circle its
    // default, and afterwards cross sends Circle and circle sends Cross.
    config::ButtonMap map;
    map.cross = PadButton::Circle;
    swap_remap(map, PadButton::Cross, PadButton::Circle);
    EXPECT_EQ(map.cross, PadButton::Circle);
    EXPECT_EQ(map.circle, PadButton::Cross);

    config::ButtonMap chained;
    // In a chain, cross picks up circle's Square and circle is set to Cross, so the swap is not a
    // plain exchange of the two stored values.
    chained.cross = PadButton::Circle;
    chained.circle = PadButton::Square;
    swap_remap(chained, PadButton::Cross, PadButton::Circle);
    EXPECT_EQ(chained.cross, PadButton::Square);
    EXPECT_EQ(chained.circle, PadButton::Cross);

    config::ButtonMap untouched;
    // Swapping with `None`, or a button with itself, must leave the map equal to a default one.
    swap_remap(untouched, PadButton::Cross, PadButton::None);
    swap_remap(untouched, PadButton::Cross, PadButton::Cross);
    EXPECT_EQ(untouched, config::ButtonMap{});
}

// ---- action editor and macros ----

TEST(ActionEditor, QuickHotkeyIgnoresHold) {
    // The first quick hotkey row matches key 0x4D with modifier bits 3. The hold flag is ignored,
    // while a different modifier set or a macro starting with the same key does not match.
    const auto& row = kQuickHotkeys[0];
    EXPECT_TRUE(quick_hotkey_selected(ButtonAction::Key{0x4D, 3, false}, row));
    EXPECT_TRUE(quick_hotkey_selected(ButtonAction::Key{0x4D, 3, true}, row));
    EXPECT_FALSE(quick_hotkey_selected(ButtonAction::Key{0x4D, 1, false}, row));
    EXPECT_FALSE(quick_hotkey_selected(macro(1, {{0x4D, 3, 0}}), row));
}

TEST(MacroEditor, StepLine) {
    // The same placeholder text is shown for a non-action, a plain key and a zero-length macro.
    const std::string empty = "No macro steps — click + Record step to chain keys";
    EXPECT_EQ(macro_step_line(ButtonAction{}), empty);
    EXPECT_EQ(macro_step_line(ButtonAction::Key{0x41, 0, false}), empty);
    EXPECT_EQ(macro_step_line(macro(0, {{0x41, 0, 5}})), empty);
    // Only the first `len` steps are listed, each with its delay in milliseconds, so the third
    // stored step is left out.
    EXPECT_EQ(macro_step_line(macro(2, {{0x43, 1, 50}, {0x56, 1, 100}, {0x41, 0, 7}})), "Ctrl+C (50ms) → Ctrl+V (100ms)");
    std::vector<MacroStep> eight;
    // Eight steps with keys 0x70 to 0x77 and delays 0 to 7 ms. A stored length of 200 still lists
    // only these eight.
    for (std::uint16_t i = 0; i < 8; ++i) eight.push_back({static_cast<std::uint16_t>(0x70 + i), 0, i});
    EXPECT_EQ(macro_step_line(macro(200, eight)),
              "F1 (0ms) → F2 (1ms) → F3 (2ms) → F4 (3ms) → F5 (4ms) → F6 (5ms) → F7 (6ms) → F8 (7ms)");
}

TEST(MacroEditor, UndoKeepsTheSlot) {
    const ButtonAction three = macro(3, {{0x41, 0, 1}, {0x42, 0, 2}, {0x43, 0, 3}});
    // Undo lowers `len` by one and leaves every stored step in place, so a later record overwrites
    // the old slot.
    const auto two = undo_macro_step(three);
    ASSERT_TRUE(two.has_value());
    ASSERT_NE(two->as_macro(), nullptr);
    EXPECT_EQ(two->as_macro()->len, 2);
    EXPECT_EQ(two->as_macro()->steps, three.as_macro()->steps);
    // Undoing the last step turns the macro into an empty `ButtonAction`, not a zero-length macro.
    EXPECT_EQ(undo_macro_step(macro(1, {{0x41, 0, 1}})), std::optional<ButtonAction>(ButtonAction{}));
    // The length is not clamped to eight before the decrement: 12 becomes 11.
    EXPECT_EQ(undo_macro_step(macro(12))->as_macro()->len, 11);
    // A zero-length macro and any non-macro action have nothing to undo, so the result is
    // `nullopt`.
    EXPECT_EQ(undo_macro_step(macro(0)), std::nullopt);
    EXPECT_EQ(undo_macro_step(ButtonAction{}), std::nullopt);
    EXPECT_EQ(undo_macro_step(ButtonAction::Media{MediaKey::NextTrack}), std::nullopt);
}

// ---- selection tolerances and step buttons ----

struct ToleranceCase {
    // `stored` is the profile value, `chip` the value a preset chip stands for, and `selected`
    // whether the chip should be highlighted.
    float stored, chip, tolerance;
    bool selected;
};

TEST(ChipSelection, StrictTolerancesWithNonFiniteValues) {
    // Each of the three tolerance constants gets a matching case, one just off the chip value and
    // one further away. NaN and both infinities never select a chip, whatever the tolerance.
    const std::vector<ToleranceCase> cases = {
        {1.0f, 1.0f, kSensitivityTolerance, true},
        {1.005f, 1.0f, kSensitivityTolerance, true},
        {1.25f, 1.0f, kSensitivityTolerance, false},
        {1.25f, 1.5f, kSensitivityTolerance, false},
        {8050.0f, 8000.0f, kFlickPresetTolerance, true},
        {8100.0f, 8000.0f, kFlickPresetTolerance, false},  // strictly below the tolerance
        {7900.0f, 8000.0f, kFlickPresetTolerance, false},
        {0.81f, 0.80f, kFlickThresholdTolerance, true},
        {0.85f, 0.80f, kFlickThresholdTolerance, false},
        {0.85f, 0.90f, kFlickThresholdTolerance, false},
        {kNaN, 1.0f, kSensitivityTolerance, false},
        {kInf, 16000.0f, kFlickPresetTolerance, false},
        {-kInf, 0.65f, kFlickThresholdTolerance, false},
    };
    for (const auto& c : cases) {
        // The trace shows the stored and chip values of the failing row.
        SCOPED_TRACE(testing::Message() << c.stored << " vs " << c.chip);
        EXPECT_EQ(within_tolerance(c.stored, c.chip, c.tolerance), c.selected);
    }
}

struct StepCase {
    // `from` is the current 360° count. `down` and `up` are the values the minus and plus buttons
    // must produce from it.
    float from, down, up;
};

TEST(FlickCounts, StepButtonsLimitOnlyTheirOwnDirection) {
    // Each step is 500. Down only enforces the floor of 200: 600 goes to 200, and 100 is raised to
    // 200. Up only enforces the cap of 40000: 39800 goes to 40000. From 50000 down gives 49500,
    // because the cap is not applied in that direction. NaN goes to the floor or the cap. +inf
    // stays +inf going down, and -inf stays -inf going up.
    const std::vector<StepCase> cases = {
        {600.0f, 200.0f, 1100.0f},      {200.0f, 200.0f, 700.0f},       {100.0f, 200.0f, 600.0f},
        {39800.0f, 39300.0f, 40000.0f}, {50000.0f, 49500.0f, 40000.0f}, {8000.0f, 7500.0f, 8500.0f},
        {kNaN, 200.0f, 40000.0f},       {kInf, kInf, 40000.0f},         {-kInf, 200.0f, -kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(flick_counts_down(c.from), c.down);
        EXPECT_EQ(flick_counts_up(c.from), c.up);
    }
}

TEST(FlickCounts, TextRoundsAndShowsUndefinedAsZero) {
    // The count is rounded to a whole number, with halves going up: 1234.5 shows 1235. Negative
    // values and NaN show 0.
    EXPECT_EQ(flick_counts_text(8000.0f), "360° counts: 8000 px");
    EXPECT_EQ(flick_counts_text(1234.5f), "360° counts: 1235 px");
    EXPECT_EQ(flick_counts_text(-5.0f), "360° counts: 0 px");
    EXPECT_EQ(flick_counts_text(kNaN), "360° counts: 0 px");
}

TEST(FlickWarning, OutputFirstThenActivation) {
    config::ControllerProfile p;
    // No warning while flick stick is off, even with a non-mouse output.
    EXPECT_EQ(flick_warning(p), std::nullopt);  // flick stick off
    p.gyro_output = config::GyroOutput::RightStick;
    EXPECT_EQ(flick_warning(p), std::nullopt);
    p.flick_stick_enabled = true;
    // With flick stick on and any output other than Mouse, the output warning is returned.
    EXPECT_EQ(flick_warning(p), "Gyro output is not set to Mouse — Flick Stick only turns horizontally; set Gyro to "
                                "Mouse for vertical aiming");
    p.gyro_mode = config::GyroActivation::HoldL2;
    EXPECT_NE(flick_warning(p), std::nullopt);  // the output warning whatever the activation
    p.gyro_output = config::GyroOutput::Mouse;
    // With Mouse output and an active mode such as HoldL2, nothing is warned.
    EXPECT_EQ(flick_warning(p), std::nullopt);
    p.gyro_mode = config::GyroActivation::Off;
    // Only with Mouse output does an Off activation produce the activation warning.
    EXPECT_EQ(flick_warning(p),
              "Gyro aim is Off — Flick Stick only turns horizontally; enable Gyro (Always On) for vertical aiming");
}

// ---- gyro ----

float gyro_deadzone_fraction(float deadzone) {
    // Goes through the shared slider scale, so the test checks the same mapping the deadzone
    // slider uses.
    return widgets::slider_scale(widgets::SliderKind::GyroDeadzone).to_fraction(deadzone);
}

TEST(GyroSection, DeadzoneTextAndFraction) {
    // One decimal place followed by "°/s".
    EXPECT_EQ(gyro_deadzone_text(1.0f), "1.0°/s");
    EXPECT_EQ(gyro_deadzone_text(4.5f), "4.5°/s");
    EXPECT_EQ(gyro_deadzone_text(12.0f), "12.0°/s");
    // NaN lands at the left end of the track and infinity at the right end.
    EXPECT_EQ(gyro_deadzone_fraction(1.0f), 0.125f);
    EXPECT_EQ(gyro_deadzone_fraction(12.0f), 1.0f);
    EXPECT_EQ(gyro_deadzone_fraction(kNaN), 0.0f);
    EXPECT_EQ(gyro_deadzone_fraction(kInf), 1.0f);
}

TEST(GyroSection, ReadoutStrings) {
    const MotionReadout none = motion_readout(nullptr);
    // Without a snapshot every value reads zero with a plus sign: gyro uses one decimal and accel
    // uses two.
    EXPECT_EQ(none.gyro, "Gyro  P +0.0 · Y +0.0 · R +0.0 °/s");
    EXPECT_EQ(none.accel, "Accel X +0.00 · Y +0.00 · Z +0.00 g");
    // The first values of both lines start in the same column (eight characters in).
    EXPECT_EQ(none.gyro.find('+'), 8u);
    EXPECT_EQ(none.accel.find('+'), 8u);

    engine::ControllerSnapshot s;
    s.gyro_pitch = -12.34f;
    s.gyro_yaw = 250.06f;
    s.gyro_roll = 0.04f;
    s.accel_x = -1.019f;
    s.accel_y = 0.5f;
    s.accel_z = 2.0f;
    const MotionReadout live = motion_readout(&s);
    // Values are rounded to each line's precision: -12.34 reads -12.3, 250.06 reads +250.1 and
    // 0.04 reads +0.0, which keeps its plus sign.
    EXPECT_EQ(live.gyro, "Gyro  P -12.3 · Y +250.1 · R +0.0 °/s");
    // -1.019 rounds to -1.02. Positive values always carry a plus sign.
    EXPECT_EQ(live.accel, "Accel X -1.02 · Y +0.50 · Z +2.00 g");
}

}  // namespace
}  // namespace tindrale::ui
