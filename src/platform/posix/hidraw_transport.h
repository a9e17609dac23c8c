#pragma once
// The hidraw transport over an already open descriptor. Tests hand in one end of a socket pair
// in place of a /dev/hidraw node.

#include <memory>

#include "platform/hid_transport.h"
#include "platform/posix/unique_fd.h"

namespace tindrale::platform::posix {

std::unique_ptr<HidTransport> make_hidraw_transport(UniqueFd&& fd, std::shared_ptr<StopEvent> stop);

}  // namespace tindrale::platform::posix
