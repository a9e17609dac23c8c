#include "platform/self_update.h"

namespace tindrale::platform {

bool can_install_published_release() { return false; }

}  // namespace tindrale::platform
