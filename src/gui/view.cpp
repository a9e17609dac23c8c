/*
 * Names view errors, reaches the application through the weak link, and renders with the busy flag
 * set, so a WeakView update during rendering fails as Busy.
 */
#include "gui/view.h"

#include "gui/app.h"

namespace tindrale::gui {

std::string to_string(ViewError error) {
    switch (error) {
    case ViewError::Gone: return "The view is gone";
    case ViewError::Busy: return "The view is already being updated";
    }
    return "Unknown view error";
}

App* ViewBase::app() const {
    auto link = app_.lock();
    return link ? link->app : nullptr;
}

void ViewBase::notify() {
    if (App* a = app()) a->notify_view(this);
}

Element ViewBase::render(Window& window) {
    const bool was_busy = busy_;
    busy_ = true;
    Element e = render_view(window);
    // Restores the earlier flag, so a render nested inside an update leaves the view busy.
    busy_ = was_busy;
    return e;
}

}  // namespace tindrale::gui
