// The view's side of the tray link.

#include "ui/shell/view.h"

namespace tindrale::ui {

void TindraleView::push_tray_state() { keep_in_tray->store(config.work_in_background); }

void TindraleView::release_tray() {}

}  // namespace tindrale::ui
