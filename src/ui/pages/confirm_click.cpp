/*
 * Keeps at most one armed confirmation in view.armed: its target, when it was armed, when its
 * window ends, and the timer task that disarms it. confirm_click arms a control on the first click
 * and confirms on a later one. two_click_control adds the tooltip and, while armed, the
 * outside-release disarm.
 */
#include "ui/pages/confirm_click.h"

#include <algorithm>
#include <utility>

#include "gui/app.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {

namespace {

void disarm(TindraleView& view, Cx& cx) {
    // Already disarmed (confirmed, replaced or cleared), so there is nothing to redraw.
    if (!view.armed) return;
    view.armed.reset();
    cx.notify();
}

}  // namespace

std::chrono::milliseconds confirm_window(std::chrono::milliseconds double_click_time) {
    // A 500 ms double-click time gives max(4 s, 2.5 s) = 4 s, while a 5 s double-click time gives
    // 7 s.
    return std::max<std::chrono::milliseconds>(kConfirmWindow, double_click_time + std::chrono::seconds(2));
}

bool is_armed(const TindraleView& view, const ConfirmTarget& target) {
    // Also false once `until` has passed, even if the timer's disarm has not run yet.
    return view.armed && view.armed->target == target && view.now() < view.armed->until;
}

bool confirm_click(TindraleView& view, const ConfirmTarget& target, Cx& cx) {
    const Instant now = view.now();
    if (is_armed(view, target)) {
        // A click within the double-click time is the second half of a double-click, so the armed
        // state and its timer are left as they are.
        if (now - view.armed->armed_at <= view.double_click_time) return false;
        view.armed.reset();
        return true;
    }
    // Redraws the control unarmed the moment a second click would no longer confirm (replacing
    // or clearing `armed` cancels the timer).
    const std::chrono::milliseconds window = confirm_window(view.double_click_time);
    // Holds the view weakly, so the timer does nothing once the view is gone; the result of the
    // update is ignored.
    gui::Task expiry = cx.app().executor().after(window, [weak = cx.weak_view()] {
        (void)weak.update([](TindraleView& v, Cx& vcx) { disarm(v, vcx); });
    });
    // Arming a different target replaces the previous armed control and drops its timer task.
    view.armed = ArmedControl{target, now, now + window, std::move(expiry)};
    cx.notify();
    return false;
}

gui::Element two_click_control(gui::Element control, bool armed, std::optional<std::string> idle_tip,
                               std::string armed_tip, Cx& cx) {
    if (!armed) return idle_tip ? widgets::with_tooltip(std::move(control), std::move(*idle_tip)) : std::move(control);
    // Only an armed control gets the listener that disarms it on a left release outside it.
    control.on_mouse_up_out(gui::MouseButton::Left,
                            cx.listener([](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
                                disarm(view, vcx);
                            }));
    return widgets::with_tooltip(std::move(control), std::move(armed_tip));
}

}  // namespace tindrale::ui
