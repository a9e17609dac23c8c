/*
 * The session thread scope does nothing here; construction and destruction are empty.
 */
#include "platform/session_thread.h"

namespace tindrale::platform {

SessionThreadScope::SessionThreadScope() = default;
SessionThreadScope::~SessionThreadScope() = default;

}  // namespace tindrale::platform
