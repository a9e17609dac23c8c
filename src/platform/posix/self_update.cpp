/*
 * Both capabilities are reported as unavailable on this platform.
 */
#include "platform/self_update.h"

namespace tindrale::platform {

bool can_install_published_release() { return false; }

bool can_run_driver_installers() { return false; }

}  // namespace tindrale::platform
