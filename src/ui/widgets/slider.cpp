/*
 * Builds the slider rows and the hue strip as element trees. Each one has a full-size canvas whose
 * prepaint writes the track area's window rectangle into the shared bounds table, at the slot for
 * its kind. The hosting view's press handler later reads that slot, so a slider only responds
 * after it has been laid out once. The tick canvas and the thumb rail share an 8 px inset, so the
 * outer ticks line up with the thumb's centre at either end of the track.
 */
#include "ui/widgets/slider.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "common/saturate.h"
#include "gui/path.h"
#include "ui/widgets/colour.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui::widgets {

namespace {

using gui::pct;
using gui::px;
using gui::rem;
using namespace colour;

// The rail the round thumb runs on, `inset` px inside each end (the thumb's radius), with the
// thumb's centre at `percent` of the rail.
gui::Element thumb_rail(float inset, float bottom, float percent, std::uint32_t fill, std::uint32_t ring) {
    // The thumb is 2*inset wide and shifted left by inset, so its centre sits at percent of the
    // rail. With inset 8, the thumb's left edge meets the track area's left edge at 0%.
    return gui::div()
        .absolute()
        .top(px(0))
        .bottom(px(bottom))
        .left(px(inset))
        .right(px(inset))
        .flex_row()
        .items_center()
        .child(gui::div().absolute().left(pct(percent)).ml(px(-inset)).size(px(2 * inset)).rounded(9999).bg(fill).border(2, ring));
}

// Seven stops make six equal gradient segments. The first and last stops are the same value, so
// both ends of the strip match.
constexpr std::array<std::uint32_t, 7> kHueStops{0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFF0000};

}  // namespace

// There is one shared array per view. Each slot is overwritten whenever its kind's canvas is
// prepainted, so it holds the latest frame's rectangle.
SliderBoundsTable make_slider_bounds() { return std::make_shared<std::array<gui::Rect, kSliderSlots>>(); }

PickerBoundsCell make_picker_bounds() { return std::make_shared<gui::Rect>(); }

gui::PrepaintFn record_slider_bounds(SliderKind kind, SliderBoundsTable table) {
    const auto slot = static_cast<std::size_t>(kind);
    assert(slot < kSliderSlots);
    // The callback keeps its own reference to the table, so the view and every slider write to the
    // same array.
    return [slot, table = std::move(table)](const gui::Rect& bounds) { (*table)[slot] = bounds; };
}

gui::PrepaintFn record_picker_bounds(PickerBoundsCell cell) {
    return [cell = std::move(cell)](const gui::Rect& bounds) { *cell = bounds; };
}

SliderTicks slider_ticks(const gui::Rect& r) {
    SliderTicks t;
    t.bottom = r.y + r.height - 1;
    // Ticks span the width less 8 px at each end, with a minimum span of 10 px. For example, a 216
    // px area gives a 200 px span and puts tick 7 at x + 108.
    const float span = std::max(r.width - 16, 10.0f);
    for (std::size_t i = 0; i < t.x.size(); ++i) t.x[i] = r.x + 8 + (static_cast<float>(i) / 14.0f) * span;
    return t;
}

void paint_slider_ticks(const gui::Rect& bounds, gui::Painter& painter) {
    const SliderTicks t = slider_ticks(bounds);
    gui::PathBuilder minor, major;
    for (std::size_t i = 0; i < t.x.size(); ++i) {
        // Ticks 0, 7 and 14 (both ends and the middle) are major and hang 6 px instead of 3.5 px.
        const bool is_major = i % 7 == 0;
        (is_major ? major : minor).move_to({t.x[i], t.bottom - (is_major ? 6.0f : 3.5f)}).line_to({t.x[i], t.bottom});
    }
    // Minor and major ticks are built as two separate paths, so each set is stroked once with its
    // own width and colour.
    if (auto path = minor.build()) painter.stroke_path(*path, {1.0f, 4, 0.1f}, alpha255(kStrongBorder, 144));
    if (auto path = major.build()) painter.stroke_path(*path, {1.2f, 4, 0.1f}, alpha255(kMuted, 170));
}

float slider_draw_fraction(float fraction) { return common::limit_setting(fraction, 0.0f, 1.0f); }

float press_fraction(float pointer_x, const gui::Rect& track_area) {
    // Example: a track at x 100 that is 200 px wide, pressed at x 150, gives 0.25. A press outside
    // the track is pinned to 0 or 1.
    return common::limit_setting((pointer_x - track_area.x) / track_area.width, 0.0f, 1.0f);
}

