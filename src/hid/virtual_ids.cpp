/*
 * Decides whether an id, path or serial belongs to one of the program's virtual devices, using
 * fixed substrings, ids registered at run time in a process-wide mutex-guarded set, and a walk
 * over the device nodes above an interface. All matching is on ASCII-lower-cased text: registry
 * keys are lowered on insert and remove, and is_virtual_device_id lowers its input before asking
 * the registry.
 */
#include "hid/virtual_ids.h"

#include <array>

#include "common/utf.h"

namespace tindrale::hid {

namespace {

// Passed to ancestor_ids, so the walk asks for at most 8 parent levels.
constexpr std::size_t kMaxAncestryLevels = 8;

// The device tree's root node.
bool is_tree_root(std::string_view id) { return id.size() == 12 && ascii_lower(id) == "htree\\root\\0"; }

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

VirtualIdRegistry& VirtualIdRegistry::process() {
    // A function-local static, built once on the first call with the language's thread-safe
    // initialization.
    static VirtualIdRegistry registry;
    return registry;
}

void VirtualIdRegistry::insert(std::string_view id) {
    std::string key = ascii_lower(common::trim_unicode_white_space(id));
    if (key.empty()) return;
    std::lock_guard lock(mutex_);
    ids_.insert(std::move(key));
}

void VirtualIdRegistry::remove(std::string_view id) {
    const std::string key = ascii_lower(common::trim_unicode_white_space(id));
    std::lock_guard lock(mutex_);
    // Removing an id that was never registered changes nothing.
    if (auto it = ids_.find(key); it != ids_.end()) ids_.erase(it);
}

bool VirtualIdRegistry::matches(std::string_view lowered) const {
    std::lock_guard lock(mutex_);
    for (const auto& id : ids_) {
        // A substring test, so a registered serial matches any lowered path or id that contains
        // it; the scan is linear in the number of registered ids.
        if (lowered.find(id) != std::string_view::npos) return true;
    }
    return false;
}

namespace enumerate {

bool is_virtual_device_id(std::string_view id) {
    if (id.empty()) return false;
    const std::string lowered = ascii_lower(id);
    // "usbip" also covers the usbip2 drivers' names.
    static constexpr std::array<std::string_view, 5> kPatterns{"tindrale-vds", "tindrale_vds", "usbip", "vhf\\",
                                                               "vhf#"};
    for (const auto pattern : kPatterns) {
        if (lowered.find(pattern) != std::string::npos) return true;
    }
    if (lowered.size() >= 9 && lowered.starts_with("root\\usb\\")) return true;
    return VirtualIdRegistry::process().matches(lowered);
}

bool is_virtual_by_ancestry(std::string_view instance_id, platform::HidDeviceTree& tree) {
    if (instance_id.empty()) return false;
    if (is_virtual_device_id(instance_id)) return true;
    for (const auto& id : tree.ancestor_ids(std::string(instance_id), kMaxAncestryLevels)) {
        if (!id) continue;  // unreadable: this level is skipped, the walk goes on
        // Reaching the tree's root ends the walk as not virtual; no level after it is checked.
        if (is_tree_root(*id)) return false;
        if (is_virtual_device_id(*id)) return true;
    }
    return false;
}

bool is_virtual_by_ancestry(std::string_view instance_id) {
    // The same check, against the system's device tree.
    return is_virtual_by_ancestry(instance_id, *platform::system_hid_device_tree());
}

void register_virtual_id(std::string_view id) { VirtualIdRegistry::process().insert(id); }

void unregister_virtual_id(std::string_view id) { VirtualIdRegistry::process().remove(id); }

}  // namespace enumerate
}  // namespace tindrale::hid
