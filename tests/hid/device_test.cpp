#include "hid/device.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "fakes/fake_hid_device.h"
#include "protocol/calibration.h"
#include "protocol/output.h"

namespace tindrale::hid {
namespace {

using fakes::FakeHidScript;
using fakes::FakeHidStep;

TEST(HidError, DisplayTexts) {
    const struct {
        HidError error;
        const char* text;
    } cases[] = {
        {HidError::win32("CreateFileW", 0x80070005u), "Win32 API CreateFileW failed with HRESULT/code 0x80070005"},
        {HidError::win32_from_code("CreateEventW", 5), "Win32 API CreateEventW failed with HRESULT/code 0x80070005"},
        {HidError::win32_from_code("SetupDiGetClassDevsW", 0x1234ABCD),
         "Win32 API SetupDiGetClassDevsW failed with HRESULT/code 0x8007ABCD"},
        {HidError::win32_from_code("X", 0), "Win32 API X failed with HRESULT/code 0x00000000"},
        {HidError::win32_from_code("X", 0x80004005u), "Win32 API X failed with HRESULT/code 0x80004005"},
        {HidError::os("HidD_GetFeature(0x05)", 31), "OS error in HidD_GetFeature(0x05): code 31"},
        {HidError::os("ReadFile", 4294967295u), "OS error in ReadFile: code 4294967295"},
        {HidError::cfg_mgr("CM_Register_Notification", 0x1F),
         "CfgMgr32 CM_Register_Notification failed with CONFIGRET 0x0000001F"},
        {HidError::report_size(0, 48), "HID report size out of bounds (input=0, output=48)"},
        {HidError::feature_report_size(65537), "HID feature report size out of bounds (feature=65537, at most 65536)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(HidDevice, OpenRejectsReportLengthsOutsideBounds) {
    const struct {
        std::size_t input, output;
    } cases[] = {{0, 48}, {64, 0}, {4097, 48}, {64, 4097}};
    for (const auto& c : cases) {
        DeviceInfo info = fakes::dualsense_info(Transport::Usb);
        info.input_report_len = c.input;
        info.output_report_len = c.output;
        const auto opened = HidDevice::open(info);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), HidError::report_size(c.input, c.output));
    }
}

TEST(HidDevice, OpenRefusesFeatureReportsLongerThanHidAllows) {
    // Up to 64 KiB the open goes on to the path (missing here); beyond, it is refused first.
    const struct {
        std::size_t feature;
        bool refused;
    } cases[] = {{0, false}, {65536, false}, {65537, true}, {(std::size_t{1} << 37) + 1, true}};
    for (const auto& c : cases) {
        DeviceInfo info = fakes::dualsense_info(Transport::Usb);
        info.path = "/nonexistent/tindrale-hid-device";
        info.feature_report_len = c.feature;
        const auto opened = HidDevice::open(info);
        ASSERT_FALSE(opened.ok());
        if (c.refused) {
            EXPECT_EQ(opened.error(), HidError::feature_report_size(c.feature));
        } else {
            EXPECT_EQ(opened.error().kind, HidError::Kind::Win32) << c.feature;
        }
    }
}

TEST(HidDevice, OpenOfAMissingPathIsAWin32Error) {
    DeviceInfo info = fakes::dualsense_info(Transport::Usb);
    info.path = "/nonexistent/tindrale-hid-device";
    const auto opened = HidDevice::open(info);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, HidError::Kind::Win32);
    EXPECT_EQ(opened.error().code & 0xFFFF0000u, 0x80070000u);
}

TEST(HidWriteHandle, OpenOfAMissingPathIsAWin32Error) {
    const auto opened = HidWriteHandle::open("/nonexistent/tindrale-hid-device");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, HidError::Kind::Win32);
    EXPECT_EQ(opened.error().code & 0xFFFF0000u, 0x80070000u);
}

