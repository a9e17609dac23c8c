/*
 * Answers questions about HID devices from Linux sysfs and hidraw nodes, under roots passed in at
 * construction; system_hid_device_tree uses /sys and /dev. interface_paths lists the hidrawN names
 * under class/hidraw in numeric order as paths under the dev root. query collects facts about one
 * node from its uevent, its report descriptor and the HIDIOCGRAWINFO ioctl. instance_id turns a
 * node into its real device folder relative to the sys root, starting with "devices". ancestor_ids
 * walks up from such an id through its parent folders.
 */
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/hid_device_tree.h"
#include "platform/hid_report_descriptor.h"
#include "platform/posix/hidraw_device_tree.h"
#include "platform/posix/unique_fd.h"

namespace tindrale::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHidrawPrefix = "hidraw";

std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    // The whole file is read as bytes. nullopt only means the file could not be opened.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of `key` in a uevent file ("KEY=value" lines).
std::optional<std::string> uevent_value(const std::string& uevent, std::string_view key) {
    std::istringstream lines(uevent);
    std::string line;
    while (std::getline(lines, line)) {
        // The key must be followed directly by '='. For example, key "HID_ID" matches
        // "HID_ID=0003:..." but not "HID_IDX=1". The size check keeps line[key.size()] in range.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parse_hex(std::string_view text) {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // Rejects empty text, trailing characters and values that do not fit in 32 bits.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// HID_ID is "bus:vendor:product" in hexadecimal ("0003:0000054C:00000CE6").
bool parse_hid_id(std::string_view id, std::uint16_t& vendor, std::uint16_t& product) {
    const auto a = id.find(':');
    // Two colons are required. The bus field before the first colon is not used.
    const auto b = a == std::string_view::npos ? a : id.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    const auto v = parse_hex(id.substr(a + 1, b - a - 1));
    // Everything after the second colon is the product field. A third colon there fails the hex
    // parse. "0003:0000054C:00000CE6" yields vendor 0x054C and product 0x0CE6.
    const auto p = parse_hex(id.substr(b + 1));
    if (!v || !p || *v > 0xFFFF || *p > 0xFFFF) return false;
    vendor = static_cast<std::uint16_t>(*v);
    product = static_cast<std::uint16_t>(*p);
    return true;
}

unsigned hidraw_number(const std::string& name) {
    unsigned n = 0;
    // The digits after "hidraw" are parsed; if parsing fails, n stays 0. "hidraw10" gives 10, so
    // hidraw2 sorts before hidraw10, unlike plain string order.
    std::from_chars(name.data() + kHidrawPrefix.size(), name.data() + name.size(), n);
    return n;
}

class HidrawDeviceTree final : public HidDeviceTree {
public:
    HidrawDeviceTree(fs::path sys_root, fs::path dev_root) : sys_(std::move(sys_root)), dev_(std::move(dev_root)) {}

    Result<std::vector<std::string>, OsError> interface_paths() override {
        std::vector<std::string> names;
        std::error_code ec;
        const fs::path dir = sys_ / "class" / "hidraw";
        // If exists fails or returns false, the result is an empty list, not an error.
        if (!fs::exists(dir, ec)) return std::vector<std::string>{};  // no hidraw support: nothing present
        // An iteration error stops the loop and is reported just below.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with(kHidrawPrefix)) names.push_back(name);
        }
        if (ec) return err(OsError{"opendir(" + dir.string() + ")", static_cast<std::uint32_t>(ec.value())});
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return hidraw_number(a) < hidraw_number(b); });
        std::vector<std::string> paths;
        // Each name maps to the same name under the dev root, for example /dev/hidraw3.
        for (const auto& name : names) paths.push_back((dev_ / name).string());
        return paths;
    }

    std::optional<HidInterfaceFacts> query(const std::string& path) override {
        const auto device = device_dir(path);
        // A path that is not exactly <dev_root>/hidraw<digits> has no facts.
        if (!device) return std::nullopt;
        const auto uevent = read_file(*device / "uevent");
        const auto descriptor = read_file(*device / "report_descriptor");
        if (!uevent || !descriptor) return std::nullopt;
        HidInterfaceFacts facts;
        const auto hid_id = uevent_value(*uevent, "HID_ID");
        // A missing or malformed HID_ID rejects the node, even if the ioctl below could have
        // supplied the ids.
        if (!hid_id || !parse_hid_id(*hid_id, facts.vendor_id, facts.product_id)) return std::nullopt;
        const auto caps = parse_report_descriptor(
            std::span(reinterpret_cast<const std::uint8_t*>(descriptor->data()), descriptor->size()));
        // A report descriptor that does not parse rejects the node.
        if (!caps) return std::nullopt;
        facts.usage_page = caps->usage_page;
        facts.usage = caps->usage;
        facts.input_report_len = caps->input_report_len;
        facts.output_report_len = caps->output_report_len;
        facts.feature_report_len = caps->feature_report_len;
        // The serial number is only set when HID_UNIQ is present and non-empty.
        if (auto uniq = uevent_value(*uevent, "HID_UNIQ"); uniq && !uniq->empty()) facts.serial_number = *uniq;

        // A node we cannot open is of no use to a session. When it is a real hidraw node, its own
        // answer on vendor and product wins over the sysfs text.
        posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() < 0) return std::nullopt;
        // hidraw_devinfo holds vendor and product as signed 16-bit fields. The casts keep their
        // bit patterns.
        hidraw_devinfo info{};
        if (::ioctl(fd.get(), HIDIOCGRAWINFO, &info) == 0) {
            facts.vendor_id = static_cast<std::uint16_t>(info.vendor);
            facts.product_id = static_cast<std::uint16_t>(info.product);
        }
        return facts;
    }

    std::string instance_id(const std::string& path) override {
        const auto device = device_dir(path);
        if (!device) return {};
        std::error_code ec;
        // canonical resolves the class/hidraw/.../device link to the real device folder.
        const fs::path real = fs::canonical(*device, ec);
        if (ec) return {};
        // The sys root is resolved too, so a root reached through a link still gives a proper
        // relative path. For example, /sys/devices/a/b gives "devices/a/b".
        const fs::path root = fs::canonical(sys_, ec);
        if (ec) return {};
        const fs::path rel = real.lexically_relative(root);
        // A device that resolves outside the devices tree has no id.
        if (rel.empty() || *rel.begin() != "devices") return {};
        return rel.generic_string();
    }

    std::vector<std::optional<std::string>> ancestor_ids(const std::string& instance_id,
                                                         std::size_t max_levels) override {
        std::vector<std::optional<std::string>> ids;
        // lexically_normal folds "." and "..", so an id like "devices/.." becomes "." and is
        // rejected below.
        const fs::path rel = fs::path(instance_id).lexically_normal();
        // Only ids inside the device tree; "devices" itself is its root and has no parent.
        if (rel.empty() || rel.is_absolute() || *rel.begin() != "devices" || rel == "devices") return ids;
        std::error_code ec;
        // The id must name an existing folder under the sys root.
        if (!fs::is_directory(sys_ / rel, ec)) return ids;
        // From "devices/a/b/c", max_levels 2 gives "devices/a/b" and "devices/a". With max_levels
        // 5 the walk continues to "devices" and stops there. max_levels 0 gives an empty list.
        for (fs::path node = rel.parent_path(); ids.size() < max_levels && !node.empty(); node = node.parent_path()) {
            ids.push_back(node.generic_string());
            if (node == "devices") break;
        }
        return ids;
    }

private:
    // The sysfs HID device behind `<dev_root>/hidrawN`.
    std::optional<fs::path> device_dir(const std::string& path) const {
        const fs::path p(path);
        const std::string name = p.filename().string();
        // The node must sit directly in the dev root and be named hidraw followed by at least one
        // character, which the next check requires to be digits.
        if (p.parent_path() != dev_ || !name.starts_with(kHidrawPrefix) || name.size() == kHidrawPrefix.size()) {
            return std::nullopt;
        }
        if (!std::all_of(name.begin() + kHidrawPrefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        // The returned path is the sysfs link as named, not yet resolved.
        return sys_ / "class" / "hidraw" / name / "device";
    }

    fs::path sys_;
    fs::path dev_;
};

}  // namespace

// Taking the roots as parameters lets the tree be pointed at folders other than /sys and /dev.
std::unique_ptr<HidDeviceTree> posix::make_hidraw_device_tree(fs::path sys_root, fs::path dev_root) {
    return std::make_unique<HidrawDeviceTree>(std::move(sys_root), std::move(dev_root));
}

std::unique_ptr<HidDeviceTree> system_hid_device_tree() {
    return posix::make_hidraw_device_tree("/sys", "/dev");
}

}  // namespace tindrale::platform
