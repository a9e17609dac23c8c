#pragma once
// The processed/raw switch of the page headers: which stage of the stick input the zone map
// shows. The state is the hosting view's `show_raw_input`; it is never saved.

#include "gui/element.h"
#include "gui/view.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui::widgets {

inline constexpr const char* kStageProcessedId = "stage-out";
inline constexpr const char* kStageRawId = "stage-raw";
inline constexpr const char* kStageProcessedLabel = "Processed";
inline constexpr const char* kStageRawLabel = "Raw input";

template <class V>
concept StageHost = requires(V& v) { v.show_raw_input = true; };

// Sets the stage and redraws; nothing else.
template <StageHost V>
gui::MouseListener stage_listener(bool raw, gui::ViewContext<V>& cx) {
    return cx.listener([raw](V& view, const gui::MouseEvent&, gui::EventContext&, gui::ViewContext<V>& vcx) {
        view.show_raw_input = raw;
        vcx.notify();
    });
}

template <StageHost V>
gui::MouseListener on_stage_processed(gui::ViewContext<V>& cx) {
    return stage_listener<V>(false, cx);
}

template <StageHost V>
gui::MouseListener on_stage_raw(gui::ViewContext<V>& cx) {
    return stage_listener<V>(true, cx);
}

template <StageHost V>
gui::Element stage_toggle(const V& view, gui::ViewContext<V>& cx) {
    const bool raw = view.show_raw_input;
    return gui::div().flex_row().items_center().gap(gui::rem(0.5f)).child(
        gui::div()
            .flex_row()
            .items_center()
            .p(gui::rem(0.25f))
            .gap(gui::rem(0.25f))
            .rounded(8)
            .bg(colour::kInset)
            .border(1, colour::kBorder)
            .child(segment_button(kStageProcessedId, kStageProcessedLabel, !raw).on_click(on_stage_processed<V>(cx)))
            .child(segment_button(kStageRawId, kStageRawLabel, raw).on_click(on_stage_raw<V>(cx))));
}

}  // namespace tindrale::ui::widgets