TEST(HidDevice, ReadsMapEveryOutcome) {
    auto script = std::make_shared<FakeHidScript>();
    std::vector<std::uint8_t> long_report(100, 0x31);
    script->reads = {FakeHidStep::data({0x01, 0x7F, 0x80}), FakeHidStep::data(long_report), FakeHidStep::timeout(),
                     FakeHidStep::failed("ReadFile", 5), FakeHidStep::gone()};
    auto device = fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Bluetooth), script);

    auto r = device.read(std::chrono::milliseconds(250));
    ASSERT_EQ(r.status, HidRead::Status::Report);
    EXPECT_EQ(std::vector<std::uint8_t>(r.report.begin(), r.report.end()), (std::vector<std::uint8_t>{1, 0x7F, 0x80}));
    // Never more than the input report length.
    r = device.read(std::chrono::milliseconds(10));
    ASSERT_EQ(r.status, HidRead::Status::Report);
    EXPECT_EQ(r.report.size(), 78u);
    EXPECT_EQ(device.read(std::chrono::milliseconds(10)).status, HidRead::Status::Timeout);
    r = device.read(std::chrono::milliseconds(10));
    ASSERT_EQ(r.status, HidRead::Status::Failed);
    EXPECT_EQ(r.error->to_string(), "OS error in ReadFile: code 5");
    EXPECT_EQ(device.read(std::chrono::milliseconds(10)).status, HidRead::Status::Gone);

    EXPECT_EQ(script->read_timeouts,
              (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(250), std::chrono::milliseconds(10),
                                                      std::chrono::milliseconds(10), std::chrono::milliseconds(10),
                                                      std::chrono::milliseconds(10)}));
}

TEST(HidDevice, StopEventEndsReadsAndReleaseSignalsIt) {
    auto script = std::make_shared<FakeHidScript>();
    script->reads = {FakeHidStep::data({0x01})};
    std::shared_ptr<platform::StopEvent> stop;
    {
        auto device = fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), script);
        stop = device.stop_event();
        ASSERT_FALSE(stop->is_signalled());
        stop->signal();
        EXPECT_EQ(device.read(std::chrono::milliseconds(250)).status, HidRead::Status::Stopped);
        EXPECT_FALSE(script->closed);
    }
    EXPECT_TRUE(script->closed);
    EXPECT_TRUE(stop->is_signalled());

    // A moved device releases once, at the end of its last owner.
    auto other = std::make_shared<FakeHidScript>();
    auto first = fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), other);
    const auto event = first.stop_event();
    HidDevice second = std::move(first);
    EXPECT_FALSE(event->is_signalled());
    EXPECT_FALSE(other->closed);
    { HidDevice third = std::move(second); }
    EXPECT_TRUE(event->is_signalled());
    EXPECT_TRUE(other->closed);
}

TEST(HidDevice, FeatureReportsNameTheIdOnFailure) {
    auto script = std::make_shared<FakeHidScript>();
    script->features[0x09] = {0x09, 0xAA, 0xBB};
    script->feature_errors[0x20] = 1167;
    auto device = fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), script);

    std::vector<std::uint8_t> buffer(20, 0);
    buffer[0] = 0x09;
    ASSERT_TRUE(device.get_feature(buffer).ok());
    EXPECT_EQ(buffer[1], 0xAA);
    EXPECT_EQ(buffer[2], 0xBB);

    std::vector<std::uint8_t> firmware(64, 0);
    firmware[0] = 0x20;
    const auto failed = device.get_feature(firmware);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string(), "OS error in HidD_GetFeature(0x20): code 1167");
    EXPECT_EQ(script->feature_requests, (std::vector<std::uint8_t>{0x09, 0x20}));
}

TEST(HidDevice, CalibrationOutcomes) {
    auto script = std::make_shared<FakeHidScript>();
    auto device = fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), script);

    script->feature_errors[0x05] = 31;
    auto read = device.read_calibration();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().to_string(), "OS error in HidD_GetFeature(0x05): code 31");

    // An answer with another id is not usable and is not kept.
    script->feature_errors.clear();
    script->features[0x05] = {0x06, 1, 2, 3};
    read = device.read_calibration();
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->has_value());
    EXPECT_FALSE(device.raw_calibration().has_value());

    // Gyro ±10800 around 0 and speeds 540 + 540: numerator 1080 * 1024, range 21600.
    const auto& fixed = protocol::calibration::kFixedReport;
    script->features[0x05] = std::vector<std::uint8_t>(fixed.begin(), fixed.end());
    script->features[0x05].resize(64, 0xEE);
    read = device.read_calibration();
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->yaw, (protocol::AxisCalibration{0, 1105920, 21600}));
    ASSERT_TRUE(device.raw_calibration().has_value());
    EXPECT_EQ(*device.raw_calibration(), fixed);
}

