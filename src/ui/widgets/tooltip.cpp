#include "ui/widgets/tooltip.h"

#include <cstdint>
#include <functional>
#include <utility>

#include "gui/app.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui::widgets {

gui::Element TextTooltip::render(gui::Window&, gui::ViewContext<TextTooltip>&) { return text_tooltip_element(*text_); }

gui::Element text_tooltip_element(const std::string& text) {
    using gui::px;
    using gui::rem;
    // The wrapper's padding places the box 8 px right of and below the overlay's origin.
    return gui::div().pl(rem(0.5f)).pt(rem(0.5f)).flex_row().items_start().child(
        gui::div()
            .px(rem(0.75f))
            .py(rem(0.5f))
            .rounded(8)
            .bg(colour::kDeepest)
            .border(1, colour::kStrongBorder)
            .shadow(gui::BoxShadow{alpha255(0x000000, 72), {0, 4}, 12, 0})
            .font_family(kTextFamily)
            .text_size(px(kLabelPx))
            .text_color(colour::kPrimary)
            .whitespace_nowrap()
            .child(gui::text(text)));
}

gui::AnyView build_text_tooltip(const std::shared_ptr<const std::string>& text, gui::App& app) {
    return app.new_view<TextTooltip>(text).any();
}

gui::Element with_tooltip(gui::Element element, std::string text) {
    const std::uint64_t key = std::hash<std::string>{}(text);
    auto shared = std::make_shared<const std::string>(std::move(text));
    element.tooltip([shared](gui::App& app) { return build_text_tooltip(shared, app); }, key);
    return element;
}

}  // namespace tindrale::ui::widgets
