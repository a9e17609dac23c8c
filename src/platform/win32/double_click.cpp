/*
 * Gives the system's double-click interval from GetDoubleClickTime, in milliseconds.
 */
#include "platform/double_click.h"

#include <windows.h>

namespace tindrale::platform {

std::chrono::milliseconds double_click_time() { return std::chrono::milliseconds(::GetDoubleClickTime()); }

}  // namespace tindrale::platform
