#pragma once
// Names the calling thread for debuggers and crash reports. The program's own threads carry the
// prefix "kv-" (USB/IP workers "usbip-"), so a thread list or a crash dump shows at a glance which
// threads are ours among the system's and the libraries'.

#include <string_view>

namespace tindrale::platform {

// Linux keeps at most 15 bytes of the name.
void set_current_thread_name(std::string_view name);

}  // namespace tindrale::platform
