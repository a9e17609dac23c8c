#pragma once
// The HID interfaces present on the system and the device nodes above them. Win32 asks SetupDi,
// hid.dll and CfgMgr32; Linux reads /sys/class/hidraw and the sysfs device tree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

// What one HID interface says about itself.
struct HidInterfaceFacts {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::uint16_t usage_page = 0;  // of the top-level collection
    std::uint16_t usage = 0;
    std::size_t input_report_len = 0;  // the longest report of each kind, report id byte included
    std::size_t output_report_len = 0;
    std::size_t feature_report_len = 0;
    std::optional<std::string> serial_number;  // none when unreadable or empty

    bool operator==(const HidInterfaceFacts&) const = default;
};

class HidDeviceTree {
public:
    virtual ~HidDeviceTree() = default;

    // The interface paths of every present HID interface.
    virtual Result<std::vector<std::string>, OsError> interface_paths() = 0;

    // Opens the interface for queries only and reads its attributes and capabilities; none when
    // it cannot be opened or queried.
    virtual std::optional<HidInterfaceFacts> query(const std::string& path) = 0;

    // The device instance id of the interface's device; empty when unavailable.
    virtual std::string instance_id(const std::string& path) = 0;

    // The ids of the device nodes above `instance_id`, nearest first, at most `max_levels`. An
    // entry is none when that node's id could not be read. The list ends early when a node has
    // no parent, and is empty when `instance_id` names no device node.
    virtual std::vector<std::optional<std::string>> ancestor_ids(const std::string& instance_id,
                                                                 std::size_t max_levels) = 0;
};

// The running system's tree.
std::unique_ptr<HidDeviceTree> system_hid_device_tree();

}  // namespace tindrale::platform
