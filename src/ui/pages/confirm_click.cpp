#include "ui/pages/confirm_click.h"

#include <utility>

#include "gui/app.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {

namespace {

void disarm(TindraleView& view, Cx& cx) {
    if (!view.armed) return;
    view.armed.reset();
    cx.notify();
}

}  // namespace

bool is_armed(const TindraleView& view, const ConfirmTarget& target) {
    return view.armed && view.armed->target == target && view.now() < view.armed->until;
}

bool confirm_click(TindraleView& view, const ConfirmTarget& target, Cx& cx) {
    if (is_armed(view, target)) {
        view.armed.reset();
        return true;
    }
    // Redraws the control unarmed the moment a second click would no longer confirm (replacing
    // or clearing `armed` cancels the timer).
    gui::Task expiry = cx.app().executor().after(kConfirmWindow, [weak = cx.weak_view()] {
        (void)weak.update([](TindraleView& v, Cx& vcx) { disarm(v, vcx); });
    });
    view.armed = ArmedControl{target, view.now() + kConfirmWindow, std::move(expiry)};
    cx.notify();
    return false;
}

gui::Element two_click_control(gui::Element control, bool armed, std::optional<std::string> idle_tip,
                               std::string armed_tip, Cx& cx) {
    if (!armed) return idle_tip ? widgets::with_tooltip(std::move(control), std::move(*idle_tip)) : std::move(control);
    control.on_mouse_up_out(gui::MouseButton::Left,
                            cx.listener([](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
                                disarm(view, vcx);
                            }));
    return widgets::with_tooltip(std::move(control), std::move(armed_tip));
}

}  // namespace tindrale::ui
