/*
 * Checks the shared widgets by rendering them in a headless harness and reading back laid-out
 * bounds, styled text and painted pixels. Controls are found by id; the surface and border helpers
 * each sample one frame pixel, which is compared with the expected colour within a distance of 1.
 * Hover is simulated by moving the pointer to a control's centre, and leave moves it out again so
 * each case starts unhovered. Rows, meters, cards and status lines are reached through child index
 * paths given to child_at. Tooltips are checked by building the view an element holds and
 * rendering it directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/tooltip.h"
#include "widget_harness.h"

namespace tindrale::ui::widgets {
namespace {

using test::centre;
using test::child_at;
using test::Harness;
using test::pixel;
using test::rgb;

// Colour of a control's surface just inside its left edge, halfway down (on a switch, between the
// knob and the mark).
test::Pixel surface(Harness& h, const char* id) {
    // A width of 44 identifies a switch here; other controls are sampled 3 px in, just past their
    // 1 px border.
    const gui::Rect b = h.bounds(id);
    const float dx = b.width == 44 ? 22 : 3;
    return pixel(h.frame(), static_cast<int>(b.x + dx), static_cast<int>(b.y + b.height / 2));
}
// Samples the middle of the top edge, which is the first row of the border.
test::Pixel border(Harness& h, const char* id) {
    const gui::Rect b = h.bounds(id);
    return pixel(h.frame(), static_cast<int>(b.x + b.width / 2), static_cast<int>(b.y));
}

TEST(Controls, StatesAndHoverLooks) {
    Harness h;
    h.show([] {
        return gui::div()
            .flex_row()
            .flex_wrap()
            .gap(gui::px(10))
            .p(gui::px(10))
            .child(chip("chip-on", "On", true))
            .child(chip("chip-off", "Off", false))
            .child(segment_button("seg-on", "On", true))
            .child(segment_button("seg-off", "Off", false))
            .child(button("btn", "Copy TOML"))
            .child(danger_button("danger", "Reset"))
            .child(toggle_switch("sw-on", true))
            .child(toggle_switch("sw-off", false))
            .child(rail_item("rail-on", gamepad_badge(20, 0xF0F2F5), "Controller", true))
            .child(rail_item("rail-off", gamepad_badge(20, 0x828B99), "Profiles", false))
            .child(gui::div().w(gui::px(240)).child(nav_item("nav-on", icon_box(16, paint_icon_target, {1.6f, 0xF0F2F5}), "Sticks", true)))
            .child(gui::div().w(gui::px(240)).child(nav_item("nav-off", icon_box(16, paint_icon_pulse, {1.6f, 0x828B99}), "Triggers", false)));
    });
    // Lays out once so bounds exist before the first leave and sampling.
    h.frame();
    struct Case {
        const char* id;
        std::uint32_t normal, normal_border, hover, hover_border;
        bool selected;  // the state the element is marked with for readers of the tree
    };
    // Selected items keep their colours under the pointer: every row marked true has equal normal
    // and hover values, except the on switch, whose colours change.
    const Case cases[] = {
        {"chip-on", 0x333740, 0x3E434E, 0x333740, 0x3E434E, true},
        {"chip-off", 0x15171A, 0x2B2E36, 0x2A2D33, 0x3E434E, false},
        {"seg-on", 0x2A2D33, 0x3E434E, 0x2A2D33, 0x3E434E, true},
        {"seg-off", 0x15171A, 0x15171A, 0x222428, 0x15171A, false},
        {"btn", 0x2A2D33, 0x2B2E36, 0x333740, 0x3E434E, false},
        {"danger", 0x251A1C, 0x4E2C30, 0x332124, 0xE56B6F, false},
        {"sw-on", 0x2667D4, 0x2667D4, 0x3274E2, 0x3274E2, true},
        {"sw-off", 0x2A2D33, 0x3E434E, 0x333740, 0x3E434E, false},
        {"rail-on", 0x2A2D33, 0x3E434E, 0x2A2D33, 0x3E434E, true},
        {"rail-off", 0x101214, 0x101214, 0x222428, 0x222428, false},
        {"nav-on", 0x2A2D33, 0x3E434E, 0x2A2D33, 0x3E434E, true},
        {"nav-off", 0x1C1F23, 0x1C1F23, 0x222428, 0x222428, false},
    };
    for (const Case& c : cases) {
        // Each case starts with the pointer outside, so the previous control's hover look is gone.
        h.leave();
        const gui::Element* e = gui::find_element(h.root(), c.id);
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_EQ(e->is_selected(), c.selected) << c.id;
        EXPECT_LE(test::distance(surface(h, c.id), rgb(c.normal)), 1) << c.id;
        EXPECT_LE(test::distance(border(h, c.id), rgb(c.normal_border)), 1) << c.id;
        h.move_to(centre(h.bounds(c.id)));
        // Every control here, selected or not, shows the pointing-hand cursor.
        EXPECT_EQ(h.headless_->cursor(), gui::Cursor::PointingHand) << c.id;
        EXPECT_LE(test::distance(surface(h, c.id), rgb(c.hover)), 1) << c.id;
        EXPECT_LE(test::distance(border(h, c.id), rgb(c.hover_border)), 1) << c.id;
    }
}

TEST(Controls, LabelColoursAndWeightsByState) {
    Harness h;
    h.show([] {
        return gui::div().flex_row().gap(gui::px(8)).child(chip("a", "Pad 1", true)).child(chip("b", std::string("Pad ") + "2", false))
            .child(danger_button("d", "Quit"));
    });
    h.frame();
    const gui::Element& row = h.root().child_elements()[0];
    // Child {i, 0} of the row is the label inside the i-th control.
    const auto text_of = [&](int i) { return child_at(row, {i, 0}).node().layout.text; };
    // The selected chip's label has weight 500 and the unselected one 400 at 13 px; the danger
    // button's label uses the colour of its hover border.
    EXPECT_EQ(text_of(0).color, gui::Rgba::hex(0xF0F2F5));
    EXPECT_EQ(text_of(0).font.weight, 500);
    EXPECT_EQ(text_of(1).color, gui::Rgba::hex(0xA8B0BC));
    EXPECT_EQ(text_of(1).font.weight, 400);
    EXPECT_FLOAT_EQ(text_of(1).font.size, 13);
    EXPECT_EQ(text_of(2).color, gui::Rgba::hex(0xE56B6F));
    EXPECT_EQ(text_of(2).font.weight, 500);
    // A formatted and a static label give the same box for the same text.
    EXPECT_FLOAT_EQ(h.bounds("a").height, 32);
    EXPECT_FLOAT_EQ(h.bounds("b").height, 32);
}

TEST(Controls, SwitchKnobKeepsTwoPixelsFromTheInnerEdges) {
    Harness h;
    h.show([] { return gui::div().flex_row().gap(gui::px(20)).p(gui::px(10)).child(toggle_switch("on", true)).child(toggle_switch("off", false)); });
    h.frame();
    struct Case {
        const char* id;
        float knob_left, mark_left, mark_top, mark_size;
    };
    // Offsets from the track's outer edge: 1 px border, then the 2 px margin.
    for (const Case& c : {Case{"on", 23, 7, 6, 12}, Case{"off", 3, 44 - 1 - 6 - 11, 6.5f, 11}}) {
        const gui::Rect track = h.bounds(c.id);
        EXPECT_FLOAT_EQ(track.width, 44);
        EXPECT_FLOAT_EQ(track.height, 24);
        const gui::Element& t = *gui::find_element(h.root(), c.id);
        // The mark is the first child's first child, and the knob is the second child.
        const gui::Rect mark = child_at(t, {0, 0}).bounds();
        const gui::Rect knob = child_at(t, {1}).bounds();
        EXPECT_FLOAT_EQ(knob.x - track.x, c.knob_left) << c.id;
        // Vertically, the knob starts 1 + 2 = 3 px from the top and ends at 24 − 3 = 21, since 3 +
        // 18 = 21.
        EXPECT_FLOAT_EQ(knob.y - track.y, 3) << c.id;
        EXPECT_FLOAT_EQ(knob.width, 18) << c.id;
        EXPECT_FLOAT_EQ(knob.height, 18) << c.id;
        // The inner area is 42 × 22: 2 px on the knob's sides.
        const float inner_left = track.x + 1, inner_right = track.right() - 1;
        // The on knob rests 2 px from the inner right edge and the off knob 2 px from the inner
        // left, so either side may match.
        EXPECT_TRUE(knob.x - inner_left == 2 || inner_right - knob.right() == 2) << c.id;
        EXPECT_FLOAT_EQ(knob.bottom(), track.bottom() - 3) << c.id;
        EXPECT_FLOAT_EQ(mark.x - track.x, c.mark_left) << c.id;
        EXPECT_FLOAT_EQ(mark.y - track.y, c.mark_top) << c.id;
        EXPECT_FLOAT_EQ(mark.width, c.mark_size) << c.id;
    }
}

TEST(Controls, ChipsAndButtonsKeepTheirWidthInACrowdedRow) {
    Harness h;
    h.show([] {
        return gui::div()
            .id("row")
            .flex_row()
            .w(gui::px(120))
            .child(chip("long", "A rather long chip label", false))
            .child(button("btn", "Another long button"))
            .child(gui::div().flex_1().h(gui::px(10)));
    });
    h.frame();
    const gui::Rect chip_box = h.bounds("long");
    const gui::Rect text = child_at(*gui::find_element(h.root(), "long"), {0}).bounds();
    EXPECT_FLOAT_EQ(chip_box.height, 32);
    EXPECT_GT(chip_box.width, 120);                                // wider than the row: not squeezed
    EXPECT_NEAR(chip_box.width, text.width + 2 * 12 + 2, 0.01);    // label + padding + border
    EXPECT_LT(text.height, 20);                                    // one line
    // The button starts exactly where the chip ends: the row has no gap, and the flex_1 spacer
    // takes no width from them.
    EXPECT_FLOAT_EQ(h.bounds("btn").x, chip_box.right());
}

// The fill is painted, not laid out: read how much of the track's middle row shows the fill
// colour, each column counting by how far its blue lies between the track's and the fill's.
TEST(Rows, MeterFillFollowsTheValue) {
    constexpr std::uint32_t kFill = 0x5898FA;
    for (int value : {0, 1, 128, 254, 255}) {
        Harness h;
        h.show([value] {
            return gui::div().w(gui::px(400)).child(level_meter("L2 pull", 56, static_cast<std::uint8_t>(value), kFill));
        });
        const gui::Image image = h.frame();
        const gui::Element& meter = child_at(h.root(), {0, 0});
        const gui::Rect label = child_at(meter, {0}).bounds();
        const gui::Rect track = child_at(meter, {1}).bounds();
        const gui::Rect number = child_at(meter, {2}).bounds();
        EXPECT_FLOAT_EQ(label.width, 56) << value;
        EXPECT_FLOAT_EQ(number.width, 36) << value;
        EXPECT_FLOAT_EQ(track.height, 8) << value;
        // The track gets what remains of 400 after the 56 px label, the 36 px number and two 12 px
        // gaps, which is 284.
        EXPECT_FLOAT_EQ(track.width, 400 - 56 - 36 - 2 * 12) << value;
        EXPECT_EQ(child_at(meter, {2, 0}).run_text(), std::to_string(value));

        const float inner_width = track.width - 2;  // inside the 1 px border
        const int y = static_cast<int>(track.y + track.height / 2);
        // Only the blue channel is read: each column adds (blue − track blue) / (fill blue − track
        // blue), so a fully filled column counts 1 and an antialiased edge column counts a
        // fraction.
        const int empty_blue = rgb(colour::kInset)[2], full_blue = rgb(kFill)[2];
        float filled = 0;
        for (int x = static_cast<int>(track.x) + 1; x < static_cast<int>(track.right()) - 1; ++x) {
            filled += static_cast<float>(pixel(image, x, y)[2] - empty_blue) / static_cast<float>(full_blue - empty_blue);
        }
        // For 128 the inner width is 282, so the expected fill is 282 × 128 / 255 ≈ 141.6 columns;
        // 0 and 255 check the empty and the full track.
        EXPECT_NEAR(filled, inner_width * static_cast<float>(value) / 255, 0.25f) << value;
    }
}

TEST(Rows, MeterLabelWiderThanItsMinimumPushesTheTrack) {
    Harness h;
    h.show([] {
        // The first label needs more than its 56 px minimum, so the label grows and the track
        // follows 12 px after it, while the number keeps 36 px.
        return gui::div()
            .w(gui::px(400))
            .child(level_meter("Microphone input level, long", 56, 10, 0x4CC38A))
            .child(level_meter("Bad width", NAN, 10, 0x4CC38A));
    });
    h.frame();
    const gui::Element& meter = child_at(h.root(), {0, 0});
    const gui::Rect label = child_at(meter, {0}).bounds();
    EXPECT_GT(label.width, 56);
    EXPECT_FLOAT_EQ(child_at(meter, {1}).bounds().x, label.right() + 12);
    EXPECT_FLOAT_EQ(child_at(meter, {2}).bounds().width, 36);
    // A NaN label width lays out as no minimum.
    const gui::Rect bad = child_at(h.root(), {0, 1, 0}).bounds();
    // The NaN meter's label still gets a finite, positive width from its text.
    EXPECT_TRUE(std::isfinite(bad.width));
    EXPECT_GT(bad.width, 0);
}

TEST(Rows, TilesShareARowButNeverGoBelow180) {
    Harness h({900, 300});
    h.show([] {
        return gui::div()
            .flex_col()
            .gap(gui::px(10))
            .child(gui::div().id("wide").flex_row().w(gui::px(600)).gap(gui::px(8)).child(info_field_row("Firmware", "0x0110", true))
                       .child(info_field_row("Serial", "A1B2", false)).child(info_field_row("Model", "DualSense", false)))
            .child(gui::div().id("narrow").flex_row().w(gui::px(300)).child(info_field_row("Firmware", "0x0110", true))
                       .child(info_field_row("Serial", "A1B2", false)));
    });
    h.frame();
    const gui::Element& wide = *gui::find_element(h.root(), "wide");
    // 600 px less two 8 px gaps leaves 584, so each of the three tiles takes about 194.67 px.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(child_at(wide, {i}).bounds().width, (600 - 16) / 3.0f, 0.01) << i;
    const gui::Element& narrow = *gui::find_element(h.root(), "narrow");
    // Two tiles need 360 px in a 300 px row; they keep 180 px each and overflow rather than
    // shrink.
    for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(child_at(narrow, {i}).bounds().width, 180) << i;
    // The third argument picks the value's font, so the true tile and the false tile use different
    // families.
    EXPECT_EQ(child_at(wide, {0, 1}).node().layout.text.font.family, "JetBrains Mono");
    EXPECT_EQ(child_at(wide, {1, 1}).node().layout.text.font.family, "DM Sans");
}

TEST(Rows, CardHeadersKeepTheirHeightAndTheTrailingControlAtTheRight) {
    Harness h;
    h.show([] {
        return gui::div()
            .w(gui::px(400))
            .h(gui::px(200))
            .child(card_with_header("Adaptive triggers", override_title_row(false, toggle_switch("ovr", false)))
                       .child(gui::div().h(gui::px(500))))
            .child(section_card("About"));
    });
    h.frame();
    // The card is the root's first child, and its first child is the header row.
    const gui::Element& card = child_at(h.root(), {0, 0});
    const gui::Rect header = child_at(card, {0}).bounds();
    // The 500 px body overflows the 200 px card, yet the header keeps at least 24 px.
    EXPECT_GE(header.height, 24);
    EXPECT_FLOAT_EQ(header.y - card.bounds().y, 21);  // 1.25 rem padding + border
    const gui::Rect sw = h.bounds("ovr");
    // The switch sits 21 px from the card's right edge, the same inset as the header's top offset.
    EXPECT_FLOAT_EQ(sw.right(), card.bounds().right() - 21);
    // The hint sits before the switch while the override is off.
    const gui::Element& trailing = child_at(card, {0, 1});
    EXPECT_EQ(child_at(trailing, {0}).run_text(), "Passthrough");
    // The hint stays at least 12 px to the right of the title.
    EXPECT_GE(child_at(trailing, {0}).bounds().x - child_at(card, {0, 0}).bounds().right(), 12);
    const gui::Rect section_header = child_at(h.root(), {0, 1, 0}).bounds();
    // A section card with only a title gets a 24 px header.
    EXPECT_FLOAT_EQ(section_header.height, 24);
}

TEST(Rows, OverrideHintOnlyWhileOff) {
    // Off adds the hint as a second child beside the trailing control; on leaves the control
    // alone.
    EXPECT_EQ(override_title_row(true, toggle_switch("a", true)).child_elements().size(), 1u);
    EXPECT_EQ(override_title_row(false, toggle_switch("a", false)).child_elements().size(), 2u);
}

TEST(Rows, NotesAndStatusLines) {
    Harness h;
    h.show([] {
        return gui::div()
            .w(gui::px(400))
            .gap(gui::px(8))
            .child(note_box("Changes apply at once."))
            .child(status_line("Driver installed", true))
            .child(status_line("Driver missing", false))
            .child(setting_row("Work in background", "Keep running in the tray when the window closes, with a long description that wraps.",
                               toggle_switch("bg", true)));
    });
    h.frame();
    const gui::Element& col = h.root().child_elements()[0];
    // Child {i, 1} is the text of line i, and {i, 0} is its 16 px icon box.
    const auto text_colour = [&](int i) { return child_at(col, {i, 1}).node().layout.text.color; };
    EXPECT_EQ(text_colour(0), gui::Rgba::hex(0xA8B0BC));
    EXPECT_EQ(text_colour(1), gui::Rgba::hex(0xA8B0BC));
    // The failing status line's text uses a different colour from the note and the ok line.
    EXPECT_EQ(text_colour(2), gui::Rgba::hex(0x828B99));
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(child_at(col, {i, 0}).bounds().width, 16) << i;
    // The ok line's icon is the green check.
    test::RecordingPainter p;
    // Painting the ok icon into a recording painter gives one op, filled opaque with the check
    // colour.
    child_at(col, {1, 0, 0}).node().paint(child_at(col, {1, 0, 0}).bounds(), p);
    ASSERT_EQ(p.ops.size(), 1u);
    EXPECT_EQ(test::solid(p.ops[0].paint), (test::Solid{0x4CC38A, 255}));
    // The setting row's description wraps beside the switch.
    const gui::Rect sw = h.bounds("bg");
    // The setting row fills the 400 px column, so its switch ends at the right edge; a description
    // taller than 20 px has wrapped.
    EXPECT_FLOAT_EQ(sw.right(), 400);
    EXPECT_GT(child_at(col, {3, 0, 1}).bounds().height, 20);
}

TEST(Tooltip, ShowsTheLastTextOnOneLine) {
    Harness h;
    const std::string exe = "game.exe";
    // The outer with_tooltip is applied last, and its text replaces "first"; the text is joined at
    // build time from the captured exe.
    h.show([exe] {
        return gui::div().p(gui::px(40)).child(
            with_tooltip(with_tooltip(button("tip", "Link"), "first"), "Auto-switch when " + exe + " is focused, a long text"));
    });
    h.frame();
    h.move_to(centre(h.bounds("tip")));
    h.backend_.run_once(h.app_);  // nothing due yet
    // Show at once through the builder the element holds.
    const gui::Element* e = gui::find_element(h.root(), "tip");
    ASSERT_NE(e, nullptr);
    // Building the view directly skips the hover delay; the view must be a TextTooltip cell
    // holding the final text.
    gui::AnyView view = e->tooltip_view(h.app_);
    auto* cell = dynamic_cast<gui::ViewCell<TextTooltip>*>(view.get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->value.text(), "Auto-switch when game.exe is focused, a long text");
    // The box has 12 px padding, no wrapping and one shadow with blur 12 dropped 4 px; the outer
    // tree's 8 px padding leaves a margin around the box.
    gui::Element tree = view->render(*h.window_);
    const gui::Element& box = child_at(tree, {0});
    EXPECT_FLOAT_EQ(box.node().style.padding.left.value, 12);
    EXPECT_EQ(box.node().style.text.family, std::optional<std::string>("DM Sans"));
    EXPECT_EQ(box.node().style.text.wrap, std::optional<bool>(false));
    ASSERT_EQ(box.node().style.shadows.size(), 1u);
    EXPECT_FLOAT_EQ(box.node().style.shadows[0].blur, 12);
    EXPECT_FLOAT_EQ(box.node().style.shadows[0].offset.y, 4);
    EXPECT_FLOAT_EQ(tree.node().style.padding.left.value, 8);
    EXPECT_FLOAT_EQ(tree.node().style.padding.top.value, 8);
    // Each showing builds a new view.
    EXPECT_NE(e->tooltip_view(h.app_).get(), view.get());
}

// A tooltip holds one line of at most kTooltipMostCharacters characters; a longer text is cut
// with "…", and the box takes its widest width only when the text needs it.
TEST(Tooltip, TextIsOneBoundedLine) {
    Harness h;
    // The line break becomes a space. Twice the limit is cut to the limit minus one plus the
    // ellipsis, so the held text is exactly the limit long when the ellipsis counts as one
    // character. Only that case fixes the box width.
    const struct {
        std::string text;
        std::string held;
        bool widest;
    } cases[] = {
        {"Delete profile", "Delete profile", false},
        {"two\nlines", "two lines", false},
        {std::string(2 * kTooltipMostCharacters, 'W'), std::string(kTooltipMostCharacters - 1, 'W') + "\u2026", true},
    };
    for (const auto& c : cases) {
        gui::Element element = with_tooltip(button("tip", "x"), c.text);
        gui::AnyView view = element.tooltip_view(h.app_);
        auto* cell = dynamic_cast<gui::ViewCell<TextTooltip>*>(view.get());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->value.text(), c.held);
        gui::Element tree = view->render(*h.window_);
        const auto& width = child_at(tree, {0}).node().style.width;
        // An auto width means the box sized itself to its text; a set width must equal
        // kTooltipMaxWidth.
        EXPECT_EQ(!width.is_auto(), c.widest) << c.held;
        if (c.widest) {
            EXPECT_FLOAT_EQ(width.value, kTooltipMaxWidth);
        }
    }
}

}  // namespace
}  // namespace tindrale::ui::widgets
