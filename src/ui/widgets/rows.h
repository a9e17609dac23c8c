#pragma once
// The layout pieces of the pages: setting rows, information tiles, cards, notes, status lines,
// the override hint and level meters. None is clickable; controls placed in them carry their own
// listeners.

#include <cstdint>
#include <string>

#include "gui/element.h"

namespace tindrale::ui::widgets {

// Title and description at the left, the trailing control at the right.
gui::Element setting_row(std::string title, std::string description, gui::Element trailing);
// A tile with a small label above a value (mono: the value in the numeric family).
gui::Element info_field_row(std::string label, std::string value, bool mono);
// An open card whose header holds the title and a trailing element; the caller appends the body.
gui::Element card_with_header(std::string title, gui::Element trailing);
// An open card whose header holds the title alone.
gui::Element section_card(std::string title);
// A boxed note with the information icon.
gui::Element note_box(std::string text);
// A boxed status: a green check when ok, the information icon otherwise.
gui::Element status_line(std::string text, bool ok);
// The override control, preceded by "Passthrough" while the override is off.
gui::Element override_title_row(bool override_on, gui::Element control);
// A labelled bar of a live level 0..255 with its number; `label_width` is the label's minimum.
gui::Element level_meter(std::string label, float label_width, std::uint8_t value, std::uint32_t colour);

inline constexpr const char* kPassthroughHint = "Passthrough";

}  // namespace tindrale::ui::widgets
