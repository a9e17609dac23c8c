/*
 * Builds the window's clickable controls as styled gui elements from the palette colours. Most of
 * them go through labelled_box, which fixes the height, padding, corner radius, weight and a Look
 * of background, border and label colour. choice adds the selected or unselected Look on top of
 * that, and a hover Look only when unselected. hover_look turns a Look into a callback that
 * overwrites the style while the pointer is over the element. The switch, rail item and nav item
 * build their own element trees with the same colours and the same hover_look.
 */
#include "ui/widgets/controls.h"

#include <cstdint>
#include <utility>

#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui::widgets {

namespace {

using gui::px;
using gui::rem;
using gui::Rgba;
using gui::Style;
using namespace colour;

// Background, border and label colour of one state.
struct Look {
    // In the hover looks built with with_text false, callers pass 0 as text and that value is
    // never read.
    std::uint32_t background, border, text;
};

// Replaces the colours of `look` while the pointer is over the element.
gui::HoverFn hover_look(Look look, bool with_text = true) {
    // The Look is captured by value, so the callback does not depend on the builder's arguments
    // after it returns. with_text false leaves the label colour as the element set it; the switch,
    // rail item and nav item rely on this and pass 0 for text.
    return [look, with_text](Style& s) {
        s.background = Rgba::hex(look.background);
        s.border_color = Rgba::hex(look.border);
        if (with_text) s.text.color = Rgba::hex(look.text);
    };
}

// A one-line labelled control of fixed height that keeps its content width.
gui::Element labelled_box(std::string id, std::string label, float height, float radius, Look look,
                          std::uint16_t weight) {
    // whitespace_nowrap and shrink_0 keep the label on one line and keep a flex parent from
    // narrowing the box, so its width follows the label plus 0.75 rem of padding on each side.
    return gui::div()
        .id(std::move(id))
        .flex_row()
        .items_center()
        .justify_center()
        .h(px(height))
        .px(rem(0.75f))
        .rounded(radius)
        .border(1, look.border)
        .bg(look.background)
        .text_size(px(kLabelPx))
        .font_weight(weight)
        .text_color(look.text)
        .whitespace_nowrap()
        .shrink_0()
        .cursor_pointer()
        .child(gui::text(std::move(label)));
}

// A choice control: selected ones have no hover look.
gui::Element choice(std::string id, std::string label, bool selected, float height, float radius, Look on, Look off,
                    Look hover) {
    // The selected Look gets weight 500 and the unselected one 400, so the chosen option is drawn
    // bolder as well as in other colours.
    gui::Element e = labelled_box(std::move(id), std::move(label), height, radius, selected ? on : off,
                                  selected ? 500 : 400);
    e.selected(selected);
    // A selected choice gets no hover, so pointing at the current option changes nothing. An
    // unselected one takes the hover Look, label colour included.
    if (!selected) e.hover(hover_look(hover));
    return e;
}

}  // namespace

// 32 px high with 8 px corners. Selected, it is raised with the strong border and primary text.
// Unselected, it is inset with secondary text and hovers to the control colour.
gui::Element chip(std::string id, std::string label, bool selected) {
    return choice(std::move(id), std::move(label), selected, 32, 8, {kRaised, kStrongBorder, kPrimary},
                  {kInset, kBorder, kSecondary}, {kControl, kStrongBorder, kPrimary});
}

// Smaller than a chip: 28 px high with 6 px corners. Unselected, border and background are both
// kInset, so no outline shows until the pointer is over it.
gui::Element segment_button(std::string id, std::string label, bool selected) {
    return choice(std::move(id), std::move(label), selected, 28, 6, {kControl, kStrongBorder, kPrimary},
                  {kInset, kInset, kMuted}, {kCard, kInset, kSecondary});
}

// The hover Look is attached to the element labelled_box returns and replaces background, border
// and label colour together.
gui::Element button(std::string id, std::string label) {
    return labelled_box(std::move(id), std::move(label), 32, 8, {kControl, kBorder, kSecondary}, 400)
        .hover(hover_look({kRaised, kStrongBorder, kPrimary}));
}

// Armed, it takes the danger colours with weight 500 and no hover, so its look does not change
// under the pointer. Disarmed, it is exactly button().
gui::Element two_click_button(std::string id, std::string label, bool armed) {
    if (!armed) return button(std::move(id), std::move(label));
    return labelled_box(std::move(id), std::move(label), 32, 8, {kDangerBg, kDangerBorder, kDanger}, 500);
}

