// Pages: Motion & remap. A page not built yet shows nothing in its area.

#include "ui/shell/view.h"

namespace tindrale::ui {

gui::Element TindraleView::render_motion_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

}  // namespace tindrale::ui