gui::Element slider_row_element(std::string_view label, std::string value_text, float fraction,
                                std::string_view min_label, std::string_view max_label, std::uint32_t fill,
                                SliderKind kind, const SliderBoundsTable& table, gui::MouseListener press) {
    // Gives a percent for pct(); the filled bar and the thumb both use this same value.
    const float f = slider_draw_fraction(fraction) * 100.0f;
    // The track area is 28 px high and as wide as its column (stretched); a zero flex basis would let
    // an auto-height column size it from its content instead.
    gui::Element track_area =
        gui::div()
            .relative()
            .flex_row()
            .items_center()
            .h(px(28))
            .cursor_pointer()
            .on_mouse_down(gui::MouseButton::Left, std::move(press))
            .child(gui::div().absolute().inset(px(0)).child(
                gui::canvas(record_slider_bounds(kind, table), paint_slider_ticks).paint_key(0).size_full()))
            .child(gui::div()
                       .w_full()
                       .h(px(6))
                       .mb(px(4))
                       .rounded(9999)
                       .bg(kInset)
                       .border(1, kStrongBorder)
                       .overflow_hidden()
                       .child(gui::div().w(pct(f)).h_full().rounded(9999).bg(fill)))
            .child(thumb_rail(8, 4, f, fill, kInset));
    gui::Element end_labels = gui::div()
                                  .flex_row()
                                  .items_center()
                                  .justify_between()
                                  .px(rem(0.25f))
                                  .font_family(kMonoFamily)
                                  .text_size(rem(0.75f))
                                  .text_color(kMuted)
                                  .child(gui::text(std::string(min_label)))
                                  .child(gui::text(std::string(max_label)));
    // A fixed 56 px box that does not shrink, so a change in the value text's width never moves
    // the track.
    gui::Element value_pill = gui::div()
                                  .w(px(56))
                                  .h(px(28))
                                  .rounded(6)
                                  .bg(kInset)
                                  .border(1, kBorder)
                                  .flex_row()
                                  .items_center()
                                  .justify_center()
                                  .shrink_0()
                                  .font_family(kMonoFamily)
                                  .text_size(px(kLabelPx))
                                  .font_weight(400)
                                  .text_color(kPrimary)
                                  .child(gui::text(std::move(value_text)));
    return gui::div()
        .flex_col()
        .gap(rem(0.25f))
        .child(gui::text(std::string(label)).text_size(px(kLabelPx)).font_weight(400).text_color(kSecondary))
        .child(gui::div()
                   .flex_row()
                   .items_start()
                   .gap(rem(0.75f))
                   .child(gui::div()
                              .flex_1()
                              .min_w(px(0))
                              .flex_col()
                              .gap(rem(0.25f))
                              .child(std::move(track_area))
                              .child(std::move(end_labels)))
                   .child(std::move(value_pill)));
}

gui::Element hue_strip(float hue, const SliderBoundsTable& table) {
    // Wraps the hue into 0..360, with a non-finite hue giving 0. For example, -30 becomes 330
    // (thumb at about 91.7%) and 720 becomes 0.
    float h = std::isfinite(hue) ? std::fmod(hue, 360.0f) : 0.0f;
    if (h < 0) h += 360.0f;
    const float f = slider_draw_fraction(h / 360.0f) * 100.0f;
    // The thumb shows the current hue at full saturation and full value.
    const std::uint32_t thumb = packed_to_hex(hsv_to_rgb(h, 1, 1));
    gui::Element track = gui::div().w_full().h(px(10)).rounded(9999).border(1, kStrongBorder).overflow_hidden().flex_row();
    // Segment i is a gradient between stops i and i+1, and every segment has equal flex width.
    for (std::size_t i = 0; i + 1 < kHueStops.size(); ++i) {
        track.child(gui::div().flex_1().h_full().bg_gradient(90, kHueStops[i], kHueStops[i + 1]));
    }
    return gui::div()
        .relative()
        .flex_row()
        .items_center()
        .w_full()
        .h(px(20))
        .cursor_pointer()
        .child(gui::div().absolute().inset(px(0)).child(
            gui::canvas(record_slider_bounds(SliderKind::Hue, table), [](const gui::Rect&, gui::Painter&) {})
                .paint_key(0)
                .size_full()))
        .child(std::move(track))
        .child(thumb_rail(7, 0, f, thumb, kOnAccent));
}

}  // namespace tindrale::ui::widgets
