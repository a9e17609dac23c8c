#include "hid/virtual_ids.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_hid_device_tree.h"

namespace tindrale::hid {
namespace {

using enumerate::is_virtual_by_ancestry;
using enumerate::is_virtual_device_id;

TEST(VirtualIds, FixedPatterns) {
    const struct {
        const char* id;
        bool is_virtual;
    } cases[] = {
        {"", false},
        {"\\\\?\\hid#usbip2_ude#1&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", true},
        {"\\\\?\\HID#USBIP#0001", true},
        {"USB\\VID_054C&PID_0CE6\\TINDRALE-VDS-0001", true},
        {"tindrale_vds", true},
        {"HID\\VHF\\1&2", true},
        {"hid#vhf#1", true},
        {"ROOT\\USB\\0000", true},
        {"root\\usb\\", true},
        {"ROOT\\USB", false},
        {"ROOT\\USB0000", false},
        {"USB\\VID_054C&PID_0CE6\\5&2F0A3B1&0&2", false},
        {"\\\\?\\hid#vid_054c&pid_0ce6&mi_03#8&1a2b#{4d1e55b2-f16f-11cf-88cb-001111000030}", false},
        {"vhf", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_virtual_device_id(c.id), c.is_virtual) << c.id;
}

TEST(VirtualIds, RegisteredSerialsMatchInsideLongerIdsUntilUnregistered) {
    const std::string id = "USB\\VID_054C&PID_0CE6\\ABCD1234EF&0";
    ASSERT_FALSE(is_virtual_device_id(id));
    enumerate::register_virtual_id(" \t AbCd1234Ef\u3000");  // trimmed (Unicode space too) and lower-cased
    EXPECT_TRUE(is_virtual_device_id(id));
    EXPECT_TRUE(is_virtual_device_id("abcd1234ef"));
    EXPECT_FALSE(is_virtual_device_id("abcd1234e"));
    enumerate::unregister_virtual_id("ABCD1234EF  ");
    EXPECT_FALSE(is_virtual_device_id(id));
    // The fixed rules still hold afterwards.
    EXPECT_TRUE(is_virtual_device_id("ROOT\\USB\\0001"));
    enumerate::unregister_virtual_id("never registered");
}

TEST(VirtualIds, BlankEntriesAreNotRegistered) {
    // As a substring a blank entry would match every id, real controllers included.
    for (const char* blank : {"", "   ", "\t\n", "\u00A0\u2003"}) {
        enumerate::register_virtual_id(blank);
        EXPECT_FALSE(is_virtual_device_id("USB\\VID_054C&PID_0CE6\\5&2F0A3B1&0&2")) << '"' << blank << '"';
    }
}

TEST(VirtualIds, AncestryChains) {
    using Chain = std::vector<std::optional<std::string>>;
    const std::string real = "HID\\VID_054C&PID_0CE6&MI_03\\7&2A3B&0&0000";
    const struct {
        const char* name;
        std::string id;
        std::optional<Chain> parents;  // none: the id names no device node
        bool is_virtual;
    } cases[] = {
        {"empty id", "", Chain{"ROOT\\USB\\0000"}, false},
        {"id itself virtual", "ROOT\\USB\\0000\\x", std::nullopt, true},
        {"unknown node", real, std::nullopt, false},
        {"real chain to the root", real,
         Chain{"USB\\VID_054C&PID_0CE6\\5&1", "USB\\ROOT_HUB30\\4&2", "PCI\\VEN_8086&DEV_A36D\\3&1", "ACPI\\PNP0A08\\0",
               "HTREE\\ROOT\\0"},
         false},
        {"usbip-win2 bus above", real, Chain{"USB\\VID_054C&PID_0CE6\\1", "USB\\ROOT_HUB30\\1", "ROOT\\USBIP2_UDE\\0000"},
         true},
        {"VHF parent", real, Chain{"HID\\VHF\\2"}, true},
        {"root stops the walk", real, Chain{"USB\\VID_054C\\1", "htree\\root\\0", "ROOT\\USB\\0000"}, false},
        {"root spelt longer is no root", real, Chain{"HTREE\\ROOT\\00", "ROOT\\USB\\0000"}, true},
        {"unreadable level is skipped", real, Chain{std::nullopt, std::nullopt, "ROOT\\USB\\0007"}, true},
        {"virtual at the eighth level", real, Chain{"a", "b", "c", "d", "e", "f", "g", "ROOT\\USB\\0008"}, true},
        {"virtual at the ninth level", real, Chain{"a", "b", "c", "d", "e", "f", "g", "h", "ROOT\\USB\\0009"}, false},
    };
    for (const auto& c : cases) {
        fakes::FakeHidDeviceTree tree;
        if (c.parents) tree.parents[c.id] = *c.parents;
        EXPECT_EQ(is_virtual_by_ancestry(c.id, tree), c.is_virtual) << c.name;
    }
}

TEST(VirtualIds, AncestryUsesTheRegistry) {
    fakes::FakeHidDeviceTree tree;
    const std::string id = "HID\\VID_054C&PID_0CE6\\1";
    tree.parents[id] = {"USB\\VID_054C&PID_0CE6\\SERIAL-OF-THE-VIRTUAL-PAD"};
    EXPECT_FALSE(is_virtual_by_ancestry(id, tree));
    enumerate::register_virtual_id("serial-of-the-virtual-pad");
    EXPECT_TRUE(is_virtual_by_ancestry(id, tree));
    enumerate::unregister_virtual_id("serial-of-the-virtual-pad");
    EXPECT_FALSE(is_virtual_by_ancestry(id, tree));
}

}  // namespace
}  // namespace tindrale::hid
