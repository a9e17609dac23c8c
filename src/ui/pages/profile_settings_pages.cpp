// Pages: Profiles and Settings. A page not built yet shows nothing in its area.

#include "ui/shell/view.h"

namespace tindrale::ui {

gui::Element TindraleView::render_profiles_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

gui::Element TindraleView::render_settings_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

}  // namespace tindrale::ui
