// The Motion & remap page built on the headless shell: clicks and their effect on the profile,
// selection and dimming, the remap editor, the action and macro editors, listeners that read the
// active profile when they run, a swap saved for real and read back with Python's tomllib, the
// Test button's key batch on a private X server, and PNGs compared with golden images.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.h"
#include "fakes/shell_harness.h"
#include "test_support/element_tree.h"
#include "test_support/golden_image.h"
#include "gui/backends/image_io.h"
#include "ui/pages/motion_actions.h"
#include "platform/input_injection.h"
#include "platform/key_state.h"
#include "ui_pages/x_key_client.h"

namespace tindrale::ui {
namespace {

using config::ButtonAction;
using config::ControllerProfile;
using config::PadButton;
using test::ShellHarness;

// ---- tree helpers ----

// The opacity an element is drawn with: its own times that of every ancestor.
bool find_opacity(const gui::Element& e, std::string_view id, float above, float& out) {
    // The opacity is multiplied down the tree. For example, a parent at 0.5 holding a child at 0.9
    // is drawn at 0.45.
    const float here = above * e.node().style.opacity;
    // The first match in depth-first child order wins. out is written only on a match, so callers
    // must preset it.
    if (e.element_id() == id) {
        out = here;
        return true;
    }
    for (const auto& child : e.child_elements())
        if (find_opacity(child, id, here, out)) return true;
    return false;
}

// Fixture for one Motion page. The constructor switches to the page, notifies and renders, so the
// element tree exists before any find or click.
struct Page {
    ShellHarness h;
    // Tall enough that the whole page with an open editor is on screen.
    explicit Page(config::AppConfig config = config::AppConfig::defaults()) : h(start(std::move(config))) {
        h.view().page = ui::Page::Motion;
        h.entity().notify();
        h.render();
    }
    static test::HarnessStart start(config::AppConfig config) {
        test::HarnessStart s;
        s.config = std::move(config);
        s.size = {1560, 2000};
        return s;
    }
    // A reference into the view's own config. Tests edit it directly and then call notify() before
    // relying on the change in a frame.
    ControllerProfile& profile() { return h.view().config.active_profile_mut(); }
    bool present(std::string_view id) { return h.find(id) != nullptr; }
    // A missing element counts as not selected, so EXPECT_FALSE also passes for an id that is
    // absent.
    bool selected(std::string_view id) {
        const gui::Element* e = h.find(id);
        return e != nullptr && e->is_selected();
    }
    float opacity(std::string_view id) {
        // -1 stays in place when the id is missing, so an absent chip fails the float comparisons
        // instead of matching.
        float out = -1;
        if (const gui::Element* root = h.window().root_element()) find_opacity(*root, id, 1.0f, out);
        return out;
    }
    // The colour of the first text run with exactly this text.
    std::uint32_t text_colour(std::string_view text) {
        const gui::Element* root = h.window().root_element();
        const gui::Element* run = root ? test_support::find_text(*root, text) : nullptr;
        // 0xFFFFFFFF has its top byte set, so it cannot equal any packed 0xRRGGBB value and a
        // missing text always fails a colour check.
        if (run == nullptr) return 0xFFFFFFFF;
        const gui::Rgba c = run->node().layout.text.color;
        // Channels are rounded to the nearest byte and packed as 0xRRGGBB. Example: r = 0.298
        // gives 76.49 + 0.5, which truncates to 76 = 0x4C.
        return (std::uint32_t(c.r * 255 + 0.5f) << 16) | (std::uint32_t(c.g * 255 + 0.5f) << 8) | std::uint32_t(c.b * 255 + 0.5f);
    }
    // The number of configs the fake store has received. Tests compare counts before and after an
    // action.
    std::size_t saves() { return h.fake().saved.size(); }
};

// ---- clicks ----

// Asks for a second click.
const std::string kResetAll = "mr-map-reset-all";

// One click scenario: setup edits the active profile, then the click on id must leave exactly
// setup + expect.
struct ClickCase {
    std::string name;
    std::function<void(ControllerProfile&)> setup;
    // The index follows the mr-src cells, as the selection test shows: Cross is 1 and Mic Mute is
    // 14. 255 is what a second click on the same cell leaves, i.e. no selection.
    std::uint8_t selected;  // remap_selected_button before the click
    std::string id;
    std::function<void(ControllerProfile&)> expect;  // the expected profile is the setup one edited by this
    bool saves;
};

// Each case gets a fresh Page, so edits from one case cannot leak into the next. The whole profile
// is compared, so a click that also changed an unrelated field fails.
TEST(MotionPageClicks, EachControlChangesItsFieldsAndSaves) {
    const auto none = [](ControllerProfile&) {};
    const std::vector<ClickCase> cases = {
        {"remap off", none, 1, "mr-dst-off", [](auto& p) { p.button_map.cross = PadButton::None; }, true},
        {"remap to Mic Mute", none, 1, "mr-dst-Mic Mute", [](auto& p) { p.button_map.cross = PadButton::MicMute; }, true},
        {"own chip is reset", [](auto& p) { p.button_map.cross = PadButton::L1; }, 1, "mr-dst-Cross",
         [](auto& p) { p.button_map.cross = PadButton::Cross; }, true},
        {"reset one", [](auto& p) { p.button_map.r3 = PadButton::None; }, 10, "mr-dst-reset-one",
         [](auto& p) { p.button_map.r3 = PadButton::R3; }, true},
        {"swap chained",
         [](auto& p) {
             p.button_map.cross = PadButton::Circle;
             p.button_map.circle = PadButton::Square;
         },
         1, "mr-dst-swap",
         [](auto& p) {
             p.button_map.cross = PadButton::Square;
             p.button_map.circle = PadButton::Cross;
         },
         true},
        {"reset all keeps turbo and mic switch",
         [](auto& p) {
             p.button_map.l2 = PadButton::None;
             p.action_map.l2 = ButtonAction::Media{config::MediaKey::NextTrack};
             p.turbo.enabled = true;
             p.mic_button_controls_windows_mic = true;
         },
         255, "mr-map-reset-all",
         [](auto& p) {
             p.button_map.l2 = PadButton::L2;
             p.action_map.l2 = ButtonAction{};
         },
         true},
        {"windows mic switch", none, 255, "mr-win-mic-sw", [](auto& p) { p.mic_button_controls_windows_mic = true; }, true},
        {"quick hotkey resets hold", [](auto& p) { p.action_map.cross = ButtonAction::Key{0x4D, 3, true}; }, 1,
         "mr-qhk-Ctrl+Shift+M", [](auto& p) { p.action_map.cross = ButtonAction::Key{0x4D, 3, false}; }, true},
        {"quick hotkey Alt+F10", none, 1, "mr-qhk-Alt+F10", [](auto& p) { p.action_map.cross = ButtonAction::Key{0x79, 4, false}; },
         true},
        {"media key with a space in its id", none, 1, "mr-mk-Vol -",
         [](auto& p) { p.action_map.cross = ButtonAction::Media{config::MediaKey::VolumeDown}; }, true},
        {"hold toggle", [](auto& p) { p.action_map.cross = ButtonAction::Key{0x41, 1, false}; }, 1, "mr-act-hold",
         [](auto& p) { p.action_map.cross = ButtonAction::Key{0x41, 1, true}; }, true},
        {"clear", [](auto& p) { p.action_map.cross = ButtonAction::Media{config::MediaKey::PlayPause}; }, 1, "mr-act-clear",
         [](auto& p) { p.action_map.cross = ButtonAction{}; }, true},
        {"turbo switch", none, 255, "mr-turbo-sw", [](auto& p) { p.turbo.enabled = true; }, true},
        {"turbo target keeps turbo off", none, 255, "mr-tb-D-Left", [](auto& p) { p.turbo.target = PadButton::DpadLeft; }, true},
        {"turbo rate switches turbo on", none, 255, "mr-tbr-10",
         [](auto& p) {
             p.turbo.enabled = true;
             p.turbo.rate_hz = 10;
         },
         true},
        {"touchpad switch", none, 255, "mr-tp-sw", [](auto& p) { p.touchpad_mouse = true; }, true},
        {"dimmed touchpad chip switches the pointer on", none, 255, "mr-tps-1.5x",
         [](auto& p) {
             p.touchpad_mouse = true;
             p.touchpad_sensitivity = 1.5f;
         },
         true},
        {"tap to click", none, 255, "mr-tp-tap", [](auto& p) { p.touchpad_tap_to_click = true; }, true},
        {"scroll", none, 255, "mr-tp-scroll", [](auto& p) { p.touchpad_scroll = false; }, true},
        {"split", none, 255, "mr-tp-split", [](auto& p) { p.touchpad_split_click = false; }, true},
        {"gyro output", none, 255, "mr-go-Right Stick", [](auto& p) { p.gyro_output = config::GyroOutput::RightStick; }, true},
        {"gyro activation", none, 255, "mr-gm-Always On", [](auto& p) { p.gyro_mode = config::GyroActivation::AlwaysOn; }, true},
        {"dimmed gyro chip switches Hold L2 on", none, 255, "mr-gs-1.5x",
         [](auto& p) {
             p.gyro_mode = config::GyroActivation::HoldL2;
             p.gyro_sensitivity = 1.5f;
         },
         true},
        {"gyro chip keeps Hold R1", [](auto& p) { p.gyro_mode = config::GyroActivation::HoldR1; }, 255, "mr-gs-0.5x",
         [](auto& p) { p.gyro_sensitivity = 0.5f; }, true},
        {"yaw", none, 255, "mr-gy-yaw", [](auto& p) { p.gyro_use_yaw = false; }, true},
        {"roll", none, 255, "mr-gy-roll", [](auto& p) { p.gyro_use_roll = true; }, true},
        {"invert x", none, 255, "mr-gy-invx", [](auto& p) { p.gyro_invert_x = true; }, true},
        {"invert y", none, 255, "mr-gy-invy", [](auto& p) { p.gyro_invert_y = true; }, true},
        {"flick switch", none, 255, "mr-fs-sw", [](auto& p) { p.flick_stick_enabled = true; }, true},
        {"flick preset switches on", none, 255, "mr-fs-ppt-2000",
         [](auto& p) {
             p.flick_stick_enabled = true;
             p.flick_stick_pixels_per_turn = 2000.0f;
         },
         true},
        {"-500 leaves flick off", none, 255, "mr-fs-dec", [](auto& p) { p.flick_stick_pixels_per_turn = 7500.0f; }, true},
        {"+500 from 39 800", [](auto& p) { p.flick_stick_pixels_per_turn = 39800.0f; }, 255, "mr-fs-inc",
         [](auto& p) { p.flick_stick_pixels_per_turn = 40000.0f; }, true},
        {"flick speed", none, 255, "mr-fs-ms-130",
         [](auto& p) {
             p.flick_stick_enabled = true;
             p.flick_stick_flick_ms = 130;
         },
         true},
        {"flick threshold", none, 255, "mr-fs-th-65%",
         [](auto& p) {
             p.flick_stick_enabled = true;
             p.flick_stick_threshold = 0.65f;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        // Direct edits bypass the page's handlers, so notify() follows before the click.
        c.setup(page.profile());
        page.h.view().remap_selected_button = c.selected;
        page.h.entity().notify();
        // Taken after setup, so expected already includes the setup edits and only expect's
        // changes are new.
        ControllerProfile expected = page.profile();
        c.expect(expected);
        const std::size_t before = page.saves();
        // Reset all needs a second click, so it goes through confirm() and every other id goes
        // through click().
        ASSERT_TRUE(c.id == kResetAll ? page.h.confirm(c.id) : page.h.click(c.id));
        EXPECT_EQ(page.profile(), expected);
        EXPECT_EQ(page.saves(), before + (c.saves ? 1 : 0));
        if (c.saves) {
            // The saved config must be the whole current config, not a stale copy.
            EXPECT_EQ(page.h.fake().saved.back(), page.h.view().config);
        }
    }
}

// ---- selection and recording state ----

TEST(MotionPageSelection, SourceCellsOpenAndCloseTheEditor) {
    Page page;
    // Before any selection the page shows the default hint and no destination chips, so no editor
    // is open.
    EXPECT_TRUE(page.h.has_text("1:1 default"));
    EXPECT_FALSE(page.present("mr-dst-off"));
    page.h.view().recording = RecordTarget::Key;
    page.h.view().recording_button = 5;
    ASSERT_TRUE(page.h.click("mr-src-Mic Mute"));
    // Selecting a source cell clears a running capture, even one for another button (5 here).
    EXPECT_EQ(page.h.view().remap_selected_button, 14);
    EXPECT_EQ(page.h.view().recording, RecordTarget::None);  // any cell ends a recording
    page.h.render();
    EXPECT_TRUE(page.h.has_text("Remap Mic Mute → Mic Mute"));
    // Mic Mute's editor has no swap chip, although Cross's editor does, as the save test uses it.
    EXPECT_FALSE(page.present("mr-dst-swap"));
    ASSERT_TRUE(page.h.click("mr-src-Cross"));
    EXPECT_EQ(page.h.view().remap_selected_button, 1);
    // A second click on the selected cell closes the editor, leaving 255.
    ASSERT_TRUE(page.h.click("mr-src-Cross"));
    EXPECT_EQ(page.h.view().remap_selected_button, 255);
    EXPECT_EQ(page.saves(), 0u);  // selection is view state

    // Leaving the page and coming back keeps the selection.
    ASSERT_TRUE(page.h.click("mr-src-D-Right"));
    // The selection lives in the view, so it survives leaving the page and coming back.
    page.h.view().page = ui::Page::Overview;
    page.h.render();
    page.h.view().page = ui::Page::Motion;
    page.h.entity().notify();
    page.h.render();
    EXPECT_TRUE(page.h.has_text("Remap D-Right → D-Right"));
}

TEST(MotionPageSelection, WindowsMicNoteReplacesTheEditor) {
    Page page;
    page.profile().mic_button_controls_windows_mic = true;
    // 14 is Mic Mute. With its Windows-mic switch on, the note replaces the editor's record chip.
    page.h.view().remap_selected_button = 14;
    page.h.entity().notify();
    page.h.render();
    EXPECT_FALSE(page.present("mr-act-rec"));
    EXPECT_TRUE(page.h.has_text("Win Mic"));
    EXPECT_EQ(page.text_colour("Win Mic"), 0x4CC38Au);
    // Switching it on stops a recording for Mic Mute, not one for another button.
    page.profile().mic_button_controls_windows_mic = false;
    // Turning the switch on ends a capture bound to button 14 only. The second half shows a
    // capture for button 2 survives.
    page.h.view().recording = RecordTarget::MacroStep;
    page.h.view().recording_button = 14;
    ASSERT_TRUE(page.h.click("mr-win-mic-sw"));
    EXPECT_EQ(page.h.view().recording, RecordTarget::None);
    page.profile().mic_button_controls_windows_mic = false;
    page.h.view().recording = RecordTarget::Key;
    page.h.view().recording_button = 2;
    ASSERT_TRUE(page.h.click("mr-win-mic-sw"));
    EXPECT_EQ(page.h.view().recording, RecordTarget::Key);
}

// A capture state before a click and the state expected after it. In every case Cross (1) is
// selected.
struct RecordCase {
    std::string name;
    RecordTarget before;
    std::uint8_t before_button;
    std::string id;
    RecordTarget after;
};

TEST(MotionPageRecording, RecordChipsStartSwitchAndStopCaptures) {
    const std::vector<RecordCase> cases = {
        {"start key", RecordTarget::None, 0, "mr-act-rec", RecordTarget::Key},
        {"same again stops", RecordTarget::Key, 1, "mr-act-rec", RecordTarget::None},
        {"other button's capture moves here", RecordTarget::Key, 2, "mr-act-rec", RecordTarget::Key},
        {"macro capture switches to key", RecordTarget::MacroStep, 1, "mr-act-rec", RecordTarget::Key},
        {"start step", RecordTarget::None, 0, "mr-macro-add", RecordTarget::MacroStep},
        {"step again stops", RecordTarget::MacroStep, 1, "mr-macro-add", RecordTarget::None},
        {"key capture switches to step", RecordTarget::Key, 1, "mr-macro-add", RecordTarget::MacroStep},
        {"delay chip keeps the capture", RecordTarget::MacroStep, 1, "mr-mdel-250", RecordTarget::MacroStep},
        {"clear ends the capture", RecordTarget::MacroStep, 1, "mr-act-clear", RecordTarget::None},
        {"quick hotkey ends the capture", RecordTarget::Key, 1, "mr-qhk-F13", RecordTarget::None},
        {"media key ends the capture", RecordTarget::Key, 1, "mr-mk-Next", RecordTarget::None},
        {"hold leaves the capture", RecordTarget::Key, 1, "mr-act-hold", RecordTarget::Key},
        {"reset all ends the capture", RecordTarget::Key, 1, "mr-map-reset-all", RecordTarget::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        // A Key action makes the hold and test chips exist, as ActionRowFollowsTheActionKind
        // shows, so every id in the table can be clicked.
        page.profile().action_map.cross = ButtonAction::Key{0x41, 0, false};
        page.h.view().remap_selected_button = 1;
        page.h.view().recording = c.before;
        page.h.view().recording_button = c.before_button;
        page.h.entity().notify();
        ASSERT_TRUE(c.id == kResetAll ? page.h.confirm(c.id) : page.h.click(c.id));
        EXPECT_EQ(page.h.view().recording, c.after);
        // A capture that remains after the click belongs to the selected button, whichever button
        // it belonged to before.
        if (c.after != RecordTarget::None) {
            EXPECT_EQ(page.h.view().recording_button, 1);
        }
    }
}

TEST(MotionPageRecording, CaptureLabelsAndDelayChoice) {
    Page page;
    page.h.view().remap_selected_button = 1;
    page.h.entity().notify();
    ASSERT_TRUE(page.h.click("mr-act-rec"));
    page.h.render();
    // The chip's label follows the capture. Starting a step capture ends the hotkey capture, so
    // Record hotkey reverts to its label.
    EXPECT_EQ(page.h.texts("mr-act-rec"), std::vector<std::string>{"Press any key… (Esc cancels)"});
    EXPECT_TRUE(page.selected("mr-act-rec"));
    ASSERT_TRUE(page.h.click("mr-macro-add"));
    page.h.render();
    EXPECT_EQ(page.h.texts("mr-macro-add"), std::vector<std::string>{"Press step key… (Esc cancels)"});
    EXPECT_EQ(page.h.texts("mr-act-rec"), std::vector<std::string>{"Record hotkey"});
    // 50 ms is the delay chip selected before any choice.
    EXPECT_TRUE(page.selected("mr-mdel-50"));
    ASSERT_TRUE(page.h.click("mr-mdel-100"));
    page.h.render();
    EXPECT_EQ(page.h.view().macro_step_delay_ms, 100);
    EXPECT_TRUE(page.selected("mr-mdel-100"));
    EXPECT_FALSE(page.selected("mr-mdel-50"));
    // The step delay is view state, so choosing it saves nothing.
    EXPECT_EQ(page.saves(), 0u);
}

// ---- key capture through the shell's tick ----

platform::KeyboardSnapshot keys(std::initializer_list<std::uint16_t> held) {
    platform::KeyboardSnapshot k;
    for (const auto vk : held) k.held.set(vk);
    return k;
}

// Captures are read in the view's tick, from whatever the fake keyboard holds at that moment.
void tick(Page& page) {
    page.h.update([](TindraleView& v, Cx& cx) { v.tick(cx); });
}

TEST(MotionPageCapture, ModifiersAloneWaitThenTheKeyBindsWithThem) {
    Page page;
    ASSERT_TRUE(page.h.click("mr-src-Cross"));
    ASSERT_TRUE(page.h.click("mr-act-rec"));
    // 0x11 and 0x10 are Ctrl and Shift. Modifiers alone keep the capture open and bind nothing.
    page.h.fake().keyboard = keys({0x11});  // Ctrl
    tick(page);
    page.h.fake().keyboard = keys({0x11, 0x10});  // Ctrl, Shift
    tick(page);
    EXPECT_EQ(page.h.view().recording, RecordTarget::Key);
    EXPECT_EQ(page.profile().action_map.cross, ButtonAction{});
    page.h.fake().keyboard = keys({0x11, 0x10, 0x4D});  // Ctrl+Shift+M
    tick(page);
    EXPECT_EQ(page.h.view().recording, RecordTarget::None);
    // Ctrl+Shift is stored as modifier mask 3, with hold off. Binding ends the capture, shows a
    // toast and saves.
    EXPECT_EQ(page.profile().action_map.cross, (ButtonAction{ButtonAction::Key{0x4D, 3, false}}));
    EXPECT_EQ(page.h.view().toast, std::optional<std::string>("Bound Cross → Ctrl+Shift+M"));
    EXPECT_EQ(page.h.fake().saved.back(), page.h.view().config);
    page.h.render();
    EXPECT_TRUE(page.h.has_text("Keyboard / Media / Macro: Ctrl+Shift+M"));
    EXPECT_TRUE(page.selected("mr-qhk-Ctrl+Shift+M"));
    EXPECT_EQ(page.h.texts("mr-act-rec"), std::vector<std::string>{"Record hotkey"});
}

TEST(MotionPageCapture, EscWithAnotherKeyCancelsEitherCapture) {
    for (const std::string id : {"mr-act-rec", "mr-macro-add"}) {
        SCOPED_TRACE(id);
        Page page;
        page.profile().action_map.cross = ButtonAction::Media{config::MediaKey::NextTrack};
        ASSERT_TRUE(page.h.click("mr-src-Cross"));
        ASSERT_TRUE(page.h.click(id));
        const std::size_t saves = page.saves();
        // 27 is Esc. Held together with A it cancels either capture, leaves the action as it was
        // and writes nothing.
        page.h.fake().keyboard = keys({27, 0x41});
        tick(page);
        EXPECT_EQ(page.h.view().recording, RecordTarget::None);
        EXPECT_EQ(page.profile().action_map.cross, (ButtonAction{ButtonAction::Media{config::MediaKey::NextTrack}}));
        EXPECT_EQ(page.saves(), saves);
        EXPECT_EQ(page.h.view().toast, std::optional<std::string>("Hotkey recording cancelled"));
    }
}

TEST(MotionPageCapture, NineStepsStoreEightAndTheNinthIsRefusedForSevenSeconds) {
    Page page;
    ASSERT_TRUE(page.h.click("mr-src-Square"));
    // Chooses 25 ms so each recorded step carries that delay.
    ASSERT_TRUE(page.h.click("mr-mdel-25"));
    for (std::uint16_t i = 0; i < 9; ++i) {
        ASSERT_TRUE(page.h.click("mr-macro-add"));
        ASSERT_EQ(page.h.view().recording, RecordTarget::MacroStep);
        // Keys 0x41..0x49 (A..I) are each recorded as one step. The keyboard is then emptied so
        // the next capture starts with no key held.
        page.h.fake().keyboard = keys({static_cast<std::uint16_t>(0x41 + i)});
        tick(page);
        page.h.fake().keyboard = keys({});
        EXPECT_EQ(page.h.view().recording, RecordTarget::None);
    }
    const auto* macro = page.profile().action_map.square.as_macro();
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->len, 8);
    // The eighth step is 0x48 (H) with delay 25. The ninth key, I, is dropped.
    EXPECT_EQ(macro->steps[7], (config::MacroStep{0x48, 0, 25}));
    EXPECT_EQ(page.h.view().toast, std::optional<std::string>("Macro is full (max 8 steps)"));
    ASSERT_TRUE(page.h.view().toast_until);
    // The refusal toast stays for 7 seconds, measured from the view's clock.
    EXPECT_EQ(*page.h.view().toast_until - page.h.view().now(), std::chrono::seconds(7));
    page.h.render();
    EXPECT_TRUE(page.h.has_text("Keyboard / Media / Macro: Macro (8 steps)"));
    EXPECT_TRUE(page.h.has_text("A (25ms) → B (25ms) → C (25ms) → D (25ms) → E (25ms) → F (25ms) → G (25ms) → H (25ms)"));
}

// ---- the action row by action kind ----

struct RowCase {
    ButtonAction action;
    std::vector<std::string> present;
    std::string current;
};

TEST(MotionPageEditor, ActionRowFollowsTheActionKind) {
    // Only len is set, so the three steps hold whatever a default Macro holds. The row only needs
    // the count.
    ButtonAction::Macro three;
    three.len = 3;
    const std::vector<RowCase> cases = {
        {ButtonAction{}, {"mr-act-rec"}, "Keyboard / Media / Macro: None"},
        {ButtonAction::Media{config::MediaKey::VolumeMute}, {"mr-act-rec", "mr-act-clear"}, "Keyboard / Media / Macro: Mute"},
        {ButtonAction{three}, {"mr-act-rec", "mr-act-clear", "mr-macro-pop"}, "Keyboard / Media / Macro: Macro (3 steps)"},
        {ButtonAction::Key{0x0C, 0, true}, {"mr-act-rec", "mr-act-hold", "mr-act-test", "mr-act-clear"},
         "Keyboard / Media / Macro: VK 0x0C (Hold)"},
    };
    // Every chip is checked in both directions: present when listed and absent otherwise.
    const std::vector<std::string> all = {"mr-act-rec", "mr-act-hold", "mr-act-test", "mr-act-clear", "mr-macro-pop"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        Page page;
        page.profile().action_map.cross = c.action;
        page.h.view().remap_selected_button = 1;
        page.h.entity().notify();
        page.h.render();
        for (const auto& id : all) {
            const bool wanted = std::find(c.present.begin(), c.present.end(), id) != c.present.end();
            EXPECT_EQ(page.present(id), wanted) << id;
        }
        EXPECT_TRUE(page.h.has_text(c.current));
    }
}

TEST(MotionPageEditor, UndoStepKeepsTheFreedSlot) {
    Page page;
    ButtonAction::Macro m;
    m.steps[0] = {0x41, 0, 10};
    m.steps[1] = {0x42, 0, 20};
    m.steps[2] = {0x43, 0, 30};
    m.len = 3;
    page.profile().action_map.cross = ButtonAction{m};
    page.h.view().remap_selected_button = 1;
    page.h.entity().notify();
    // Popping only lowers len, so equality with `two` shows steps[2] still holds C.
    ASSERT_TRUE(page.h.click("mr-macro-pop"));
    ButtonAction::Macro two = m;
    two.len = 2;
    EXPECT_EQ(page.profile().action_map.cross, ButtonAction{two});
    page.h.render();
    EXPECT_TRUE(page.h.has_text("A (10ms) → B (20ms)"));
    ASSERT_TRUE(page.h.click("mr-macro-pop"));
    ASSERT_TRUE(page.h.click("mr-macro-pop"));
    // Popping the last step leaves no action at all, not an empty macro, and the pop chip
    // disappears.
    EXPECT_EQ(page.profile().action_map.cross, ButtonAction{});
    page.h.render();
    EXPECT_FALSE(page.present("mr-macro-pop"));
    EXPECT_TRUE(page.h.has_text("No macro steps — click + Record step to chain keys"));
}

// A listener drawn for one profile that runs after another became active writes into the active
// profile's own entry, never the drawn profile's values.
TEST(MotionPageEditor, ListenersReadTheActiveProfileWhenTheyRun) {
    // profiles[1] is B only if a default-constructed config holds exactly one profile.
    config::AppConfig config;
    config.profiles.push_back({"B", std::nullopt, {}});
    ButtonAction::Macro a_macro;
    a_macro.steps[0] = {0x41, 0, 10};
    a_macro.steps[1] = {0x42, 0, 20};
    a_macro.steps[2] = {0x43, 0, 30};
    a_macro.len = 3;
    config.profiles[0].settings.action_map.cross = ButtonAction{a_macro};
    ButtonAction::Macro b_macro;
    b_macro.steps[0] = {0x5A, 2, 99};
    b_macro.len = 1;
    config.profiles[1].settings.action_map.cross = ButtonAction{b_macro};
    config.profiles[0].settings.action_map.circle = ButtonAction::Key{0x41, 0, false};
    // Profile A's circle has hold off and B's has hold on, so a toggle applied to the wrong
    // profile shows in the result.
    config.profiles[1].settings.action_map.circle = ButtonAction::Key{0x5A, 2, true};

    for (const std::string id : {"mr-macro-pop", "mr-act-hold"}) {
        SCOPED_TRACE(id);
        Page page(config);
        // The pop chip needs Cross (1), which has the macros. The hold chip needs Circle (2),
        // which has the Key actions.
        page.h.view().remap_selected_button = id == "mr-macro-pop" ? 1 : 2;
        page.h.entity().notify();
        page.h.render();
        const auto at = page.h.bounds(id);
        ASSERT_TRUE(at);
        // Another profile becomes active between the frame and the click; the frame is not redrawn.
        page.h.view().config.active_profile = "B";
        const auto drawn = page.h.all_texts();
        // Confirms the frame still shows A's values: the three-step macro or key A.
        ASSERT_NE(std::find(drawn.begin(), drawn.end(), id == "mr-macro-pop" ? "Macro (3 steps)" : "A"), drawn.end());
        const gui::Point c{at->x + at->width / 2, at->y + at->height / 2};
        // Press and release at the old frame's coordinates, so the listener drawn for A is the one
        // that runs.
        page.h.move_to(c, false);
        page.h.press(c);
        page.h.release(c);
        const auto& a = page.h.view().config.profiles[0].settings.action_map;
        const auto& b = page.h.view().config.profiles[1].settings.action_map;
        EXPECT_EQ(a, config.profiles[0].settings.action_map);
        if (id == "mr-macro-pop") {
            // B's one-step macro lost its step, leaving no action, while A's three steps are
            // unchanged.
            EXPECT_EQ(b.cross, ButtonAction{});
        } else {
            EXPECT_EQ(b.circle, (ButtonAction{ButtonAction::Key{0x5A, 2, false}}));
        }
    }
}

// ---- looks and dimming ----

TEST(MotionPageLooks, DefaultsDimExactlyTheFiveGroupsAndTheirChipsStillWork) {
    Page page;
    // With default settings these chips belong to features that are off and are drawn at 0.45.
    const std::vector<std::string> dimmed = {"mr-tps-0.5x", "mr-tps-2.0x", "mr-gs-1.0x", "mr-fs-ppt-8000", "mr-fs-dec",
                                             "mr-fs-inc",   "mr-fs-ms-80", "mr-fs-th-80%"};
    for (const auto& id : dimmed) EXPECT_FLOAT_EQ(page.opacity(id), 0.45f) << id;
    const std::vector<std::string> full = {"mr-tp-sw",  "mr-tp-scroll", "mr-go-Mouse", "mr-gm-Off", "mr-gy-yaw",
                                           "mr-fs-sw",  "mr-turbo-sw",  "mr-tb-Cross", "mr-tbr-5",  "mr-src-Cross",
                                           "mr-win-mic-sw", "mr-map-reset-all", "stage-out"};
    // Switches, source cells, reset and the stage stay at full opacity even with their features
    // off.
    for (const auto& id : full) EXPECT_FLOAT_EQ(page.opacity(id), 1.0f) << id;
    // No chip of a dimmed group is selected although the stored values match.
    for (const auto& id : {"mr-tps-1.0x", "mr-gs-1.0x", "mr-fs-ppt-8000", "mr-fs-ms-80", "mr-fs-th-80%"})
        EXPECT_FALSE(page.selected(id)) << id;
    EXPECT_TRUE(page.selected("mr-tp-scroll"));
    EXPECT_FALSE(page.selected("mr-tp-tap"));
    EXPECT_TRUE(page.selected("mr-tb-Cross"));
    // Turbo is off by default, so no rate chip is selected, although the Cross target chip is.
    for (const auto& id : {"mr-tbr-5", "mr-tbr-10", "mr-tbr-15", "mr-tbr-20"}) EXPECT_FALSE(page.selected(id)) << id;
    // 0x828B99 is the dimmed label colour. 0xA8B0BC is used once the feature is on.
    EXPECT_EQ(page.text_colour("Touchpad sensitivity"), 0x828B99u);
    EXPECT_EQ(page.text_colour("Gyro sensitivity"), 0x828B99u);
    EXPECT_EQ(page.text_colour("360° counts: 8000 px"), 0x828B99u);
    EXPECT_TRUE(page.h.has_text("1.0°/s"));
    EXPECT_TRUE(page.h.has_text("Gyro  P +0.0 · Y +0.0 · R +0.0 °/s"));
    EXPECT_TRUE(page.h.has_text("Accel X +0.00 · Y +0.00 · Z +0.00 g"));
    EXPECT_FALSE(page.h.has_text("Gyro aim is Off — Flick Stick only turns horizontally; enable Gyro (Always On) for vertical aiming"));

    // Each dimmed group's chip switches its feature on; the page then draws it at full opacity.
    ASSERT_TRUE(page.h.click("mr-fs-ppt-8000"));
    page.h.render();
    EXPECT_TRUE(page.profile().flick_stick_enabled);
    EXPECT_FLOAT_EQ(page.opacity("mr-fs-ppt-8000"), 1.0f);
    for (const auto& id : {"mr-fs-ppt-8000", "mr-fs-ms-80", "mr-fs-th-80%"}) EXPECT_TRUE(page.selected(id)) << id;
    EXPECT_TRUE(page.h.has_text("Gyro aim is Off — Flick Stick only turns horizontally; enable Gyro (Always On) for vertical aiming"));
    EXPECT_EQ(page.text_colour("360° counts: 8000 px"), 0xA8B0BCu);
    // The gyro chip switches activation to Hold L2, which removes the warning. The touchpad chip
    // turns the pointer on.
    ASSERT_TRUE(page.h.click("mr-gs-1.0x"));
    ASSERT_TRUE(page.h.click("mr-tps-1.0x"));
    page.h.render();
    EXPECT_FLOAT_EQ(page.opacity("mr-gs-1.0x"), 1.0f);
    EXPECT_FLOAT_EQ(page.opacity("mr-tps-1.0x"), 1.0f);
    EXPECT_TRUE(page.selected("mr-gs-1.0x"));
    EXPECT_TRUE(page.selected("mr-gm-Hold L2"));
    EXPECT_EQ(page.text_colour("Touchpad sensitivity"), 0xA8B0BCu);
    EXPECT_FALSE(page.h.has_text("Gyro aim is Off — Flick Stick only turns horizontally; enable Gyro (Always On) for vertical aiming"));
}

TEST(MotionPageLooks, NoProfilesShowDefaultsAndTheFirstClickCreatesDefault) {
    config::AppConfig config;
    config.profiles.clear();
    // The active name matches no profile and the list is empty, so the page draws defaults without
    // creating a profile.
    config.active_profile = "Gone";
    Page page(config);
    EXPECT_TRUE(page.h.has_text("1:1 default"));
    EXPECT_TRUE(page.h.view().config.profiles.empty());
    // The first edit creates a single profile named Default that holds the change.
    ASSERT_TRUE(page.h.click("mr-turbo-sw"));
    ASSERT_EQ(page.h.view().config.profiles.size(), 1u);
    EXPECT_EQ(page.h.view().config.profiles[0].name, "Default");
    EXPECT_TRUE(page.h.view().config.profiles[0].settings.turbo.enabled);
}

TEST(MotionPageLooks, TurboHintOnlyWithoutEmulation) {
    Page page;
    const std::string hint = "Enable Xbox 360, DualShock 4, or DualSense emulation for games to receive Turbo pulses";
    // The hint needs turbo on and emulation None. It stays hidden before turbo is switched on and
    // again under DualSense emulation.
    page.profile().emulation = config::EmulationMode::None;
    page.h.entity().notify();
    page.h.render();
    EXPECT_FALSE(page.h.has_text(hint));
    ASSERT_TRUE(page.h.click("mr-turbo-sw"));
    page.h.render();
    EXPECT_TRUE(page.h.has_text(hint));
    page.profile().emulation = config::EmulationMode::DualSense;
    page.h.entity().notify();
    page.h.render();
    EXPECT_FALSE(page.h.has_text(hint));
}

// ---- a real save read back by Python ----

TEST(MotionPageSave, SwapSavedForRealReadsBackExchanged) {
    Page page;
    ASSERT_TRUE(page.h.click("mr-src-Cross"));
    // Mapping Cross to Circle makes the swap chip offer the exchange. Swapping then also maps
    // Circle to Cross, which gives two customized buttons.
    ASSERT_TRUE(page.h.click("mr-dst-Circle"));
    page.h.render();
    EXPECT_EQ(page.h.texts("mr-dst-swap"), std::vector<std::string>{"Swap with Circle"});
    ASSERT_TRUE(page.h.click("mr-dst-swap"));
    page.h.render();
    EXPECT_TRUE(page.h.has_text("2 customized"));

    const auto dir = std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "swap-save";
    std::filesystem::create_directories(dir);
    const auto file = dir / "profiles.toml";
    ASSERT_TRUE(config::save_to(file, page.h.view().config));
    // Reads the written TOML with Python's tomllib, so the file is checked by a parser independent
    // of the store. Square is printed to show it is untouched.
    const std::string script =
        "import sys, tomllib\n"
        "d = tomllib.load(open(sys.argv[1], 'rb'))\n"
        "m = d['profiles'][0]['settings']['button_map']\n"
        "print(m['cross'], m['circle'], m['square'])\n";
    const auto script_file = dir / "read.py";
    std::ofstream(script_file) << script;
    const std::string command = "python3 '" + script_file.string() + "' '" + file.string() + "'";
    // popen and pclose are POSIX. A non-zero exit status covers a missing python3, a missing
    // tomllib and a parse error.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    // fgets reads one line of at most 127 characters, which includes the newline that print adds.
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(line), "Circle Cross Square\n");
}

// ---- the Test button on a private X server ----

// Runs only on a private X server (CTest starts it with xvfb-run): the bound key goes out as one
// batch through the system's injector and reaches an X client with the focus.
TEST(MotionTestKeyOnXvfb, BatchArrivesInOrder) {
    const char* flag = std::getenv("TINDRALE_TEST_XVFB");
    // Skipped unless the variable is exactly "1". Any other value, or no value, means there is no
    // private X server.
    if (flag == nullptr || std::string_view(flag) != "1") GTEST_SKIP() << "needs a private X server";
    auto client = test::XKeyClient::open();
    ASSERT_NE(client, nullptr);
    Page page;
    page.profile().action_map.cross = ButtonAction::Key{0x4D, 3, true};  // the hold flag does not matter
    page.h.view().remap_selected_button = 1;
    page.h.entity().notify();
    ASSERT_TRUE(page.h.click("mr-act-test"));
    // Ctrl+Shift+M as one batch: modifiers down first, then the key, then releases in reverse
    // order. Six events are awaited for up to 5 seconds.
    EXPECT_EQ(client->keys(6, std::chrono::seconds(5)),
              (std::vector<std::string>{"down Control_L", "down Shift_L", "down m", "up m", "up Shift_L", "up Control_L"}));
    // Testing a key sends input and changes no config, so nothing is saved.
    EXPECT_EQ(page.saves(), 0u);
}

// A capture reads the keyboard whichever program has the focus: here a plain X client of no
// process of ours holds it while a key goes down.
TEST(MotionTestKeyOnXvfb, CaptureReadsAKeyHeldWhileAnotherWindowHasTheFocus) {
    const char* flag = std::getenv("TINDRALE_TEST_XVFB");
    if (flag == nullptr || std::string_view(flag) != "1") GTEST_SKIP() << "needs a private X server";
    auto client = test::XKeyClient::open();
    ASSERT_NE(client, nullptr);
    auto keyboard = platform::open_key_state_source();
    platform::InputInjector& injector = platform::system_input_injector();
    // 0x4B is K. The second field is false for this press and true for the release below.
    const platform::InputEvent down[] = {platform::KeyEvent{0x4B, false, false}};
    ASSERT_EQ(injector.send(down), 1u);
    ASSERT_EQ(client->keys(1, std::chrono::seconds(5)), std::vector<std::string>{"down k"});
    // The snapshot is taken while K is down. The release is sent before the check, so a failing
    // expectation does not leave the key held on the server.
    const bool held = keyboard->read().held[0x4B];
    const platform::InputEvent up[] = {platform::KeyEvent{0x4B, true, false}};
    injector.send(up);
    EXPECT_TRUE(held);
}

// ---- PNGs ----

// The page's own element out of the window's frame, so the frame around it does not matter.
void expect_page_matches_golden(Page& page, const std::string& name) {
    // Renders a frame, then crops to mr-page's bounds, so the window chrome does not affect the
    // comparison.
    const gui::Image frame = page.h.render();
    const auto r = page.h.bounds("mr-page");
    ASSERT_TRUE(r);
    const gui::Image actual = tindrale::test::crop_image(frame, *r);
    const auto out = std::filesystem::path(TINDRALE_RENDER_OUT_DIR);
    std::filesystem::create_directories(out);
    // The actual PNG is written before the comparison, so it is available to inspect when the
    // golden check fails.
    ASSERT_TRUE(gui::backends::write_png(actual, out / (name + ".png")));
    tindrale::test::expect_matches_golden(actual, std::filesystem::path(TINDRALE_GOLDEN_DIR) / (name + ".png"), out);
}

TEST(MotionPagePng, DefaultsMatchTheGolden) {
    Page page;
    // Shrinks the fixture's 2000 px height to 1500 for this golden.
    page.h.resize({1560, 1500});
    expect_page_matches_golden(page, "motion-defaults");
}

TEST(MotionPagePng, CustomisedProfileMatchesTheGolden) {
    Page page;
    ControllerProfile& p = page.profile();
    p.button_map.cross = PadButton::Circle;
    p.button_map.circle = PadButton::Cross;
    p.button_map.l3 = PadButton::None;
    ButtonAction::Macro m;
    m.steps[0] = {0x43, 1, 50};
    m.steps[1] = {0x56, 1, 100};
    m.len = 2;
    p.action_map.cross = ButtonAction{m};
    p.action_map.options = ButtonAction::Key{0x4D, 3, true};
    p.action_map.dpad_up = ButtonAction::Media{config::MediaKey::PlayPause};
    p.mic_button_controls_windows_mic = true;
    // Turbo is on for R2 at 15 Hz. Together with emulation None this shows the turbo hint in the
    // image.
    p.turbo = {true, PadButton::R2, 15};
    p.emulation = config::EmulationMode::None;
    p.touchpad_mouse = true;
    p.gyro_mode = config::GyroActivation::HoldL2;
    p.gyro_sensitivity = 1.5f;
    p.gyro_deadzone = 4.0f;
    p.flick_stick_enabled = true;
    p.gyro_output = config::GyroOutput::RightStick;
    page.h.view().remap_selected_button = 1;
    page.h.view().macro_step_delay_ms = 100;
    // Live readings give the sensor line non-zero values in the image.
    engine::ControllerSnapshot pad;
    pad.gyro_pitch = -12.34f;
    pad.gyro_yaw = 3.5f;
    pad.accel_y = -1.02f;
    page.h.add_controller(pad);
    // A taller window than the defaults golden uses, for the open Cross editor and the extra rows
    // these settings show.
    page.h.resize({1560, 1700});
    expect_page_matches_golden(page, "motion-customised");
}

}  // namespace
}  // namespace tindrale::ui
