#pragma once
// Controls that ask for a second click before they do something that cannot be undone (a
// profile's Delete and Reset, Reset all settings, Reset all remaps). The first click arms the
// control; a second click on it confirms once the system's double-click time has passed since the
// arming click and before the confirm window ends. A sooner click is the second half of a
// double-click, not a second thought: it leaves the control armed, with its window unchanged, and
// does nothing else. A click anywhere else, or the end of the window, disarms it. One control at
// most is armed at a time.

#include <chrono>
#include <optional>
#include <string>

#include "gui/element.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

inline constexpr std::chrono::seconds kConfirmWindow{4};

// How long after arming a second click still confirms: kConfirmWindow, stretched so that at least
// two seconds remain after a long double-click time (Windows allows up to five seconds).
std::chrono::milliseconds confirm_window(std::chrono::milliseconds double_click_time);

// Whether the control of `target` waits for its second click.
bool is_armed(const TindraleView& view, const ConfirmTarget& target);

// The click on the control of `target`: true when it confirms (the control was armed at least the
// double-click time ago; it is disarmed). A click on the armed control within the double-click
// time changes nothing and returns false. Otherwise the control is armed, the view redrawn, and
// false returned.
bool confirm_click(TindraleView& view, const ConfirmTarget& target, Cx& cx);

// The control as it stands: `armed_tip` as its tooltip while armed, else `idle_tip` (if any), and
// while armed a release of the left button anywhere outside it disarms it. The caller draws the
// armed look.
gui::Element two_click_control(gui::Element control, bool armed, std::optional<std::string> idle_tip,
                               std::string armed_tip, Cx& cx);

}  // namespace tindrale::ui
