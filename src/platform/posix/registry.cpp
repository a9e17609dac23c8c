/*
 * Reports that no local machine key ever opens on this platform.
 */
#include "platform/registry.h"

namespace tindrale::platform {

bool local_machine_key_opens(std::string_view) { return false; }

}  // namespace tindrale::platform
