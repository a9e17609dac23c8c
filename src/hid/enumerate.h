#pragma once
// Finding DualSense controllers among the HID interfaces, and turning the system's interface
// notifications into hot-plug events.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "hid/device.h"
#include "hid/error.h"
#include "hid/virtual_ids.h"
#include "platform/hid_device_tree.h"

namespace tindrale::hid {

// A device interface that arrived or went away.
enum class HotplugKind : std::uint64_t { Arrival = 0, Removal = 1 };

struct HotplugEvent {
    HotplugKind kind = HotplugKind::Arrival;
    std::string path;  // as the notification delivered it, not lower-cased

    bool operator==(const HotplugEvent&) const = default;
};

namespace enumerate {

inline constexpr std::string_view kLogTarget = "tindrale::hid::enumerate";

// UTF-16 up to the first NUL or `max_count` units, converted lossily (an unpaired surrogate
// becomes U+FFFD).
std::string wide_to_string(std::u16string_view units, std::size_t max_count);

// The interface as a DeviceInfo when it is a real DualSense or DualSense Edge game pad; none for
// anything else, including the program's own virtual controllers.
std::optional<DeviceInfo> probe_device(const std::string& path);
std::optional<DeviceInfo> probe_device(const std::string& path, platform::HidDeviceTree& tree);

// The device instance id behind an interface path; empty when unavailable.
std::string interface_instance_id(const std::string& path);

// The interface's HID serial number; none when it cannot be read or is empty.
std::optional<std::string> serial_number(const std::string& path);

// Every present HID interface path. Failure: Win32 "SetupDiGetClassDevsW".
Result<std::vector<std::string>, HidError> interface_paths(platform::HidDeviceTree& tree);

// The accepted controllers among the present interfaces, in enumeration order.
Result<std::vector<DeviceInfo>, HidError> find_controllers(platform::HidDeviceTree& tree);

// Notification layout: filter type, a reserved word and the interface class GUID, then the
// interface path in UTF-16.
inline constexpr std::size_t kNotificationPathOffset = 24;
inline constexpr std::size_t kMinNotificationSize = 36;

// The hot-plug event that an interface notification carries, when it is the arrival or removal
// of a Sony interface that is not virtual.
std::optional<HotplugEvent> parse_device_notification(std::uint32_t action, std::span<const std::uint8_t> event_data);

// The configuration manager's callback. `context` is the engine's `common::Sender<HotplugEvent>`;
// the event is sent without waiting and dropped when the queue is full or closed. Always 0.
std::uint32_t on_device_notification(void* notification, void* context, std::uint32_t action, const void* event_data,
                                     std::uint32_t event_data_size);

}  // namespace enumerate
}  // namespace tindrale::hid
