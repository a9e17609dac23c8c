// Arbitrary bytes as an interface notification of the configuration manager, with each action.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/channel.h"
#include "hid/enumerate.h"

using namespace tindrale;

// Tries actions 0, 1 and 2 on the same bytes. A parsed event is allowed only for input of at least
// kMinNotificationSize, for action 0 or 1, with a kind equal to the action. The callback, given a
// null first argument, must return 0 for all three actions.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    auto [sender, receiver] = common::make_channel<hid::HotplugEvent>(4);
    for (std::uint32_t action = 0; action < 3; ++action) {
        const auto event = hid::enumerate::parse_device_notification(action, bytes);
        if (event && (size < hid::enumerate::kMinNotificationSize || action > 1 ||
                      static_cast<std::uint32_t>(event->kind) != action)) {
            std::abort();
        }
        if (hid::enumerate::on_device_notification(nullptr, &sender, action, data, static_cast<std::uint32_t>(size)) != 0) {
            std::abort();
        }
    }
    return 0;
}
