#include "hid/enumerate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/channel.h"
#include "common/log.h"
#include "fakes/fake_hid_device_tree.h"

namespace tindrale::hid::enumerate {
namespace {

using platform::HidInterfaceFacts;

HidInterfaceFacts pad(std::uint16_t product, std::size_t input_len, std::size_t output_len = 48) {
    HidInterfaceFacts f;
    f.vendor_id = 0x054C;
    f.product_id = product;
    f.usage_page = 1;
    f.usage = 5;
    f.input_report_len = input_len;
    f.output_report_len = output_len;
    f.feature_report_len = 64;
    return f;
}

const std::string kUsbPath = "\\\\?\\hid#vid_054c&pid_0ce6&mi_03#8&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string kEdgePath = "\\\\?\\HID#VID_054C&PID_0DF2&MI_03#8&9&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string kBthPath =
    "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&0002054c_pid&0ce6#9&3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string kInstance = "HID\\VID_054C&PID_0CE6&MI_03\\8&1A2B3C&0&0000";

struct ProbeCase {
    const char* name;
    std::string path;
    std::optional<HidInterfaceFacts> facts;
    std::string instance_id;
    std::vector<std::optional<std::string>> parents;
    std::optional<DeviceInfo> expected;
    const char* logged = nullptr;  // the debug message, for the virtual skips
};

DeviceInfo accepted(std::string path, std::string instance_id, std::size_t input, std::size_t output,
                    std::uint16_t product, Transport transport) {
    return DeviceInfo{std::move(path), std::move(instance_id), input, output, 64, product, product == 0x0DF2, transport};
}

TEST(Probe, Outcomes) {
    auto with = [](HidInterfaceFacts f, auto change) {
        change(f);
        return f;
    };
    const ProbeCase cases[] = {
        {"usb dualsense", kUsbPath, pad(0x0CE6, 64), kInstance, {},
         accepted(kUsbPath, kInstance, 64, 48, 0x0CE6, Transport::Usb)},
        {"usb edge", kEdgePath, pad(0x0DF2, 64), "", {}, accepted(kEdgePath, "", 64, 48, 0x0DF2, Transport::Usb)},
        {"edge over bluetooth by length alone", kEdgePath, pad(0x0DF2, 78, 547), "", {},
         accepted(kEdgePath, "", 78, 547, 0x0DF2, Transport::Bluetooth)},
        {"bluetooth by the service class in the path", kBthPath, pad(0x0CE6, 64), "", {},
         accepted(kBthPath, "", 64, 48, 0x0CE6, Transport::Bluetooth)},
        {"bluetooth by BTH in the path", "\\\\?\\HID#BTHENUM#VID_054C", pad(0x0CE6, 77), "", {},
         accepted("\\\\?\\HID#BTHENUM#VID_054C", "", 77, 48, 0x0CE6, Transport::Bluetooth)},
        {"cannot be opened", kUsbPath, std::nullopt, kInstance, {}, std::nullopt},
        {"another vendor", kUsbPath, with(pad(0x0CE6, 64), [](auto& f) { f.vendor_id = 0x045E; }), "", {}, std::nullopt},
        {"a DualShock 4", kUsbPath, pad(0x05C4, 64), "", {}, std::nullopt},
        {"another collection (usage 2)", kUsbPath, with(pad(0x0CE6, 64), [](auto& f) { f.usage = 2; }), "", {},
         std::nullopt},
        {"vendor usage page", kUsbPath, with(pad(0x0CE6, 64), [](auto& f) { f.usage_page = 0xFF00; }), "", {},
         std::nullopt},
        {"usbip path, any case", "\\\\?\\HID#UsbIp2_UDE&VID_054C#1", pad(0x0CE6, 64), "", {}, std::nullopt,
         "tindrale::hid::enumerate: Skipping virtual DualSense HID path"},
        {"virtual serial", kUsbPath, with(pad(0x0CE6, 64), [](auto& f) { f.serial_number = "TINDRALE-VDS-42"; }),
         kInstance, {}, std::nullopt, "tindrale::hid::enumerate: Skipping virtual DualSense by HID serial number"},
        {"real serial", kUsbPath, with(pad(0x0CE6, 64), [](auto& f) { f.serial_number = "a0:ab:51:12:34:56"; }),
         kInstance, {}, accepted(kUsbPath, kInstance, 64, 48, 0x0CE6, Transport::Usb)},
        {"usbip-win2 ancestor", kUsbPath, pad(0x0CE6, 64), kInstance,
         {"USB\\VID_054C&PID_0CE6\\1", "USB\\ROOT_HUB30\\2", "ROOT\\USBIP2_UDE\\0000"}, std::nullopt,
         "tindrale::hid::enumerate: Skipping virtual DualSense by PnP instance/ancestor"},
        {"real ancestors", kUsbPath, pad(0x0CE6, 64), kInstance, {"USB\\VID_054C&PID_0CE6\\1", "HTREE\\ROOT\\0"},
         accepted(kUsbPath, kInstance, 64, 48, 0x0CE6, Transport::Usb)},
    };
    for (const auto& c : cases) {
        fakes::FakeHidDeviceTree tree;
        tree.add(c.path, c.facts, c.instance_id);
        if (!c.instance_id.empty()) tree.parents[c.instance_id] = c.parents;
        testing::internal::CaptureStdout();
        log::init(log::Options{"tindrale::hid=debug", std::nullopt});
        const auto probed = probe_device(c.path, tree);
        log::init(log::Options{});
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(probed, c.expected) << c.name;
        if (c.logged) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name << ": " << logged;
            EXPECT_NE(logged.find("path=" + c.path), std::string::npos) << c.name << ": " << logged;
        } else {
            EXPECT_EQ(logged, "") << c.name;
        }
    }
}

TEST(Probe, VirtualPathsAreNeverOpened) {
    fakes::FakeHidDeviceTree tree;
    tree.add("\\\\?\\hid#usbip#1", pad(0x0CE6, 64));
    EXPECT_FALSE(probe_device("\\\\?\\hid#usbip#1", tree).has_value());
    EXPECT_TRUE(tree.queried.empty());
}

TEST(Probe, FindControllersKeepsEnumerationOrderAndReportsEnumerationFailure) {
    fakes::FakeHidDeviceTree tree;
    tree.add("\\\\?\\hid#vid_046d&pid_c52b#mouse", std::nullopt);
    tree.add(kEdgePath, pad(0x0DF2, 64));
    auto second_collection = pad(0x0CE6, 64);
    second_collection.usage = 2;
    tree.add("\\\\?\\hid#vid_054c&pid_0ce6&col02#2", second_collection);
    tree.add(kUsbPath, pad(0x0CE6, 64));
    const auto found = find_controllers(tree);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].path, kEdgePath);
    EXPECT_EQ((*found)[1].path, kUsbPath);

    tree.enumeration_error = platform::OsError{"SetupDiGetClassDevsW", 13};
    const auto failed = find_controllers(tree);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string(), "Win32 API SetupDiGetClassDevsW failed with HRESULT/code 0x8007000D");
}

