#pragma once
// Telling the program's own virtual controllers from real ones: fixed id patterns, the ids the
// virtual devices register while they run, and the device nodes above an interface.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/hid_device_tree.h"

namespace tindrale::hid {

// Ids and paths are compared without regard to ASCII letter case.
std::string ascii_lower(std::string_view text);

// The serials and device ids of the program's own virtual devices, trimmed and ASCII-lower-cased.
class VirtualIdRegistry {
public:
    // The one registry of the process, created empty on first use.
    static VirtualIdRegistry& process();

    // An id that is empty after trimming is not kept: as a substring it would match every id.
    void insert(std::string_view id);
    void remove(std::string_view id);
    // Whether `lowered` (already lower-cased) contains any registered id.
    bool matches(std::string_view lowered) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> ids_;
};

namespace enumerate {

// Whether an interface path, device id or serial belongs to a virtual device: fixed patterns
// (usbip, the virtual DualSense's own names, VHF and ROOT\USB\ devices) or a registered id.
bool is_virtual_device_id(std::string_view id);

// Whether the device or any of up to 8 device nodes above it is virtual. An id the tree does not
// know is not virtual; the walk stops at the tree's root.
bool is_virtual_by_ancestry(std::string_view instance_id);
bool is_virtual_by_ancestry(std::string_view instance_id, platform::HidDeviceTree& tree);

// Into and out of the process-wide registry.
void register_virtual_id(std::string_view id);
void unregister_virtual_id(std::string_view id);

}  // namespace enumerate
}  // namespace tindrale::hid
