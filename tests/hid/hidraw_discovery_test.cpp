// Discovery and device access through the real hidraw code: a temporary sysfs tree with DualSense
// and DualSense Edge report descriptors, and a socket pair in place of a device node.

#include <fcntl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "hid/device.h"
#include "hid/enumerate.h"
#include "platform/posix/hidraw_device_tree.h"
#include "platform/posix/hidraw_transport.h"
#include "protocol/output.h"
#include "test_support/dualsense_descriptors.h"
#include "test_support/hidraw_sysfs_tree.h"

namespace tindrale::hid {
namespace {

using namespace std::chrono_literals;

TEST(HidrawDiscovery, FindsRealControllersOnly) {
    test_support::HidrawSysfsTree sysfs;
    const auto usb = test_support::dualsense_usb_descriptor();
    const auto bt = test_support::dualsense_bluetooth_descriptor();
    const auto edge = test_support::dualsense_edge_usb_descriptor();
    const std::string pad = sysfs.add({0, "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3", "0003:0000054C:00000CE6", "", usb});
    sysfs.add({1, "pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0", "0003:0000046D:0000C52B", "",
               {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0x81, 0x06, 0xC0}});
    const std::string edge_bt =
        sysfs.add({2, "pci0000:00/0000:00:14.0/usb1/1-10/1-10:1.0/bluetooth/hci0/hci0:256", "0005:0000054C:00000DF2",
                   "a0:ab:51:12:34:56", bt});
    const std::string edge_usb = sysfs.add({3, "pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.3", "0003:0000054C:00000DF2", "", edge});
    // The program's own virtual pad: by its serial, and by a usbip bus above it.
    sysfs.add({4, "platform/vhci_hcd.0/usb3/3-1/3-1:1.0", "0003:0000054C:00000CE6", "TINDRALE-VDS-0001", usb});
    sysfs.add({5, "platform/usbip-vhci/usb4/4-1/4-1:1.0", "0003:0000054C:00000CE6", "", usb});
    // A DualShock 4 and a pad whose node is gone.
    sysfs.add({6, "pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.3", "0003:0000054C:000005C4", "", usb});
    sysfs.add({7, "pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.3", "0003:0000054C:00000CE6", "", usb, false});

    const auto tree = platform::posix::make_hidraw_device_tree(sysfs.sys(), sysfs.dev());
    const auto found = enumerate::find_controllers(*tree);
    ASSERT_TRUE(found.ok());
    const auto dev = [&](const char* name) { return (sysfs.dev() / name).string(); };
    EXPECT_EQ(*found, (std::vector<DeviceInfo>{
                          {dev("hidraw0"), pad, 64, 48, 64, 0x0CE6, false, Transport::Usb},
                          {dev("hidraw2"), edge_bt, 78, 547, 64, 0x0DF2, true, Transport::Bluetooth},
                          {dev("hidraw3"), edge_usb, 64, 48, 64, 0x0DF2, true, Transport::Usb},
                      }));
}

TEST(HidrawDiscovery, OversizedFeatureReportIsRefusedAtOpenAndTheOtherPadsGoOn) {
    namespace d = test_support::dualsense_descriptor_parts;
    // A pad that declares one feature report of 65536 fields of 2^24 bits: 128 GiB.
    const std::vector<std::uint8_t> huge_feature{
        0x85, 0x05, 0x09, 0x33,              // Report ID (5), Usage (0x33)
        0x77, 0x00, 0x00, 0x00, 0x01,        // Report Size (2^24 bits)
        0x97, 0x00, 0x00, 0x01, 0x00,        // Report Count (65536)
        0xB1, 0x02,                          // Feature (Data,Var,Abs)
    };
    const auto hostile = d::join({&d::kGamePadOpen, &d::kUsbInput, &d::kUsbOutput, &huge_feature, &d::kClose});
    test_support::HidrawSysfsTree sysfs;
    sysfs.add({0, "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3", "0003:0000054C:00000CE6", "", hostile});
    sysfs.add({1, "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.3", "0003:0000054C:00000CE6", "",
               test_support::dualsense_usb_descriptor()});

    const auto tree = platform::posix::make_hidraw_device_tree(sysfs.sys(), sysfs.dev());
    const auto found = enumerate::find_controllers(*tree);
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 2u);
    constexpr std::size_t k128GiB = std::size_t{1} << 37;
    EXPECT_EQ((*found)[0].feature_report_len, k128GiB + 1);  // the report id byte counted

    const auto refused = HidDevice::open((*found)[0]);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().to_string(),
              "HID feature report size out of bounds (feature=137438953473, at most 65536)");
    auto opened = HidDevice::open((*found)[1]);
    ASSERT_TRUE(opened.ok()) << opened.error().to_string();
    EXPECT_EQ(opened->info().feature_report_len, 64u);
}

TEST(HidrawDiscovery, OpenedDeviceOverTheRealTransport) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    platform::posix::UniqueFd peer(fds[1]);
    auto stop = *platform::StopEvent::create();
    DeviceInfo info{"/dev/hidraw0", "", 64, 48, 64, 0x0CE6, false, Transport::Usb};
    HidDevice device(info, platform::posix::make_hidraw_transport(platform::posix::UniqueFd(fds[0]), stop), stop);

    std::vector<std::uint8_t> report(64, 0);
    report[0] = 0x01;
    report[1] = 0x80;
    ASSERT_EQ(::send(peer.get(), report.data(), report.size(), 0), 64);
    const auto read = device.read(250ms);
    ASSERT_EQ(read.status, HidRead::Status::Report);
    EXPECT_EQ(std::vector<std::uint8_t>(read.report.begin(), read.report.end()), report);
    EXPECT_EQ(device.read(1ms).status, HidRead::Status::Timeout);

    protocol::OutputState state;
    state.motors_valid = true;
    state.left_motor = 200;
    std::uint8_t sequence = 0;
    device.write_output(state, sequence);
    std::vector<std::uint8_t> sent(100);
    ASSERT_EQ(::recv(peer.get(), sent.data(), sent.size(), 0), 48);
    EXPECT_EQ(sent[0], 0x02);
    EXPECT_EQ(sent[1], 0x03);  // motors valid
    EXPECT_EQ(sent[4], 200);   // left motor at payload byte 3

    const auto calibration = device.read_calibration();
    ASSERT_FALSE(calibration.ok());
    EXPECT_EQ(calibration.error().to_string(), "OS error in HidD_GetFeature(0x05): code 25");

    peer.reset();
    EXPECT_EQ(device.read(250ms).status, HidRead::Status::Gone);
}

}  // namespace
}  // namespace tindrale::hid
