/*
 * Names the calling thread, as debuggers and system tools show it, cutting the name to fit.
 */
#include "platform/thread_name.h"

#include <pthread.h>

#include <string>

namespace tindrale::platform {

void set_current_thread_name(std::string_view name) {
    // Linux keeps at most 15 bytes plus the terminator and refuses longer names outright.
    const std::string shortened(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

}  // namespace tindrale::platform
