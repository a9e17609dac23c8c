#pragma once
// Controls that ask for a second click before they do something that cannot be undone (a
// profile's Delete, Reset all settings). The first click arms the control; a second click on it
// within kConfirmWindow confirms. A click anywhere else, or the end of the window, disarms it. One
// control at most is armed at a time.

#include <chrono>
#include <optional>
#include <string>

#include "gui/element.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

inline constexpr std::chrono::seconds kConfirmWindow{4};

// Whether the control of `target` waits for its second click.
bool is_armed(const TindraleView& view, const ConfirmTarget& target);

// The click on the control of `target`: true when it confirms (the control was armed; it is
// disarmed). Otherwise the control is armed, the view redrawn, and false returned.
bool confirm_click(TindraleView& view, const ConfirmTarget& target, Cx& cx);

// The control as it stands: `armed_tip` as its tooltip while armed, else `idle_tip` (if any), and
// while armed a release of the left button anywhere outside it disarms it. The caller draws the
// armed look.
gui::Element two_click_control(gui::Element control, bool armed, std::optional<std::string> idle_tip,
                               std::string armed_tip, Cx& cx);

}  // namespace tindrale::ui
