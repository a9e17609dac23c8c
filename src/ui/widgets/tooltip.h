#pragma once
// The one-line text tooltip of icon buttons and compact controls. The framework decides when it
// shows and where; this supplies the text and the look.

#include <memory>
#include <string>

#include "gui/view.h"
#include "gui/window.h"

namespace tindrale::ui::widgets {

class TextTooltip {
public:
    explicit TextTooltip(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    gui::Element render(gui::Window& window, gui::ViewContext<TextTooltip>& cx);
    const std::string& text() const { return *text_; }

private:
    std::shared_ptr<const std::string> text_;
};

// The tooltip's look around a text (what TextTooltip renders).
gui::Element text_tooltip_element(const std::string& text);

// A fresh tooltip view holding the shared text.
gui::AnyView build_text_tooltip(const std::shared_ptr<const std::string>& text, gui::App& app);

// Gives an element with an id its tooltip text, replacing any earlier one. A shown tooltip takes
// the new text when a later frame gives the element another.
gui::Element with_tooltip(gui::Element element, std::string text);

}  // namespace tindrale::ui::widgets
