/*
 * Finds controller interfaces by asking a HidDeviceTree for each path's vendor, product, usage and
 * report lengths. Devices recognised as virtual by path, serial number or PnP ancestry are
 * dropped, and the rest are packed into DeviceInfo with a transport inferred from report length
 * and path. find_controllers lists the tree's paths and probes each one, while the overloads that
 * take no tree use the system tree. Device-change callbacks come in through
 * on_device_notification. It decodes the notification's UTF-16 path, keeps only arrivals and
 * removals whose path carries the vendor id or names a hidraw node, and hands them to the Sender
 * passed as context through try_send.
 */
#include "hid/enumerate.h"

#include "common/channel.h"
#include "common/log.h"
#include "common/utf.h"

namespace tindrale::hid::enumerate {

namespace {

constexpr std::uint16_t kGenericDesktopPage = 1;
constexpr std::uint16_t kGamePadUsage = 5;
// Longer than any USB input report of the pad: only the Bluetooth reports are.
constexpr std::size_t kLongestUsbInputReport = 77;

Transport transport_of(const std::string& path, std::size_t input_report_len) {
    // Report length decides first. For example, a 78-byte input report means Bluetooth whatever
    // the path says, while a 64-byte one falls through to the path test.
    if (input_report_len > kLongestUsbInputReport) return Transport::Bluetooth;
    // Lower-casing makes the substring tests case-insensitive.
    const std::string lowered = ascii_lower(path);
    if (lowered.find("bth") != std::string::npos || lowered.find("{00001124") != std::string::npos) {
        return Transport::Bluetooth;
    }
    return Transport::Usb;
}

// A Linux hidraw node names no vendor; the probe decides whether it is a controller.
bool is_hidraw_node(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // The last path component is tested, or the whole path when there is no slash. For example,
    // "/dev/hidraw3" tests "hidraw3" and matches.
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1).starts_with("hidraw");
}

}  // namespace

std::string wide_to_string(std::u16string_view units, std::size_t max_count) {
    // The view is cut at max_count first and then at its first NUL, so a path ends at whichever
    // comes sooner.
    units = units.substr(0, max_count);
    if (const auto nul = units.find(u'\0'); nul != std::u16string_view::npos) units = units.substr(0, nul);
    return common::utf16_to_utf8(units);
}

std::optional<DeviceInfo> probe_device(const std::string& path, platform::HidDeviceTree& tree) {
    // The path check runs before the tree is queried, so a virtual device is skipped without a
    // lookup.
    if (is_virtual_device_id(path)) {
        log::debug(kLogTarget, "Skipping virtual DualSense HID path", {{"path", path}});
        return std::nullopt;
    }
    const auto facts = tree.query(path);
    if (!facts || facts->vendor_id != kSonyVendorId ||
        (facts->product_id != kDualSenseProductId && facts->product_id != kDualSenseEdgeProductId)) {
        return std::nullopt;
    }
    // An interface of the right product with another usage (a different top-level collection) is
    // not accepted.
    if (facts->usage_page != kGenericDesktopPage || facts->usage != kGamePadUsage) return std::nullopt;
    if (facts->serial_number && is_virtual_device_id(*facts->serial_number)) {
        log::debug(kLogTarget, "Skipping virtual DualSense by HID serial number",
                   {{"path", path}, {"serial", *facts->serial_number}});
        return std::nullopt;
    }
    std::string instance_id = tree.instance_id(path);
    // With no instance id the ancestry check is skipped, and the device is accepted with an empty
    // instance_id.
    if (!instance_id.empty() && is_virtual_by_ancestry(instance_id, tree)) {
        log::debug(kLogTarget, "Skipping virtual DualSense by PnP instance/ancestor",
                   {{"path", path}, {"instance_id", instance_id}});
        return std::nullopt;
    }
    DeviceInfo info;
    info.path = path;
    info.instance_id = std::move(instance_id);
    info.input_report_len = facts->input_report_len;
    info.output_report_len = facts->output_report_len;
    info.feature_report_len = facts->feature_report_len;
    info.product_id = facts->product_id;
    info.is_edge = facts->product_id == kDualSenseEdgeProductId;
    info.transport = transport_of(path, facts->input_report_len);
    return info;
}

std::optional<DeviceInfo> probe_device(const std::string& path) {
    return probe_device(path, *platform::system_hid_device_tree());
}

std::string interface_instance_id(const std::string& path) {
    return platform::system_hid_device_tree()->instance_id(path);
}

std::optional<std::string> serial_number(const std::string& path) {
    const auto facts = platform::system_hid_device_tree()->query(path);
    return facts ? facts->serial_number : std::nullopt;
}

Result<std::vector<std::string>, HidError> interface_paths(platform::HidDeviceTree& tree) {
    auto paths = tree.interface_paths();
    if (!paths) return err(HidError::win32_from(paths.error()));
    return std::move(*paths);
}

Result<std::vector<DeviceInfo>, HidError> find_controllers(platform::HidDeviceTree& tree) {
    // Failing to list paths ends the whole search, while a path that fails to probe is simply left
    // out.
    TINDRALE_TRY_ASSIGN(const auto paths, interface_paths(tree));
    std::vector<DeviceInfo> found;
    for (const auto& path : paths) {
        if (auto info = probe_device(path, tree)) found.push_back(std::move(*info));
    }
    return found;
}

std::optional<HotplugEvent> parse_device_notification(std::uint32_t action, std::span<const std::uint8_t> event_data) {
    // Notifications shorter than kMinNotificationSize are dropped before the path is read.
    if (event_data.size() < kMinNotificationSize) return std::nullopt;
    if (action != static_cast<std::uint32_t>(HotplugKind::Arrival) &&
        action != static_cast<std::uint32_t>(HotplugKind::Removal)) {
        return std::nullopt;
    }
    const auto tail = event_data.subspan(kNotificationPathOffset);
    // Each unit is built from two little-endian bytes, for example 0x41, 0x00 gives u'A'. An odd
    // trailing byte is ignored by the division.
    std::u16string units(tail.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(tail[2 * i] | (tail[2 * i + 1] << 8));
    }
    std::string path = wide_to_string(units, units.size());
    const std::string lowered = ascii_lower(path);
    // A hidraw node names no vendor, so it passes here and is left for probe_device to judge.
    if (lowered.find("vid_054c") == std::string::npos && lowered.find("vid&0002054c") == std::string::npos &&
        !is_hidraw_node(path)) {
        return std::nullopt;
    }
    if (is_virtual_device_id(path)) return std::nullopt;
    return HotplugEvent{static_cast<HotplugKind>(action), std::move(path)};
}

std::uint32_t on_device_notification(void*, void* context, std::uint32_t action, const void* event_data,
                                     std::uint32_t event_data_size) {
    // The callback returns 0 on every path, including when it drops the notification.
    if (context == nullptr || event_data == nullptr) return 0;
    auto event = parse_device_notification(
        action, std::span(static_cast<const std::uint8_t*>(event_data), event_data_size));
    // The result of try_send is discarded, so an event the channel refuses is lost.
    if (event) (void)static_cast<common::Sender<HotplugEvent>*>(context)->try_send(std::move(*event));
    return 0;
}

}  // namespace tindrale::hid::enumerate