// Disarmed, it is outlined in the danger colours and hovers to kDangerHoverBg with a kDanger
// border, leaving the label colour alone. The armed fill has no hover at all.
gui::Element danger_button(std::string id, std::string label, bool armed) {
    // Armed, it is filled, so the change shows under the pointer that just clicked it.
    if (armed) return labelled_box(std::move(id), std::move(label), 32, 8, {kDanger, kDanger, kOnAccent}, 500);
    return labelled_box(std::move(id), std::move(label), 32, 8, {kDangerBg, kDangerBorder, kDanger}, 500)
        .hover(hover_look({kDangerHoverBg, kDanger, kDanger}, false));
}

// The track is 44 × 24 px and the knob 18 px. On moves the knob's left edge from 2 px to 22 px, a
// 20 px travel.
gui::Element toggle_switch(std::string id, bool on) {
    // The mark sits on the side the knob leaves free.
    gui::Element mark = gui::div().absolute();
    // The check (12 px at top 5) and the cross (11 px at top 5.5) both centre at 11 px from the
    // top, so the two marks sit on one line.
    if (on) {
        mark.left(px(6)).top(px(5)).child(check_icon(12, kOnAccent, 1.9f));
    } else {
        mark.right(px(6)).top(px(5.5f)).child(cross_icon(11, kMuted, 1.9f));
    }
    // rounded(9999) is far larger than any side, so the knob and track ends are fully round
    // whatever the size.
    gui::Element knob =
        gui::div().absolute().top(px(2)).left(px(on ? 22 : 2)).size(px(18)).rounded(9999).bg(on ? kOnAccent : kSecondary);
    gui::Element track = gui::div()
                             .id(std::move(id))
                             .relative()
                             .w(px(44))
                             .h(px(24))
                             .rounded(9999)
                             .border(1, on ? kAccent : kStrongBorder)
                             .bg(on ? kAccent : kControl)
                             .selected(on)
                             .shrink_0()
                             .cursor_pointer()
                             .child(std::move(mark))
                             .child(std::move(knob));
    // On, the hover recolours background and border to kAccentHover and leaves the mark colours.
    // Off, only the background changes and the strong border stays.
    if (on) {
        track.hover(hover_look({kAccentHover, kAccentHover, 0}, false));
    } else {
        track.hover([](Style& s) { s.background = Rgba::hex(kRaised); });
    }
    return track;
}

// Unselected, border and background are both kDeepest, so no outline shows. Selected, it gets the
// strong border, the control fill and a bolder, primary label.
gui::Element rail_item(std::string id, gui::Element icon, std::string label, bool selected) {
    gui::Element e = gui::div()
                         .id(std::move(id))
                         .flex_col()
                         .items_center()
                         .justify_center()
                         .gap(rem(0.25f))
                         .w(px(64))
                         .py(rem(0.5f))
                         .rounded(8)
                         .border(1, selected ? kStrongBorder : kDeepest)
                         .bg(selected ? kControl : kDeepest)
                         .selected(selected)
                         .cursor_pointer()
                         .child(std::move(icon))
                         .child(gui::text(std::move(label))
                                    .text_size(rem(0.75f))
                                    .font_weight(selected ? 500 : 400)
                                    .text_color(selected ? kPrimary : kMuted));
    // Hover fills background and border with kCard; a selected item gets no hover.
    if (!selected) e.hover(hover_look({kCard, kCard, 0}, false));
    return e;
}

// min_w(0) lets the icon-and-label row narrow below its content inside the full-width item. The
// label stays on one line.
gui::Element nav_item(std::string id, gui::Element icon, std::string label, bool selected) {
    gui::Element inner = gui::div()
                             .flex_row()
                             .items_center()
                             .gap(rem(0.75f))
                             .min_w(px(0))
                             .child(std::move(icon))
                             .child(gui::text(std::move(label))
                                        .text_size(rem(0.875f))
                                        .font_weight(selected ? 500 : 400)
                                        .text_color(selected ? kPrimary : kSecondary)
                                        .whitespace_nowrap());
    // Same scheme as rail_item, but horizontal and 36 px high, with kSidebar as the unselected
    // fill and border.
    gui::Element e = gui::div()
                         .id(std::move(id))
                         .flex_row()
                         .items_center()
                         .gap(rem(0.5f))
                         .w_full()
                         .h(px(36))
                         .px(rem(0.75f))
                         .rounded(8)
                         .border(1, selected ? kStrongBorder : kSidebar)
                         .bg(selected ? kControl : kSidebar)
                         .selected(selected)
                         .cursor_pointer()
                         .child(std::move(inner));
    if (!selected) e.hover(hover_look({kCard, kCard, 0}, false));
    return e;
}

}  // namespace tindrale::ui::widgets
