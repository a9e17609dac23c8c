#pragma once
// The sidebar's navigation listeners (also used by the Overview page's links and the zone map).

#include "ui/shell/view.h"

namespace tindrale::ui {

void on_nav_overview(TindraleView& view, Cx& cx);
void on_nav_sticks(TindraleView& view, Cx& cx);
void on_nav_triggers(TindraleView& view, Cx& cx);
void on_nav_lighting(TindraleView& view, Cx& cx);
void on_nav_audio(TindraleView& view, Cx& cx);
void on_nav_motion(TindraleView& view, Cx& cx);
void on_nav_device_info(TindraleView& view, Cx& cx);
void on_collapse_sidebar(TindraleView& view, Cx& cx);

}  // namespace tindrale::ui