TEST(WideToString, StopsAtNulOrCount) {
    EXPECT_EQ(wide_to_string(u"abc\0def", 7), "abc");
    EXPECT_EQ(wide_to_string(u"abcdef", 4), "abcd");
    EXPECT_EQ(wide_to_string(u"abc", 10), "abc");
    EXPECT_EQ(wide_to_string(u"", 0), "");
    EXPECT_EQ(wide_to_string(u"\u00E9\u4E2D", 2), "\xC3\xA9\xE4\xB8\xAD");
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(wide_to_string(std::u16string_view(lone, 3), 3), "a\xEF\xBF\xBD" "b");
}

// An interface notification: filter type, reserved word, class GUID, then the UTF-16 path.
std::vector<std::uint8_t> notification(std::u16string_view path, bool terminate = true) {
    std::vector<std::uint8_t> data(24, 0);
    data[0] = 0;  // device interface
    for (int i = 0; i < 16; ++i) data[8 + i] = static_cast<std::uint8_t>(0xA0 + i);
    for (const char16_t u : path) {
        data.push_back(static_cast<std::uint8_t>(u & 0xFF));
        data.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    if (terminate) data.insert(data.end(), {0, 0});
    return data;
}

TEST(Notification, Buffers) {
    const std::u16string usb = u"\\\\?\\HID#VID_054C&PID_0CE6&MI_03#8&1#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const std::u16string bt =
        u"\\\\?\\HID#{00001124-0000-1000-8000-00805f9b34fb}_VID&0002054c_PID&0df2#9&2#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const std::string usb8 = wide_to_string(usb, usb.size());
    const std::string bt8 = wide_to_string(bt, bt.size());
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(n);
        return v;
    };
    const std::vector<std::uint8_t> odd = [&] {
        auto v = notification(usb, false);
        v.push_back(0x41);  // an odd trailing byte is not a unit
        return v;
    }();
    const struct {
        const char* name;
        std::uint32_t action;
        std::vector<std::uint8_t> data;
        std::optional<HotplugEvent> expected;
    } cases[] = {
        {"usb arrival", 0, notification(usb), HotplugEvent{HotplugKind::Arrival, usb8}},
        {"bluetooth removal", 1, notification(bt), HotplugEvent{HotplugKind::Removal, bt8}},
        {"no terminating NUL", 0, notification(usb, false), HotplugEvent{HotplugKind::Arrival, usb8}},
        {"odd size", 0, odd, HotplugEvent{HotplugKind::Arrival, usb8}},
        {"query remove", 2, notification(usb), std::nullopt},
        {"custom event", 5, notification(usb), std::nullopt},
        {"35 bytes", 0, cut(notification(u"vid_054c"), 35), std::nullopt},
        {"36 bytes, path cut short", 0, cut(notification(u"vid_054c"), 36), std::nullopt},
        {"40 bytes, whole id", 0, cut(notification(u"vid_054c"), 40), HotplugEvent{HotplugKind::Arrival, "vid_054c"}},
        {"another vendor", 0, notification(u"\\\\?\\HID#VID_045E&PID_028E#1"), std::nullopt},
        {"virtual pad", 0, notification(u"\\\\?\\HID#USBIP2#VID_054C&PID_0CE6#1"), std::nullopt},
        {"empty", 0, {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_device_notification(c.action, c.data), c.expected) << c.name;
}

TEST(Notification, CallbackSendsWithoutWaitingAndDropsWhenFull) {
    auto [sender, receiver] = common::make_channel<HotplugEvent>(64);
    const auto data = notification(u"\\\\?\\HID#VID_054C&PID_0CE6#1");
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 65; ++i) EXPECT_EQ(on_device_notification(nullptr, &sender, 0, data.data(), size), 0u);
    EXPECT_EQ(on_device_notification(nullptr, nullptr, 0, data.data(), size), 0u);
    EXPECT_EQ(on_device_notification(nullptr, &sender, 0, nullptr, size), 0u);
    EXPECT_EQ(on_device_notification(nullptr, &sender, 1, data.data(), 35), 0u);
    int received = 0;
    while (auto e = receiver.try_recv()) {
        EXPECT_EQ(e->path, "\\\\?\\HID#VID_054C&PID_0CE6#1");
        ++received;
    }
    EXPECT_EQ(received, 64);
}

}  // namespace
}  // namespace tindrale::hid::enumerate
