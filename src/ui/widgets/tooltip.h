#pragma once
// The one-line text tooltip of icon buttons and compact controls. The framework decides when it
// shows and where; this supplies the text and the look.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "gui/view.h"
#include "gui/window.h"

namespace tindrale::ui::widgets {

// A tooltip text (often naming something from a settings file or the system) is kept to this
// many characters, cut with "…"; what the window has no room for is cut again where it shows.
inline constexpr std::size_t kTooltipMostCharacters = 160;
// The widest the tooltip's box grows, in px, border included.
inline constexpr float kTooltipMaxWidth = 480;

class TextTooltip {
public:
    explicit TextTooltip(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    gui::Element render(gui::Window& window, gui::ViewContext<TextTooltip>& cx);
    const std::string& text() const { return *text_; }

private:
    std::shared_ptr<const std::string> text_;
};

// The tooltip's look around a text (what TextTooltip renders). With `box_width` the box takes
// that width and the text is cut with "…" to fit it.
gui::Element text_tooltip_element(const std::string& text, std::optional<float> box_width = std::nullopt);

// A fresh tooltip view holding the shared text.
gui::AnyView build_text_tooltip(const std::shared_ptr<const std::string>& text, gui::App& app);

// Gives an element with an id its tooltip text, replacing any earlier one. A shown tooltip takes
// the new text when a later frame gives the element another. The text is kept on one line of at
// most kTooltipMostCharacters characters.
gui::Element with_tooltip(gui::Element element, std::string text);

}  // namespace tindrale::ui::widgets
