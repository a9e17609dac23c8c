/*
 * Reports a fixed double-click interval of 500 milliseconds and reads no setting.
 */
#include "platform/double_click.h"

namespace tindrale::platform {

std::chrono::milliseconds double_click_time() { return std::chrono::milliseconds(500); }

}  // namespace tindrale::platform
