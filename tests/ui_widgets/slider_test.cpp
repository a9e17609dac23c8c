/*
 * Exercises the slider widgets: tick placement and painting, clamping of drawn and pressed
 * fractions, and hsv_to_rgb against a reference table and non-finite inputs. The SliderRow fixture
 * renders SliderView in a 500 × 300 headless window and presses its slider row, hue strip and
 * stage toggle. It then checks the recorded track rectangles, the drag state and the commits.
 * Tests must render a frame before reading slider_bounds, since the slots are empty until then.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/widgets/colour.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/stage_toggle.h"
#include "widget_harness.h"

namespace tindrale::ui::widgets {
namespace {

using test::Harness;

TEST(SliderTicks, SpreadOverTheTrackAreaWithAMinimumSpan) {
    struct Case {
        gui::Rect area;
        // The expected x of ticks 0, 7 and 14 and the tick baseline for one area.
        float first, middle, last, bottom;
    };
    // Ticks run from area.x + 8 across a span of width − 16, raised to at least 10. Width 300 at x
    // 40 gives 48 to 48 + 284 = 332, with 190 halfway; widths 20 and 5 both give 8 to 18. The
    // bottom is y + height − 1, e.g. 100 + 28 − 1 = 127.
    const Case cases[] = {
        {{0, 0, 20, 28}, 8, 13, 18, 27},         // span raised to 10
        {{40, 100, 300, 28}, 48, 190, 332, 127},  // span 284
        {{0, 0, 5, 28}, 8, 13, 18, 27},
    };
    for (const Case& c : cases) {
        const SliderTicks t = slider_ticks(c.area);
        EXPECT_FLOAT_EQ(t.x[0], c.first);
        EXPECT_FLOAT_EQ(t.x[7], c.middle);
        EXPECT_FLOAT_EQ(t.x[14], c.last);
        EXPECT_FLOAT_EQ(t.bottom, c.bottom);
    }
    // The fifteen ticks are evenly spaced, so neighbours are span / 14 apart.
    EXPECT_FLOAT_EQ(slider_ticks({0, 0, 300, 28}).x[1], 8 + 284.0f / 14);
}

TEST(SliderTicks, PaintTwelveMinorsThenThreeMajors) {
    test::RecordingPainter p;
    paint_slider_ticks({0, 0, 300, 28}, p);
    // Minors and majors are each one stroked path: 12 minors at two commands each make 24, and
    // three majors make 6.
    ASSERT_EQ(p.ops.size(), 2u);
    EXPECT_EQ(test::solid(p.ops[0].paint), (test::Solid{0x3E434E, 144}));
    EXPECT_FLOAT_EQ(p.ops[0].width, 1.0f);
    EXPECT_EQ(p.ops[0].commands, 24u);
    // Minor ticks reach 3.5 px above the bottom of 27; majors reach 6 px above it, to 21.
    EXPECT_FLOAT_EQ(p.ops[0].bounds.y, 27 - 3.5f);
    EXPECT_EQ(test::solid(p.ops[1].paint), (test::Solid{0x828B99, 170}));
    EXPECT_FLOAT_EQ(p.ops[1].width, 1.2f);
    EXPECT_EQ(p.ops[1].commands, 6u);
    EXPECT_FLOAT_EQ(p.ops[1].bounds.y, 21);
}

TEST(Slider, FractionsAreLimitedForDrawingAndPressing) {
    // Drawing clamps the fraction to [0, 1], with NaN mapped to 0 and infinity to 1.
    EXPECT_EQ(slider_draw_fraction(-0.2f), 0.0f);
    EXPECT_EQ(slider_draw_fraction(1.5f), 1.0f);
    EXPECT_EQ(slider_draw_fraction(NAN), 0.0f);
    EXPECT_EQ(slider_draw_fraction(INFINITY), 1.0f);
    EXPECT_EQ(slider_draw_fraction(0.25f), 0.25f);
    const gui::Rect area{100, 0, 200, 28};
    // A press maps x to (x − area.x) / area.width, clamped to [0, 1]. Here 150 gives 50 / 200 =
    // 0.25, and points left or right of the area give 0 or 1.
    EXPECT_EQ(press_fraction(100, area), 0.0f);
    EXPECT_EQ(press_fraction(300, area), 1.0f);
    EXPECT_EQ(press_fraction(450, area), 1.0f);
    EXPECT_EQ(press_fraction(50, area), 0.0f);
    EXPECT_FLOAT_EQ(press_fraction(150, area), 0.25f);
    // The colour square's cell takes the canvas rectangle the same way.
    const PickerBoundsCell picker = make_picker_bounds();
    // record_picker_bounds returns a callback that stores the rectangle it is given in the shared
    // cell, read back through *picker.
    record_picker_bounds(picker)({4, 5, 6, 7});
    EXPECT_EQ(*picker, (gui::Rect{4, 5, 6, 7}));
}

// A view that hosts sliders and the stage toggle, recording the commits.
struct SliderView {
    // Holds per-slot track rectangles written while rendering and read by presses. In these tests
    // slot 0 is the deadzone row and slot 5 the hue strip.
    SliderBoundsTable slider_bounds = make_slider_bounds();
    // Holds the index of the slot being dragged, or kNoSlider. A press sets it together with the
    // drag origin and width below.
    std::uint8_t dragging_slider = kNoSlider;
    float slider_drag_origin_x = 0, slider_drag_width = 0;
    // A slider press clears this, as both press tests check.
    bool picker_dragging = false;
    bool show_raw_input = false;
    float fraction = 0.3f;
    float hue = 0;
    // Holds every commit in order as (kind, fraction), for the tests to inspect.
    std::vector<std::pair<SliderKind, float>> commits;
    void commit_slider(SliderKind kind, float x, gui::ViewContext<SliderView>& cx) {
        commits.emplace_back(kind, x);
        // Notifying makes the view render again after each commit.
        cx.notify();
    }
    // The 20 px padding puts the row's track area at x 20. The row is 400 wide and the hue strip
    // 300 wide, which the bounds tests rely on. The child order is row, hue, toggle, which is what
    // the child_at paths starting with 0 and 1 address.
    gui::Element render(gui::Window&, gui::ViewContext<SliderView>& cx) {
        return gui::div()
            .size_full()
            .p(gui::px(20))
            .gap(gui::px(20))
            .font_family("DM Sans")
            .child(gui::div().id("row").w(gui::px(400)).child(
                slider_row(*this, "Radial deadzone", "0.10", fraction, "0%", "35%", 0x5898FA, SliderKind::LeftDeadzone, cx)))
            .child(gui::div().id("hue").w(gui::px(300)).child(
                hue_strip(hue, slider_bounds).on_mouse_down(gui::MouseButton::Left, on_slider_mouse_down<SliderView>(SliderKind::Hue, cx))))
            .child(gui::div().id("toggle").child(stage_toggle(*this, cx)));
    }
};

class SliderRow : public ::testing::Test {
protected:
    void SetUp() override {
        // The row's labels use DM Sans, taken from the embedded fonts registered here.
        ASSERT_TRUE(app_.register_fonts(gui::backends::embedded_font_data()).ok());
        view_ = app_.new_view<SliderView>();
        gui::WindowOptions o;
        o.size = {500, 300};
        window_ = *app_.open_window(o, [v = view_](gui::Window&, gui::App&) { return v.any(); });
        // Only one window is opened, so the backend's first window is this one.
        headless_ = backend_.windows().front();
    }
    void press(gui::Point at) {
        // A press is a left-button down followed by an up at the same point.
        headless_->send_pointer({gui::PointerEvent::Kind::Down, at, gui::MouseButton::Left, true});
        headless_->send_pointer({gui::PointerEvent::Kind::Up, at, gui::MouseButton::Left, false});
    }
    gui::backends::HeadlessBackend backend_;
    gui::App app_{backend_};
    gui::View<SliderView> view_;
    std::shared_ptr<gui::Window> window_;
    gui::backends::HeadlessWindow* headless_ = nullptr;
};

TEST_F(SliderRow, PressBeforeLayoutStartsNothing) {
    // This is set beforehand to show that press_slider clears it even when it starts no drag.
    view_->picker_dragging = true;
    SliderView& v = view_.get();
    gui::MouseEvent e{{50, 50}};
    // No frame yet: the slot is empty.
    (void)view_.update([&](SliderView& sv, gui::ViewContext<SliderView>& cx) { press_slider(sv, SliderKind::LeftDeadzone, 50, cx); });
    EXPECT_FALSE(v.picker_dragging);
    EXPECT_EQ(v.dragging_slider, kNoSlider);
    EXPECT_TRUE(v.commits.empty());
    (void)e;
}

TEST_F(SliderRow, RecordsItsTrackAndPressesCommitTheFraction) {
    headless_->render();
    const gui::Rect track = (*view_->slider_bounds)[0];
    // The row is 400 wide: the track area is what the value pill (56) and the gap (12) leave.
    EXPECT_FLOAT_EQ(track.x, 20);
    EXPECT_FLOAT_EQ(track.width, 400 - 56 - 12);
    EXPECT_FLOAT_EQ(track.height, 28);
    view_->picker_dragging = true;
    // A press at the track's left edge commits 0 and starts a drag on slot 0 using the recorded
    // origin and width.
    press({track.x, track.y + 12});
    ASSERT_EQ(view_->commits.size(), 1u);
    EXPECT_EQ(view_->commits[0], (std::pair{SliderKind::LeftDeadzone, 0.0f}));
    EXPECT_FALSE(view_->picker_dragging);
    EXPECT_EQ(view_->dragging_slider, 0);
    EXPECT_FLOAT_EQ(view_->slider_drag_origin_x, track.x);
    EXPECT_FLOAT_EQ(view_->slider_drag_width, track.width);
    // A press three quarters of the way along commits 0.75.
    press({track.x + track.width * 0.75f, track.y + 12});
    EXPECT_FLOAT_EQ(view_->commits.back().second, 0.75f);

    // The hue strip records slot 5 over its whole width.
    const gui::Rect hue = (*view_->slider_bounds)[5];
    EXPECT_FLOAT_EQ(hue.width, 300);
    EXPECT_FLOAT_EQ(hue.height, 20);
    // Half a pixel short of the right edge of a 300 px strip is 299.5 / 300 ≈ 0.9983, within 0.002
    // of 1.
    press({hue.x + hue.width - 0.5f, hue.y + 10});
    EXPECT_EQ(view_->commits.back().first, SliderKind::Hue);
    EXPECT_NEAR(view_->commits.back().second, 1.0f, 0.002f);
}

// The fill and thumb of a drawn slider: fill width and thumb centre relative to the track area.
struct Drawn {
    float fill_right, thumb_centre_x, thumb_centre_y, track_top, track_bottom;
};

TEST_F(SliderRow, FillAndThumbFollowTheFraction) {
    struct Case {
        float fraction, f;
    };
    // Each case sets the value and re-renders, with the fraction expected after clamping: −0.2 and
    // NaN give 0, and 1.5 gives 1.
    for (const Case c : {Case{-0.2f, 0}, Case{0.5f, 0.5f}, Case{1.5f, 1}, Case{NAN, 0}}) {
        view_->fraction = c.fraction;
        view_.notify();
        headless_->render();
        // The row is child 0 of the root's first child. Within the track area, child 1 is the
        // track, its child 0 the fill, and child 2's child 0 the thumb.
        const gui::Element& row = test::child_at(*window_->root_element(), {0, 0});
        const gui::Element& area = test::child_at(row, {1, 0, 0});
        const gui::Rect a = area.bounds();
        const gui::Rect track = test::child_at(area, {1}).bounds();
        const gui::Rect fill = test::child_at(area, {1, 0}).bounds();
        const gui::Rect thumb = test::child_at(area, {2, 0}).bounds();
        // The track is 6 px tall, from 9 to 15 in the 28 px area, so it is centred on the thumb's
        // centre line at 12.
        EXPECT_FLOAT_EQ(track.y - a.y, 9) << c.fraction;
        EXPECT_FLOAT_EQ(track.bottom() - a.y, 15) << c.fraction;
        // The fill is a share of the track's inner width.
        EXPECT_NEAR(fill.right(), track.x + 1 + c.f * (track.width - 2), 0.01) << c.fraction;
        // The thumb is 16 px wide and its centre travels a.width − 16, so it stays inside the
        // area. Fraction 0.5 puts the centre at a.x + 8 + 0.5 × (a.width − 16).
        EXPECT_NEAR(thumb.x + 8, a.x + 8 + c.f * (a.width - 16), 0.01) << c.fraction;
        EXPECT_FLOAT_EQ(thumb.y + 8 - a.y, 12) << c.fraction;
    }
}

TEST_F(SliderRow, HueThumbWrapsAndTakesThePureHue) {
    struct Case {
        float hue, f;
        std::uint32_t colour;
    };
    // The hue wraps into [0, 360): 360 reads as 0 and −30 as 330, while NaN and infinity fall back
    // to 0. At 330 the expected colour is red 255, green 0, blue 128.
    for (const Case c : {Case{360, 0, 0xFF0000}, Case{-30, 330 / 360.0f, 0xFF0080}, Case{120, 1 / 3.0f, 0x00FF00},
                         Case{NAN, 0, 0xFF0000}, Case{INFINITY, 0, 0xFF0000}}) {
        view_->hue = c.hue;
        view_.notify();
        const gui::Image image = headless_->render();
        const gui::Element& strip = test::child_at(*window_->root_element(), {1, 0});
        const gui::Rect s = strip.bounds();
        const gui::Rect thumb = test::child_at(strip, {2, 0}).bounds();
        // The hue thumb is 14 px wide, with its centre at mid-height of the 20 px strip.
        EXPECT_NEAR(thumb.x + 7, s.x + 7 + c.f * (s.width - 14), 0.01) << c.hue;
        EXPECT_FLOAT_EQ(thumb.y + 7, s.y + 10) << c.hue;
        // The thumb's centre pixel must show the fully saturated, full-value colour of the hue,
        // within one step.
        const auto centre = test::pixel(image, static_cast<int>(thumb.x + 7), static_cast<int>(thumb.y + 7));
        EXPECT_LE(test::distance(centre, test::rgb(c.colour)), 1) << c.hue;
    }
}

TEST_F(SliderRow, StageToggleSwitchesAndRedrawsOnly) {
    headless_->render();
    // Samples the background 3 px inside an option's left edge at mid-height, rendering a fresh
    // frame for each sample.
    auto selected_bg = [&](const char* id) {
        const gui::Rect b = *window_->element_bounds(id);
        return test::pixel(headless_->render(), static_cast<int>(b.x) + 3, static_cast<int>(b.y + b.height / 2));
    };
    EXPECT_EQ(selected_bg(kStageProcessedId), test::rgb(0x2A2D33));
    EXPECT_EQ(selected_bg(kStageRawId), test::rgb(0x15171A));
    // Pressing the raw option a second time leaves it chosen rather than switching back.
    for (int i = 0; i < 2; ++i) press(test::centre(*window_->element_bounds(kStageRawId)));
    EXPECT_TRUE(view_->show_raw_input);
    // The pointer leaves first, so it is off the toggle when the colours are sampled.
    headless_->send_pointer({gui::PointerEvent::Kind::Leave, {}});
    EXPECT_EQ(selected_bg(kStageRawId), test::rgb(0x2A2D33));
    EXPECT_EQ(selected_bg(kStageProcessedId), test::rgb(0x15171A));
    press(test::centre(*window_->element_bounds(kStageProcessedId)));
    EXPECT_FALSE(view_->show_raw_input);
    // The toggle changes only show_raw_input and produces no slider commit.
    EXPECT_TRUE(view_->commits.empty());
}

// hsv_to_rgb against Python's colorsys (tests/ui_widgets/data/hsv_colorsys.txt, made by
// make_hsv_cases.py): the listed cases exactly, the random sweep within one step per channel
// (colorsys works in doubles with its own formula).
TEST(HsvToRgb, MatchesColorsys) {
    std::ifstream in(std::string(TINDRALE_SOURCE_DIR) + "/tests/ui_widgets/data/hsv_colorsys.txt");
    ASSERT_TRUE(in);
    std::string line;
    int exact = 0, sweep = 0, off = 0;
    // Each data line holds a kind, then hue, saturation and value, then the expected red, green
    // and blue. Blank lines and lines starting with # are skipped.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string kind;
        float h = 0, sat = 0, v = 0;
        int r = 0, g = 0, b = 0;
        s >> kind >> h >> sat >> v >> r >> g >> b;
        const std::uint32_t got = hsv_to_rgb(h, sat, v);
        // hsv_to_rgb packs red in the low byte, green next and blue above it, the reverse of
        // 0xRRGGBB.
        const int gr = got & 0xFF, gg = (got >> 8) & 0xFF, gb = (got >> 16) & 0xFF;
        if (kind == "case") {
            ++exact;
            EXPECT_EQ(gr, r) << line;
            EXPECT_EQ(gg, g) << line;
            EXPECT_EQ(gb, b) << line;
        } else {
            ++sweep;
            EXPECT_LE(std::abs(gr - r), 1) << line;
            EXPECT_LE(std::abs(gg - g), 1) << line;
            EXPECT_LE(std::abs(gb - b), 1) << line;
            off += (gr != r) + (gg != g) + (gb != b);
        }
    }
    // off counts mismatched channels, not lines: with 500 sweep lines, at most 24 channels may be
    // a step off.
    EXPECT_GE(exact, 7);
    EXPECT_GE(sweep, 500);
    EXPECT_LT(off, sweep / 20);  // a step off only at rounding ties
}

TEST(HsvToRgb, NonFiniteInputsGiveBlackOrClampedColours) {
    // A NaN or infinite hue reads as red (0x0000FF, red in the low byte), NaN saturation gives
    // white and NaN value gives black.
    EXPECT_EQ(hsv_to_rgb(NAN, 1, 1), 0x0000FFu);
    EXPECT_EQ(hsv_to_rgb(0, NAN, 1), 0xFFFFFFu);
    EXPECT_EQ(hsv_to_rgb(0, 1, NAN), 0u);
    EXPECT_EQ(hsv_to_rgb(INFINITY, 1, 1), 0x0000FFu);
    // packed_to_hex reverses the byte order into 0xRRGGBB.
    EXPECT_EQ(packed_to_hex(0x563412), 0x123456u);
}

}  // namespace
}  // namespace tindrale::ui::widgets
