#include <gtest/gtest.h>

#include "platform/device_io.h"

namespace tindrale::platform {
namespace {

// The drivers reached through control devices exist on no test machine (Linux has none, the Wine
// prefix has none installed): lookups find nothing and opens fail with the system's number.
TEST(SystemDeviceAccess, AbsentDriversAreReportedMissing) {
    DeviceAccess& access = system_device_access();
    const InterfaceClassId unknown{0x5E1F0D2A, 0x7C3B, 0x4E8D, {0x9A, 0x61, 0x0B, 0x2F, 0x44, 0x17, 0xC8, 0xD3}};
    auto path = access.first_interface_path(unknown);
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->has_value());
    for (const bool overlapped : {false, true}) {
        auto device = access.open(R"(\\.\TindraleNoSuchDevice)", overlapped);
        ASSERT_FALSE(device);
        EXPECT_NE(device.error(), 0u);
    }
    EXPECT_FALSE(access.exists(R"(\\.\TindraleNoSuchDevice)"));
}

TEST(SystemDeviceAccess, RequestsADeviceDoesNotKnowAreRefused) {
    // The null device takes no I/O control requests; Linux has no such device path.
    auto device = system_device_access().open(R"(\\.\NUL)", true);
    if (!device) GTEST_SKIP() << "no null device under this name";
    auto channel = (*device)->open_channel();
    ASSERT_TRUE(channel);
    const std::uint8_t record[8] = {8, 0, 0, 0, 1, 0, 0, 0};
    auto sent = (*channel)->send_within(0x002AA00C, record, std::chrono::milliseconds(1000));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().stage, OverlappedFailure::Stage::Refused);
    EXPECT_NE(sent.error().code, 0u);
    std::uint8_t out = 0xEE;
    const ControlReply reply = (*device)->control(0x80016010, {}, {&out, 1});
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.error, 0u);
}

TEST(SystemDeviceAccess, DriveLetterDeviceName) {
    // Windows (and Wine) name the device behind C:; Linux has no drive letters.
    auto name = system_device_access().dos_device_name('C');
    if (name) {
        ASSERT_FALSE(name->empty());
        EXPECT_EQ(name->front(), '\\') << *name;
    } else {
        EXPECT_EQ(name.error().call, "QueryDosDeviceW");
    }
}

}  // namespace
}  // namespace tindrale::platform
