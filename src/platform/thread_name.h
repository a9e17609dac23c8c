#pragma once
// Names the calling thread for debuggers and crash reports.

#include <string_view>

namespace tindrale::platform {

// Linux keeps at most 15 bytes of the name.
void set_current_thread_name(std::string_view name);

}  // namespace tindrale::platform
