/*
 * Builds the settings window's shared pieces, each returned by value as a gui::Element with its
 * text moved into text nodes. Two private frames keep them alike: card gives both card variants
 * one column and header, and boxed_line gives notes and status lines one inset box. The level
 * meter alone paints part of itself, through a canvas closure, instead of sizing a box.
 */
#include "ui/widgets/rows.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/saturate.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui::widgets {

namespace {

using gui::px;
using gui::rem;
using namespace colour;

// Far larger than any box here. meter_fill clamps it to half the fill's smaller side, which gives
// the fill semicircular ends.
constexpr float kPillRadius = 9999;

// An open card: a column with a header that never shrinks below 24 px.
gui::Element card(std::string title, std::optional<gui::Element> trailing) {
    gui::Element header = gui::div().flex_row().shrink_0().min_h(px(24)).items_center().child(
        gui::text(std::move(title)).text_size(rem(1)).font_weight(500).text_color(kPrimary));
    // With a trailing element, the header pushes it and the title to opposite ends with at least
    // 0.75 rem between them. Without one, the header holds only the title.
    if (trailing) header.justify_between().gap(rem(0.75f)).child(std::move(*trailing));
    // The returned column holds only the header, and callers append their rows to it.
    return gui::div()
        .flex_col()
        .min_w(px(0))
        .gap(rem(1))
        .p(rem(1.25f))
        .bg(kCard)
        .border(1, kBorder)
        .rounded(12)
        .child(std::move(header));
}

// The frame shared by notes and status lines.
gui::Element boxed_line(gui::Element icon, std::string text, std::uint32_t text_colour) {
    return gui::div()
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .px(rem(0.75f))
        .py(rem(0.5f))
        .rounded(8)
        .bg(kInset)
        .border(1, kBorder)
        .child(std::move(icon))
        .child(gui::text(std::move(text)).text_size(px(kLabelPx)).font_weight(400).text_color(text_colour));
}

// The filled part of a meter's track, painted over `value`/255 of it as the pill it would be as a
// box. Painted rather than sized: a new value then changes no style, and the window keeps its layout.
gui::Element meter_fill(std::uint8_t value, std::uint32_t colour) {
    auto paint = [value, colour](const gui::Rect& track, gui::Painter& painter) {
        if (value == 0) return;
        gui::Quad fill;
        // Width scales linearly: value 128 on a 200 px track gives 200 × 128 / 255 ≈ 100.4 px, and
        // 255 fills the whole track.
        fill.bounds = {track.x, track.y, track.width * static_cast<float>(value) / 255.0f, track.height};
        // On an 8 px track the radius is 4 px once the fill is at least 8 px wide. Value 5 on a
        // 200 px track gives a 3.92 px fill and a 1.96 px radius.
        fill.corner_radius = std::max(0.0f, std::min({kPillRadius, fill.bounds.width / 2, fill.bounds.height / 2}));
        fill.background = gui::Rgba::hex(colour);
        painter.paint_quad(fill);
    };
    // The key places the colour above the low 8 bits and the value in them, so 0x4CC38A with value
    // 200 gives 0x4CC38AC8. Two meters share a key only when both colour and value match.
    return gui::canvas(nullptr, std::move(paint)).paint_key(std::uint64_t{colour} << 8 | value).size_full();
}

}  // namespace

// The text column takes the free width and may shrink to zero, while the control sits in a wrapper
// that does not shrink. In a narrow row the text gives way and the control keeps its size.
gui::Element setting_row(std::string title, std::string description, gui::Element trailing) {
    return gui::div()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(1))
        .py(rem(0.5f))
        .child(gui::div()
                   .flex_col()
                   .flex_1()
                   .min_w(px(0))
                   .gap(rem(0.25f))
                   .child(gui::text(std::move(title)).text_size(rem(0.875f)).font_weight(500).text_color(kPrimary))
                   .child(gui::text(std::move(description)).text_size(px(kLabelPx)).text_color(kMuted)))
        .child(gui::div().shrink_0().child(std::move(trailing)));
}

// When mono is set only the value switches to the mono family, and the label keeps the default
// family.
gui::Element info_field_row(std::string label, std::string value, bool mono) {
    gui::Element value_text = gui::text(std::move(value)).text_size(rem(0.875f)).font_weight(500).text_color(kPrimary);
    if (mono) value_text.font_family(kMonoFamily);
    return gui::div()
        .flex_col()
        .flex_1()
        .min_w(px(180))
        .px(rem(0.75f))
        .py(rem(0.5f))
        .rounded(8)
        .bg(kInset)
        .border(1, kBorder)
        .gap(rem(0.25f))
        .child(gui::text(std::move(label)).text_size(rem(0.75f)).text_color(kMuted))
        .child(std::move(value_text));
}

gui::Element card_with_header(std::string title, gui::Element trailing) {
    return card(std::move(title), std::move(trailing));
}

gui::Element section_card(std::string title) { return card(std::move(title), std::nullopt); }

gui::Element note_box(std::string text) { return boxed_line(info_icon(kMuted), std::move(text), kSecondary); }

// An ok line shows a green check with secondary text. Otherwise it matches note_box except that
// the text is muted too.
gui::Element status_line(std::string text, bool ok) {
    if (ok) return boxed_line(check_icon(16, kGreen, 1.6f), std::move(text), kSecondary);
    return boxed_line(info_icon(kMuted), std::move(text), kMuted);
}

// The one-line hint goes before the control only while override is off.
gui::Element override_title_row(bool override_on, gui::Element control) {
    gui::Element row = gui::div().flex_row().items_center().gap(rem(0.5f));
    if (!override_on) {
        row.child(gui::text(kPassthroughHint).text_size(rem(0.75f)).text_color(kMuted).whitespace_nowrap());
    }
    return std::move(row).child(std::move(control));
}

// Places a label column, a track that takes the remaining width, and a 36 px readout.
// std::to_string promotes the uint8_t to int, so 200 prints as the digits 200.
gui::Element level_meter(std::string label, float label_width, std::uint8_t value, std::uint32_t colour) {
    // A width from a broken caller must not reach layout as NaN or infinity.
    const float min_label = common::limit_setting(label_width, 0.0f, 4096.0f);
    return gui::div()
        .flex_row()
        .w_full()
        .items_center()
        .gap(rem(0.75f))
        .child(gui::div()
                   .min_w(px(min_label))
                   .shrink_0()
                   .whitespace_nowrap()
                   .text_size(px(kLabelPx))
                   .text_color(kSecondary)
                   .child(gui::text(std::move(label))))
        .child(gui::div()
                   .flex_1()
                   .min_w(px(0))
                   .h(px(8))
                   .rounded(kPillRadius)
                   .bg(kInset)
                   .border(1, kBorder)
                   .overflow_hidden()
                   .child(meter_fill(value, colour)))
        .child(gui::div()
                   .w(px(36))
                   .shrink_0()
                   .text_right()
                   .text_size(px(kLabelPx))
                   .font_family(kMonoFamily)
                   .text_color(kPrimary)
                   .child(gui::text(std::to_string(value))));
}

}  // namespace tindrale::ui::widgets
