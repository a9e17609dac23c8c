// Pages: Lighting & LEDs, Audio & mic and Device info. A page not built yet shows nothing in its area.

#include "ui/shell/view.h"

namespace tindrale::ui {

gui::Element TindraleView::render_lighting_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

gui::Element TindraleView::render_audio_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

gui::Element TindraleView::render_device_info_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

}  // namespace tindrale::ui
