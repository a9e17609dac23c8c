// The hidraw transport and device tree: the real code over a temporary sysfs tree, and over a
// socket pair standing in for the device node.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/hid_transport.h"
#include "platform/posix/hidraw_device_tree.h"
#include "platform/posix/hidraw_transport.h"
#include "test_support/dualsense_descriptors.h"
#include "test_support/hidraw_sysfs_tree.h"

namespace tindrale::platform {
namespace {

using namespace std::chrono_literals;
using S = HidReadResult::Status;

const char* kUsbParents = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3";
const char* kBtParents = "pci0000:00/0000:00:14.0/usb1/1-10/1-10:1.0/bluetooth/hci0/hci0:256";

TEST(HidrawDeviceTree, EnumeratesAndQueriesInterfaces) {
    test_support::HidrawSysfsTree sysfs;
    const std::string usb = sysfs.add({0, kUsbParents, "0003:0000054C:00000CE6", "",
                                       test_support::dualsense_usb_descriptor()});
    const std::string bt = sysfs.add({10, kBtParents, "0005:0000054C:00000DF2", "a0:ab:51:12:34:56",
                                      test_support::dualsense_bluetooth_descriptor()});
    sysfs.add({2, "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", "0003:0000046D:0000C31C", "",
               {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xC0}});
    // The trailing false leaves hidraw3 without a device node; hidraw4 gets a descriptor that
    // stops in the middle of an item. Both are still listed by enumeration, but a query for either
    // yields nothing.
    sysfs.add({3, kUsbParents, "0003:0000054C:00000CE6", "", test_support::dualsense_usb_descriptor(), false});
    sysfs.add({4, kUsbParents, "0003:0000054C:00000CE6", "", {0x05, 0x01, 0x26}});

    const auto tree = posix::make_hidraw_device_tree(sysfs.sys(), sysfs.dev());
    const auto paths = tree->interface_paths();
    ASSERT_TRUE(paths.ok());
    const auto dev = [&](const char* name) { return (sysfs.dev() / name).string(); };
    // The paths are in numeric order, so hidraw10 comes last; a plain string sort would put
    // "hidraw10" before "hidraw2".
    EXPECT_EQ(*paths, (std::vector<std::string>{dev("hidraw0"), dev("hidraw2"), dev("hidraw3"), dev("hidraw4"),
                                                dev("hidraw10")}));

    const auto usb_facts = tree->query(dev("hidraw0"));
    ASSERT_TRUE(usb_facts.has_value());
    EXPECT_EQ(*usb_facts, (HidInterfaceFacts{0x054C, 0x0CE6, 1, 5, 64, 48, 64, std::nullopt}));
    const auto bt_facts = tree->query(dev("hidraw10"));
    ASSERT_TRUE(bt_facts.has_value());
    // Vendor and product come from the id string's two hexadecimal fields. The Bluetooth interface
    // carries the address given to add, while the USB interface's empty string becomes nullopt.
    EXPECT_EQ(*bt_facts, (HidInterfaceFacts{0x054C, 0x0DF2, 1, 5, 78, 547, 64, "a0:ab:51:12:34:56"}));
    const auto keyboard = tree->query(dev("hidraw2"));
    ASSERT_TRUE(keyboard.has_value());
    EXPECT_EQ(keyboard->usage, 6);

    EXPECT_FALSE(tree->query(dev("hidraw3")).has_value()) << "no device node to open";
    EXPECT_FALSE(tree->query(dev("hidraw4")).has_value()) << "broken report descriptor";
    EXPECT_FALSE(tree->query(dev("hidraw99")).has_value());
    // A valid node name under the sys root is still refused: only paths under the dev root are
    // answered, and a name whose suffix is not a number is refused as well.
    EXPECT_FALSE(tree->query((sysfs.sys() / "hidraw0").string()).has_value()) << "outside the dev root";
    EXPECT_FALSE(tree->query(dev("hidrawx")).has_value());

    // instance_id gives back exactly the string that add returned for that interface.
    EXPECT_EQ(tree->instance_id(dev("hidraw0")), usb);
    EXPECT_EQ(tree->instance_id(dev("hidraw10")), bt);
    EXPECT_EQ(tree->instance_id(dev("hidraw99")), "");

    // Parents nearest first, up to the tree's root.
    EXPECT_EQ(tree->ancestor_ids(usb, 8),
              (std::vector<std::optional<std::string>>{
                  "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3", "devices/pci0000:00/0000:00:14.0/usb1/1-2",
                  "devices/pci0000:00/0000:00:14.0/usb1", "devices/pci0000:00/0000:00:14.0", "devices/pci0000:00",
                  "devices"}));
    // With a limit of 3 the Bluetooth chain, which is longer, is cut to 3 entries.
    EXPECT_EQ(tree->ancestor_ids(bt, 3).size(), 3u);
    EXPECT_TRUE(tree->ancestor_ids("devices/nothing/here", 8).empty());
    // An id that climbs out with "..", an absolute path and an empty id all give an empty list, as
    // an unknown id does.
    EXPECT_TRUE(tree->ancestor_ids("devices/../class/hidraw", 8).empty());
    EXPECT_TRUE(tree->ancestor_ids("/etc", 8).empty());
    EXPECT_TRUE(tree->ancestor_ids("", 8).empty());
}

TEST(HidrawDeviceTree, MissingHidrawClassIsAnEmptySystem) {
    test_support::TempDir empty;
    // A root without the hidraw class folder counts as a system with no devices: ok with an empty
    // list, not an error.
    const auto tree = posix::make_hidraw_device_tree(empty.path(), empty.path());
    const auto paths = tree->interface_paths();
    ASSERT_TRUE(paths.ok());
    EXPECT_TRUE(paths->empty());
}

// One end of a datagram socket pair as the device node, the other as the device.
struct SocketDevice {
    SocketDevice() {
        int fds[2];
        // SOCK_SEQPACKET keeps each send as one message, as a hidraw node keeps reports whole.
        // Only the transport's end is non-blocking; the peer stays blocking.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        stop = *StopEvent::create();
        transport = posix::make_hidraw_transport(posix::UniqueFd(fds[0]), stop);
        peer.reset(fds[1]);
    }
    void send(std::vector<std::uint8_t> bytes) const {
        ASSERT_EQ(::send(peer.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    std::shared_ptr<StopEvent> stop;
    std::unique_ptr<HidTransport> transport;
    posix::UniqueFd peer;
};

TEST(HidrawTransport, ReadsReportsTimeOutsAndStops) {
    SocketDevice d;
    std::vector<std::uint8_t> buffer(128, 0xEE);
    d.send({0x01, 0x80, 0x7F});
    auto r = d.transport->read(buffer, 250ms);
    ASSERT_EQ(r.status, S::Data);
    ASSERT_EQ(r.length, 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 3), (std::vector<std::uint8_t>{1, 0x80, 0x7F}));

    // A report longer than the buffer is cut to the buffer.
    d.send(std::vector<std::uint8_t>(100, 0x31));
    // A 100-byte report read into 78 bytes reports a length of 78. The following 5 ms read times
    // out, so the other 22 bytes were not delivered as a second report.
    r = d.transport->read(std::span(buffer).first(78), 250ms);
    ASSERT_EQ(r.status, S::Data);
    EXPECT_EQ(r.length, 78u);

    EXPECT_EQ(d.transport->read(buffer, 5ms).status, S::Timeout);
    // A zero timeout is a single check and still ends in Timeout, not an error.
    EXPECT_EQ(d.transport->read(buffer, 0ms).status, S::Timeout);

    // A ready report wins over the stop event, then the stop is seen.
    d.send({0x01});
    d.stop->signal();
    // When a report is already waiting and the stop has been signalled, the report is returned
    // first; the next read sees the stop.
    EXPECT_EQ(d.transport->read(buffer, 250ms).status, S::Data);
    EXPECT_EQ(d.transport->read(buffer, 250ms).status, S::Stopped);
}

TEST(HidrawTransport, StopEndsAWaitingRead) {
    SocketDevice d;
    std::vector<std::uint8_t> buffer(64);
    HidReadResult r;
    // The stop may be signalled before the read starts; it stays signalled, so the read ends as
    // Stopped either way.
    std::thread reader([&] { r = d.transport->read(buffer, std::chrono::milliseconds(60'000)); });
    d.stop->signal();
    reader.join();
    EXPECT_EQ(r.status, S::Stopped);
}

TEST(HidrawTransport, ClosedDeviceIsGone) {
    SocketDevice d;
    std::vector<std::uint8_t> buffer(64);
    // Closing the peer makes the next read end as Gone, not as Timeout.
    d.peer.reset();
    EXPECT_EQ(d.transport->read(buffer, 250ms).status, S::Gone);
}

TEST(HidrawTransport, WritesWholeReportsAndTimesOutWhenFull) {
    SocketDevice d;
    const std::vector<std::uint8_t> report{0x02, 0x03, 0x00, 0x10, 0x20};
    EXPECT_EQ(d.transport->write(report, 50ms).status, HidWriteResult::Status::Written);
    std::vector<std::uint8_t> got(64);
    ASSERT_EQ(::recv(d.peer.get(), got.data(), got.size(), 0), 5);
    got.resize(5);
    EXPECT_EQ(got, report);

    // Nobody reads: the socket fills up and a write gives up within its limit.
    const std::vector<std::uint8_t> big(547, 0x31);
    HidWriteResult w;
    // Writes 547-byte reports that nobody reads until one is not Written; the cap of 100000 keeps
    // the loop finite, and the first failure must be TimedOut with the code ETIMEDOUT.
    for (int i = 0; i < 100000; ++i) {
        w = d.transport->write(big, 5ms);
        if (w.status != HidWriteResult::Status::Written) break;
    }
    EXPECT_EQ(w.status, HidWriteResult::Status::TimedOut);
    EXPECT_EQ(w.code, static_cast<std::uint32_t>(ETIMEDOUT));

    // The device went away with reports unread; a socket would also raise SIGPIPE, a hidraw node not.
    ::signal(SIGPIPE, SIG_IGN);
    d.peer.reset();
    const auto closed = d.transport->write(report, 50ms);
    EXPECT_EQ(closed.status, HidWriteResult::Status::Failed);
    // With reports still unread when the peer closes, the error can come back as either ECONNRESET
    // or EPIPE, so both are accepted.
    EXPECT_TRUE(closed.code == ECONNRESET || closed.code == EPIPE) << closed.code;
}

TEST(HidrawTransport, FeatureRequestOnANonHidNodeFails) {
    SocketDevice d;
    std::vector<std::uint8_t> buffer(64, 0);
    buffer[0] = 0x05;
    const auto r = d.transport->get_feature(buffer);
    ASSERT_FALSE(r.ok());
    // A socket is no HID node, so the feature ioctl fails with ENOTTY, and the error names the
    // ioctl request.
    EXPECT_EQ(r.error().call, "ioctl(HIDIOCGFEATURE)");
    EXPECT_EQ(r.error().code, static_cast<std::uint32_t>(ENOTTY));
}

TEST(HidrawTransport, OpenOfAMissingNodeNamesTheCall) {
    const auto r = open_hid_transport("/nonexistent/hidraw0", HidAccess::ReadWrite, nullptr);
    ASSERT_FALSE(r.ok());
    // The error compares equal to an OsError naming "open" with ENOENT, so the failing call and
    // the errno are both kept.
    EXPECT_EQ(r.error(), (OsError{"open", static_cast<std::uint32_t>(ENOENT)}));
}

TEST(StopEvent, StaysSignalled) {
    const auto stop = *StopEvent::create();
    EXPECT_FALSE(stop->is_signalled());
    // Before any signal, a 1 ms wait returns false; signalling twice is harmless, and the event
    // stays set after a successful wait.
    EXPECT_FALSE(stop->wait(1ms));
    stop->signal();
    stop->signal();
    EXPECT_TRUE(stop->is_signalled());
    EXPECT_TRUE(stop->wait(0ms));
    EXPECT_TRUE(stop->is_signalled());
}

}  // namespace
}  // namespace tindrale::platform
