#pragma once
// Arrival and removal notices of HID device interfaces, delivered to a callback on a thread of the
// system's (Windows: the configuration manager's notification thread; Linux: "kv-hotplug", which
// watches the device folder for hidraw nodes with inotify). Linux hands every notice over in the
// configuration manager's event layout, so that one callback serves both systems.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace tindrale::platform {

// The configuration manager's callback shape: registration, context, action (0 arrival, 1 removal),
// event data and its size in bytes. It must not wait.
using HidNotificationCallback = std::uint32_t (*)(void* registration, void* context, std::uint32_t action,
                                                  const void* event_data, std::uint32_t event_data_size);

// Event layout: filter type and a reserved word (4 bytes each), the interface class GUID (16
// bytes), then the interface path in UTF-16 with a terminating NUL.
inline constexpr std::size_t kHidNotificationPathOffset = 24;

struct HidNotificationError {
    std::string call;
    std::uint32_t code = 0;   // a CONFIGRET when `configret`, else the system's error code
    bool configret = false;

    bool operator==(const HidNotificationError&) const = default;
};

// A registration; destroying it withdraws it, and no callback runs once the destructor returns.
class HidNotifications {
public:
    virtual ~HidNotifications() = default;
};

// Registers `callback` for the HID interface class.
Result<std::unique_ptr<HidNotifications>, HidNotificationError> register_hid_notifications(
    HidNotificationCallback callback, void* context);

// The event data of one notice for `path`, in the layout above (the class GUID left zero).
std::string hid_notification_event_data(const std::string& path);

}  // namespace tindrale::platform
