#pragma once
// The longest gap between two clicks that the system still counts as one double-click. Windows
// asks GetDoubleClickTime (the user's mouse setting); Linux has no setting every desktop shares,
// so it takes the common 500 ms.

#include <chrono>

namespace tindrale::platform {

std::chrono::milliseconds double_click_time();

}  // namespace tindrale::platform
