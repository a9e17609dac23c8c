#pragma once
// Slider rows and the hue strip: their drawing, the track rectangles they record at every frame,
// and the press that starts a drag. Turning a position into a setting, and the rest of the drag,
// belong to the view that hosts the sliders (`commit_slider`).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "gui/element.h"
#include "gui/view.h"
#include "ui/widgets/slider_scale.h"

namespace tindrale::ui::widgets {

// The table has two spare slots that no kind writes.
inline constexpr std::size_t kSliderSlots = 28;
inline constexpr std::uint8_t kNoSlider = 255;

// Track rectangles by kind (window pixels), written at prepaint and read by the press; UI thread
// only. Every slider keeps its own reference.
using SliderBoundsTable = std::shared_ptr<std::array<gui::Rect, kSliderSlots>>;
// The Lighting page's colour square, recorded the same way.
using PickerBoundsCell = std::shared_ptr<gui::Rect>;

SliderBoundsTable make_slider_bounds();
PickerBoundsCell make_picker_bounds();

gui::PrepaintFn record_slider_bounds(SliderKind kind, SliderBoundsTable table);
gui::PrepaintFn record_picker_bounds(PickerBoundsCell cell);

// The 15 ticks under a track area: x positions and the bottom line they hang from.
struct SliderTicks {
    std::array<float, 15> x{};
    float bottom = 0;
};
SliderTicks slider_ticks(const gui::Rect& track_area);
void paint_slider_ticks(const gui::Rect& bounds, gui::Painter& painter);

// The drawn share of the track: negative and non-finite values give 0, values above 1 give 1.
float slider_draw_fraction(float fraction);
// The pressed position as a fraction of the recorded track area, 0..1.
float press_fraction(float pointer_x, const gui::Rect& track_area);

// The element of a slider row; `press` is attached to its track area.
gui::Element slider_row_element(std::string_view label, std::string value_text, float fraction,
                                std::string_view min_label, std::string_view max_label, std::uint32_t fill,
                                SliderKind kind, const SliderBoundsTable& table, gui::MouseListener press);

// The rainbow hue slider (kind Hue); the caller attaches the press listener.
gui::Element hue_strip(float hue, const SliderBoundsTable& table);

// What a view must hold to host sliders.
template <class V>
concept SliderHost = requires(V& v, SliderKind kind, float x, gui::ViewContext<V>& cx) {
    { v.slider_bounds } -> std::convertible_to<SliderBoundsTable>;
    v.dragging_slider = std::uint8_t{0};
    v.slider_drag_origin_x = 0.0f;
    v.slider_drag_width = 0.0f;
    v.picker_dragging = false;
    v.commit_slider(kind, x, cx);
};

// A left press on a slider's track: ends a colour-square drag, and when the slider has been laid
// out, starts a drag with the recorded track and commits the pressed position.
template <SliderHost V>
void press_slider(V& view, SliderKind kind, float pointer_x, gui::ViewContext<V>& cx) {
    view.picker_dragging = false;
    const gui::Rect track = (*view.slider_bounds)[static_cast<std::size_t>(kind)];
    if (!(track.width > 1.0f)) return;  // not laid out yet
    view.slider_drag_origin_x = track.x;
    view.dragging_slider = static_cast<std::uint8_t>(kind);
    view.slider_drag_width = track.width;
    view.commit_slider(kind, press_fraction(pointer_x, track), cx);
}

template <SliderHost V>
gui::MouseListener on_slider_mouse_down(SliderKind kind, gui::ViewContext<V>& cx) {
    return cx.listener([kind](V& view, const gui::MouseEvent& event, gui::EventContext&, gui::ViewContext<V>& vcx) {
        press_slider(view, kind, event.position.x, vcx);
    });
}

template <SliderHost V>
gui::Element slider_row(V& view, std::string_view label, std::string value_text, float fraction,
                        std::string_view min_label, std::string_view max_label, std::uint32_t fill, SliderKind kind,
                        gui::ViewContext<V>& cx) {
    return slider_row_element(label, std::move(value_text), fraction, min_label, max_label, fill, kind,
                              view.slider_bounds, on_slider_mouse_down<V>(kind, cx));
}

// A slider row for a stored value: its track share and end labels come from the kind's scale.
template <SliderHost V>
gui::Element setting_slider(V& view, std::string_view label, std::string value_text, float value, std::uint32_t fill,
                            SliderKind kind, gui::ViewContext<V>& cx) {
    const SliderScale& scale = slider_scale(kind);
    return slider_row(view, label, std::move(value_text), scale.to_fraction(value), scale.min_label, scale.max_label,
                      fill, kind, cx);
}

}  // namespace tindrale::ui::widgets
