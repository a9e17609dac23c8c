#pragma once
// The gallery's pages of the window's widgets: every control in each of its states, the rows and
// cards, the sliders with a live drag, the icon set and the controller illustration.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "gui/element.h"
#include "gui/scroll.h"
#include "gui/view.h"
#include "ui/widgets/illustration.h"
#include "ui/widgets/scrollbar.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/stage_toggle.h"

namespace tindrale::gui::gallery {

enum class Page : std::uint8_t { Framework, Controls, Rows, Sliders, Icons, Illustration };
inline constexpr std::array<Page, 6> kPages{Page::Framework, Page::Controls, Page::Rows,
                                            Page::Sliders,   Page::Icons,    Page::Illustration};
const char* page_name(Page page);  // also the page's id suffix: "gallery-page-{name}"
std::string page_tab_id(Page page);
std::optional<Page> page_from_name(std::string_view name);

Element controls_page();
Element rows_page();
Element icons_page();
Element illustration_page();

// A connected controller in use: sticks, triggers, buttons, a touch and a motor.
ui::widgets::IllustrationState sample_live_state();

// The state the sliders page drags: a slider host for the widgets' press rule.
struct SliderDemo {
    ui::widgets::SliderBoundsTable slider_bounds = ui::widgets::make_slider_bounds();
    std::uint8_t dragging_slider = ui::widgets::kNoSlider;
    float slider_drag_origin_x = 0, slider_drag_width = 0;
    bool picker_dragging = false;
    bool show_raw_input = false;
    std::array<float, ui::widgets::kSliderKindCount> values{};
    ScrollHandle scroll;

    SliderDemo();
    // Stores the fraction for the kind; the hue strip keeps degrees.
    void set(ui::widgets::SliderKind kind, float fraction);
    float value(ui::widgets::SliderKind kind) const { return values[static_cast<std::size_t>(kind)]; }
};

// The parts of the sliders page that need no view.
Element slider_page_frame(Element sliders, Element toggle, const SliderDemo& demo);

// The sliders page of a view V that is a SliderDemo with a commit_slider that forwards to set().
template <class V>
Element sliders_page(V& view, ViewContext<V>& cx) {
    using namespace ui::widgets;
    const SliderDemo& d = view;
    Element sliders = div().flex_col().gap(px(18)).w(px(420)).shrink_0();
    sliders.child(slider_row(view, "Radial deadzone", fmt::format("{:.2f}", d.value(SliderKind::LeftDeadzone) * 0.35f),
                             d.value(SliderKind::LeftDeadzone), "0%", "35%", 0x5898FA, SliderKind::LeftDeadzone, cx));
    sliders.child(slider_row(view, "Rumble intensity", fmt::format("{:.0f}%", d.value(SliderKind::RumbleStrength) * 100),
                             d.value(SliderKind::RumbleStrength), "0%", "100%", 0xE5A83B, SliderKind::RumbleStrength, cx));
    sliders.child(slider_row(view, "Microphone gain (below the track)", "0.00", -0.2f, "0", "2", 0x4CC38A,
                             SliderKind::MicGain, cx));
    sliders.child(slider_row(view, "Speaker volume (beyond the track)", "1.50", 1.5f, "0%", "100%", 0x5898FA,
                             SliderKind::SpeakerVolume, cx));
    sliders.child(hue_strip(d.value(SliderKind::Hue) * 360.0f, d.slider_bounds)
                      .id("gallery-hue")
                      .on_mouse_down(MouseButton::Left, on_slider_mouse_down<V>(SliderKind::Hue, cx)));
    return slider_page_frame(std::move(sliders), stage_toggle(view, cx), d);
}

}  // namespace tindrale::gui::gallery
