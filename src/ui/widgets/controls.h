#pragma once
// The clickable controls of the window: chips, buttons, switches, segment buttons and the items
// of the navigation rail and the sidebar. Each builder draws the state it is given (and marks the
// element selected when it is chosen or on); the caller attaches the click listener and redraws
// after a change.

#include <string>

#include "gui/element.h"

namespace tindrale::ui::widgets {

// A choice among several (option rows, the sidebar's controller slots).
gui::Element chip(std::string id, std::string label, bool selected);
// The secondary action button.
gui::Element button(std::string id, std::string label);
// The secondary action button of a two-click control: armed (waiting for a second click), it takes
// the danger colours.
gui::Element two_click_button(std::string id, std::string label, bool armed);
// A button for actions that quit or reset; `armed` (waiting for a second click) fills it.
gui::Element danger_button(std::string id, std::string label, bool armed = false);
// An on/off switch without a label.
gui::Element toggle_switch(std::string id, bool on);
// One button of a segmented control.
gui::Element segment_button(std::string id, std::string label, bool selected);
// An entry of the navigation rail: the icon above its label.
gui::Element rail_item(std::string id, gui::Element icon, std::string label, bool selected);
// A row of the sidebar's page list.
gui::Element nav_item(std::string id, gui::Element icon, std::string label, bool selected);

}  // namespace tindrale::ui::widgets