std::uint32_t zlib_crc(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &seed, 1);
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(HidDevice, OutputReportsGoOutWholeWithinTheWriteLimit) {
    protocol::OutputState state;
    state.lightbar_valid = true;
    state.lightbar_red = 255;
    state.lightbar_blue = 128;

    auto usb_script = std::make_shared<FakeHidScript>();
    auto usb = fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), usb_script);
    std::uint8_t sequence = 7;
    usb.write_output(state, sequence);
    EXPECT_EQ(sequence, 7);
    auto writes = usb_script->written();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].timeout, std::chrono::milliseconds(50));
    ASSERT_EQ(writes[0].bytes.size(), 48u);
    EXPECT_EQ(writes[0].bytes[0], 0x02);
    EXPECT_EQ(writes[0].bytes[2], 0x04);
    EXPECT_EQ((std::vector<std::uint8_t>(writes[0].bytes.begin() + 45, writes[0].bytes.end())),
              (std::vector<std::uint8_t>{0xFF, 0x00, 0x80}));

    auto bt_script = std::make_shared<FakeHidScript>();
    bt_script->write_result = {platform::HidWriteResult::Status::TimedOut, 258};
    auto bt = fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Bluetooth), bt_script);
    sequence = 15;
    bt.write_output(state, sequence);
    bt.write_output(state, sequence);
    EXPECT_EQ(sequence, 1);  // a late write still used its sequence number
    writes = bt_script->written();
    ASSERT_EQ(writes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& b = writes[i].bytes;
        ASSERT_EQ(b.size(), 78u);
        EXPECT_EQ(b[0], 0x31);
        EXPECT_EQ(b[1], i == 0 ? 0xF0 : 0x00);
        EXPECT_EQ(b[2], 0x10);
        const std::uint32_t stored = b[74] | (b[75] << 8) | (b[76] << 16) | (std::uint32_t{b[77]} << 24);
        EXPECT_EQ(stored, zlib_crc(0xA2, std::span(b).first(74)));
    }

    // Too short for its frame: nothing is sent and the sequence stays.
    auto short_script = std::make_shared<FakeHidScript>();
    auto info = fakes::dualsense_info(Transport::Bluetooth);
    info.output_report_len = 77;
    auto short_device = fakes::make_fake_hid_device(info, short_script);
    sequence = 3;
    short_device.write_output(state, sequence);
    EXPECT_EQ(sequence, 3);
    EXPECT_TRUE(short_script->written().empty());
}

TEST(HidWriteHandle, WriteFailuresNameTheCall) {
    using S = platform::HidWriteResult::Status;
    const struct {
        platform::HidWriteResult result;
        const char* text;
    } cases[] = {
        {{S::Failed, 1167}, "OS error in WriteFile(WriteHandle): code 1167"},
        {{S::TimedOut, 258}, "OS error in WaitForSingleObject(WriteHandle): code 258"},
        {{S::CompletionFailed, 31}, "Win32 API GetOverlappedResult(WriteHandle) failed with HRESULT/code 0x8007001F"},
    };
    for (const auto& c : cases) {
        auto script = std::make_shared<FakeHidScript>();
        script->write_result = c.result;
        HidWriteHandle handle(std::make_unique<fakes::FakeHidTransport>(script));
        const std::vector<std::uint8_t> report(78, 0x35);
        const auto written = handle.write(report);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().to_string(), c.text);
        EXPECT_EQ(script->written().at(0).bytes, report);
    }
    auto script = std::make_shared<FakeHidScript>();
    HidWriteHandle handle(std::make_unique<fakes::FakeHidTransport>(script));
    EXPECT_TRUE(handle.write(std::vector<std::uint8_t>(78, 0)).ok());
}

}  // namespace
}  // namespace tindrale::hid
