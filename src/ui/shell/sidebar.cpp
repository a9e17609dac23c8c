// The sidebar: heading, device chips, the selected controller's card and the page navigation.

#include "ui/shell/actions.h"
#include "ui/shell/sidebar.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui {

namespace {
using namespace widgets::colour;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;
}  // namespace

gui::Element TindraleView::render_sidebar(Cx& cx) {
    (void)cx;
    return div()
        .id("sidebar")
        .w(px(264))
        .shrink_0()
        .h_full()
        .bg(kSidebar)
        .border_r(1)
        .border_color(kBorder)
        .flex_col()
        .p(rem(1))
        .gap(rem(1))
        .child(text("Tindrale").text_size(rem(1)).font_weight(600).text_color(kPrimary));
}

}  // namespace tindrale::ui

namespace tindrale::ui {

namespace {
void go(TindraleView& view, Page page, Cx& cx) {
    view.page = page;
    cx.notify();
}
}  // namespace

void on_nav_overview(TindraleView& view, Cx& cx) { go(view, Page::Overview, cx); }
void on_nav_sticks(TindraleView& view, Cx& cx) { go(view, Page::Sticks, cx); }
void on_nav_triggers(TindraleView& view, Cx& cx) { go(view, Page::Triggers, cx); }
void on_nav_lighting(TindraleView& view, Cx& cx) { go(view, Page::Lighting, cx); }
void on_nav_audio(TindraleView& view, Cx& cx) { go(view, Page::Audio, cx); }
void on_nav_motion(TindraleView& view, Cx& cx) { go(view, Page::Motion, cx); }
void on_nav_device_info(TindraleView& view, Cx& cx) { go(view, Page::DeviceInfo, cx); }

void on_collapse_sidebar(TindraleView& view, Cx& cx) {
    view.sidebar_open = false;
    cx.notify();
}

}  // namespace tindrale::ui
