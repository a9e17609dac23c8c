#pragma once
// Small pieces shared by the first group's page files: listeners that carry a captured value, the
// edit-then-save step of the profile actions, the title row and the 13 px label.

#include <string>
#include <utility>

#include "ui/shell/view.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/stage_toggle.h"

namespace tindrale::ui::pages {

// The fill of the anti-deadzone and frequency sliders.
inline constexpr std::uint32_t kSilver = 0x94A0B4;

// A click listener that hands `value`, captured now, to `action`.
template <class T>
gui::MouseListener with_value(Cx& cx, T value, void (*action)(TindraleView&, T, Cx&)) {
    return cx.listener([value, action](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
        action(view, value, vcx);
    });
}

// Edits the active profile (creating "Default" when there is none) and saves.
template <class F>
void edit_and_save(TindraleView& view, Cx& cx, F&& edit) {
    edit(view.config.active_profile_mut());
    view.save_config(cx);
}

// The hover look of an accent (primary) control.
inline void accent_hover(gui::Style& s) {
    s.background = gui::Rgba::hex(widgets::colour::kAccentHover);
    s.border_color = gui::Rgba::hex(widgets::colour::kAccentHover);
}

// A page's title with the stage toggle at the right.
inline gui::Element page_title_row(TindraleView& view, const char* title, Cx& cx) {
    return gui::div()
        .flex_row()
        .items_center()
        .justify_between()
        .child(gui::text(title).text_size(gui::px(20)).font_weight(500).text_color(widgets::colour::kPrimary))
        .child(widgets::stage_toggle(view, cx));
}

inline gui::Element small_text(std::string text, std::uint32_t colour) {
    return gui::text(std::move(text)).text_size(gui::px(widgets::kLabelPx)).text_color(colour);
}

}  // namespace tindrale::ui::pages
