#include "ui/widgets/tooltip.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "common/clip.h"
#include "gui/app.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui::widgets {

namespace {

constexpr float kOffset = 8;        // the wrapper's padding before the box
constexpr float kPaddingX = 12;     // the box's own padding on each side
constexpr float kBorder = 1;
constexpr float kWindowMargin = 8;  // kept free at the window's far edge

}  // namespace

gui::Element TextTooltip::render(gui::Window& window, gui::ViewContext<TextTooltip>&) {
    // The box grows with its text up to the widest it may be; a longer text is cut to that width.
    const float widest = std::max(0.0f, std::min(kTooltipMaxWidth, window.size().width - kOffset - kWindowMargin));
    const float room = widest - 2 * (kPaddingX + kBorder);
    const auto layout = window.app().text_system().layout(*text_, label_font(), std::nullopt, gui::TextAlign::Left);
    const bool fits = !layout || layout->size().width <= room;
    return text_tooltip_element(*text_, fits ? std::nullopt : std::optional<float>(widest));
}

gui::Element text_tooltip_element(const std::string& text, std::optional<float> box_width) {
    using gui::px;
    using gui::rem;
    auto label = gui::text(text);
    if (box_width) label.truncate();
    auto box = gui::div()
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
                   .child(std::move(label));
    if (box_width) box.w(px(*box_width)).min_w(px(0)).shrink_0();
    // The wrapper's padding places the box 8 px right of and below the overlay's origin.
    return gui::div().pl(rem(0.5f)).pt(rem(0.5f)).flex_row().items_start().child(std::move(box));
}

gui::AnyView build_text_tooltip(const std::shared_ptr<const std::string>& text, gui::App& app) {
    return app.new_view<TextTooltip>(text).any();
}

gui::Element with_tooltip(gui::Element element, std::string text) {
    // Bounded before it is hashed and copied, once per frame for every element that has one.
    std::string shown = common::clip_line(text, kTooltipMostCharacters);
    const std::uint64_t key = std::hash<std::string>{}(shown);
    auto shared = std::make_shared<const std::string>(std::move(shown));
    element.tooltip([shared](gui::App& app) { return build_text_tooltip(shared, app); }, key);
    return element;
}

}  // namespace tindrale::ui::widgets
