#pragma once
// What the zone map hands to the controller painter.

#include "ui/shell/view.h"
#include "ui/widgets/illustration.h"

namespace tindrale::ui {

widgets::IllustrationState illustration_state(const TindraleView& view);

}  // namespace tindrale::ui
