/*
 * Drives VirtualAudioSlot::update through a FakeUsbipDriver and checks which audio device kind is
 * built, when it is attached or replaced, and when a failure is remembered. The driver records
 * each attach and detach and the TCP port it was handed, and listed reads the exported device
 * straight from that port's USB/IP device list. The tests pin the flags down: (true, false, false)
 * gives SpeakerOnly, (true, true, false) Both, (false, true, false) MicOnly, and a third flag set
 * to true gives no device.
 */
#include <gtest/gtest.h>

#include "emu/audio_device/device.h"
#include "usbip/fake_usbip_driver.h"

namespace tindrale::emu::audio_device {
namespace {

using Calls = std::vector<std::string>;

// The device list of a server: its one device's product id and the number of interface records.
std::pair<std::uint16_t, std::size_t> listed(std::uint16_t port) {
    auto conn = platform::TcpStream::connect_loopback(port, std::chrono::milliseconds(2000));
    EXPECT_TRUE(conn);
    std::vector<std::uint8_t> request;
    usbip::append_op_common(request, {usbip::kVersion, usbip::kOpReqDevlist, 0});
    EXPECT_TRUE(conn->write_all(request));
    // The 12-byte reply head plus one device record; within the record, offset 302 holds the
    // big-endian product id and offset 311 the interface count.
    std::vector<std::uint8_t> head(12 + usbip::kDeviceRecordLen);
    EXPECT_EQ(conn->read_exact(head), platform::TcpReadStatus::Complete);
    return {usbip::load_be16(head, 12 + 302), head[12 + 311]};
}

class AudioSlot : public ::testing::Test {
protected:
    std::shared_ptr<test_support::FakeUsbipDriver> driver_ = std::make_shared<test_support::FakeUsbipDriver>();
    VirtualAudioSlot slot_{driver_};
    std::shared_ptr<engine::BtAudioShared> audio_ = engine::make_bt_audio_shared();
};

TEST_F(AudioSlot, UsbSessionsNeverGetTheDevice) {
    // A null audio state must end update before it even asks whether the driver is installed.
    slot_.update(nullptr, true, true, false);
    EXPECT_EQ(driver_->installed_checks, 0);
    EXPECT_EQ(slot_.device(), nullptr);
}

TEST_F(AudioSlot, KindFollowsTheWishesAndAChangeReplacesTheDevice) {
    slot_.update(audio_, true, false, false);
    ASSERT_NE(slot_.device(), nullptr);
    EXPECT_EQ(slot_.device()->kind(), VirtualAudioKind::SpeakerOnly);
    EXPECT_TRUE(audio_->virtual_audio_attached.get());
    const std::uint16_t first_port = driver_->last_tcp_port;
    EXPECT_EQ(listed(first_port), (std::pair<std::uint16_t, std::size_t>{0xD5A1, 2}));
    slot_.update(audio_, true, false, false);  // same wish: nothing happens
    EXPECT_EQ(driver_->calls, (Calls{"attach 1-1"}));

    slot_.update(audio_, true, true, false);
    ASSERT_NE(slot_.device(), nullptr);
    EXPECT_EQ(slot_.device()->kind(), VirtualAudioKind::Both);
    // A new kind detaches the old device first. The detach names port 7 because
    // FakeUsbipDriver::attach always returns 7. The new device is served on a fresh TCP port, and
    // the old server no longer accepts connections.
    EXPECT_EQ(driver_->calls, (Calls{"attach 1-1", "detach 7", "attach 1-1"}));
    EXPECT_NE(driver_->last_tcp_port, first_port);
    EXPECT_EQ(listed(driver_->last_tcp_port), (std::pair<std::uint16_t, std::size_t>{0xD5A0, 3}));
    EXPECT_FALSE(platform::TcpStream::connect_loopback(first_port, std::chrono::milliseconds(500)));

    slot_.update(audio_, true, true, true);  // the virtual DualSense brings its own audio
    EXPECT_EQ(slot_.device(), nullptr);
    EXPECT_FALSE(audio_->virtual_audio_attached.get());
    slot_.update(audio_, false, true, false);
    ASSERT_NE(slot_.device(), nullptr);
    EXPECT_EQ(slot_.device()->kind(), VirtualAudioKind::MicOnly);
}

TEST_F(AudioSlot, AFailedKindIsNotRetriedUntilTheWishesChange) {
    driver_->installed = false;
    // The second identical wish reuses the remembered failure, so there is no second installed
    // check. Only a different wish in between clears it.
    slot_.update(audio_, true, false, false);
    slot_.update(audio_, true, false, false);
    EXPECT_EQ(driver_->installed_checks, 1);
    slot_.update(audio_, false, false, false);
    slot_.update(audio_, true, false, false);
    EXPECT_EQ(driver_->installed_checks, 2);

    driver_->installed = true;
    driver_->attach_error = dualsense::driver::ToolError::attach_failed(1, "no");
    slot_.update(audio_, false, true, false);
    EXPECT_EQ(slot_.device(), nullptr);
    EXPECT_FALSE(audio_->virtual_audio_attached.get());
    // The failed attach stopped its server.
    EXPECT_FALSE(platform::TcpStream::connect_loopback(driver_->last_tcp_port, std::chrono::milliseconds(500)));
    // The same wish after a failed attach is not tried again, so the call list still holds one
    // attach.
    slot_.update(audio_, false, true, false);
    EXPECT_EQ(driver_->calls, (Calls{"attach 1-1"}));
}

}  // namespace
}  // namespace tindrale::emu::audio_device
