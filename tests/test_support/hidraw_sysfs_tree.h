#pragma once
// A temporary sysfs and /dev tree laid out as the kernel lays out hidraw devices:
//   sys/devices/<parents>/<bus>:<vendor>:<product>.<n>/{uevent,report_descriptor}
//   sys/devices/<parents>/<hid device>/hidraw/hidrawN/device -> the HID device
//   sys/class/hidraw/hidrawN -> ../../devices/<parents>/<hid device>/hidraw/hidrawN
//   dev/hidrawN

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace tindrale::test_support {

class HidrawSysfsTree {
public:
    struct Device {
        unsigned number = 0;                 // hidrawN
        std::string parents;                 // below sys/devices, e.g. "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3"
        std::string hid_id;                  // uevent HID_ID, "0003:0000054C:00000CE6"
        std::string uniq;                    // uevent HID_UNIQ
        std::vector<std::uint8_t> descriptor;
        bool dev_node = true;                // whether dev/hidrawN exists
    };

    HidrawSysfsTree() {
        std::filesystem::create_directories(sys() / "class" / "hidraw");
        std::filesystem::create_directories(dev());
    }

    std::filesystem::path sys() const { return dir_.path() / "sys"; }
    std::filesystem::path dev() const { return dir_.path() / "dev"; }

    // The HID device folder relative to sys, e.g. "devices/.../0003:054C:0CE6.0001".
    std::string add(const Device& d) {
        namespace fs = std::filesystem;
        const std::string name = "hidraw" + std::to_string(d.number);
        const std::string hid_dir_name = short_id(d.hid_id) + "." + four_hex(++serial_);
        const fs::path rel = fs::path("devices") / d.parents / hid_dir_name;
        const fs::path hid_dir = sys() / rel;
        fs::create_directories(hid_dir / "hidraw" / name);
        write(hid_dir / "uevent", "DRIVER=playstation\nHID_ID=" + d.hid_id + "\nHID_NAME=Test pad\nHID_PHYS=test\nHID_UNIQ=" +
                                      d.uniq + "\nMODALIAS=hid:test\n");
        write(hid_dir / "report_descriptor", std::string(d.descriptor.begin(), d.descriptor.end()));
        fs::create_directory_symlink("../../../" + hid_dir_name, hid_dir / "hidraw" / name / "device");
        fs::create_directory_symlink(fs::path("../..") / rel / "hidraw" / name, sys() / "class" / "hidraw" / name);
        if (d.dev_node) write(dev() / name, "");
        return rel.generic_string();
    }

private:
    static void write(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // "0003:0000054C:00000CE6" -> "0003:054C:0CE6", as the kernel names the folder.
    static std::string short_id(const std::string& hid_id) {
        return hid_id.substr(0, 5) + hid_id.substr(9, 5) + hid_id.substr(18, 4);
    }
    static std::string four_hex(unsigned n) {
        static const char* digits = "0123456789ABCDEF";
        std::string s(4, '0');
        for (int i = 3; i >= 0; --i, n >>= 4) s[static_cast<std::size_t>(i)] = digits[n & 15];
        return s;
    }

    TempDir dir_;
    unsigned serial_ = 0;
};

}  // namespace tindrale::test_support
