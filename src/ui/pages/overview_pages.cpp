// Pages: Overview, the stick cards of the Sticks page, and Triggers & haptics. A page not built yet shows nothing in its area.

#include "ui/shell/view.h"

namespace tindrale::ui {

gui::Element TindraleView::render_overview_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

gui::Element TindraleView::render_stick_card(const StickCardArgs& args, Cx& cx) {
    (void)args;
    (void)cx;
    return gui::div();
}

gui::Element TindraleView::render_triggers_page(Cx& cx) {
    (void)cx;
    return gui::div();
}

}  // namespace tindrale::ui
