/*
 * Both checks return true unconditionally on this platform.
 */
#include "platform/self_update.h"

namespace tindrale::platform {

bool can_install_published_release() { return true; }

bool can_run_driver_installers() { return true; }

}  // namespace tindrale::platform
