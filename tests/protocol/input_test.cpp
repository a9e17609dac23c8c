/*
 * Unit tests for input decoding: the battery byte table, the fields of the input data block, the
 * Bluetooth CRC check, routing errors with their texts, and the pairing and firmware feature
 * reports. bluetooth_report builds a resting Bluetooth report with a valid CRC, which tests then
 * change one field at a time.
 */
#include "protocol/input.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/byte_order.h"
#include "protocol/crc.h"

namespace tindrale::protocol {
namespace {

namespace data = input_data;

// A Bluetooth 0x31 report at rest, with a valid CRC.
std::vector<std::uint8_t> bluetooth_report() {
    // Sticks are centred at 0x80 and the hat is set to none. The CRC is computed with seed 0xA1
    // over every byte before kBluetoothCrcOffset and stored little-endian, so any later edit must
    // recompute it, as the audio case does.
    std::vector<std::uint8_t> r(kBluetoothInputReportLen, 0);
    r[0] = kBluetoothInputReportId;
    // d views r's own bytes from the data offset, so writes through input_data offsets land in the
    // report.
    const auto d = std::span(r).subspan(kBluetoothInputDataOffset);
    d[data::kLeftStickX] = d[data::kLeftStickY] = d[data::kRightStickX] = d[data::kRightStickY] = 0x80;
    d[data::kHatAndFaceButtons] = kHatNone;
    common::store_le32(std::span(r).subspan<kBluetoothCrcOffset, 4>(), crc32_report(0xA1, std::span(r).first(kBluetoothCrcOffset)));
    return r;
}

// The cases expect the high nibble to choose the state (0 discharging, 1 charging, 2 full, 0xA and
// 0xB error, others unknown). The low nibble gives 10·n+5 percent capped at 100, e.g. 0x05 gives
// 55, 0x09 gives 95 and 0x0F gives 100; full reads 100 whatever the low nibble, and error and
// unknown read 0.
TEST(Battery, TableValues) {
    struct Case {
        std::uint8_t byte;
        std::uint8_t percent;
        BatteryState state;
    };
    const Case cases[] = {
        {0x05, 55, BatteryState::Discharging}, {0x19, 95, BatteryState::Charging},
        {0x1A, 100, BatteryState::Charging},   {0x20, 100, BatteryState::Full},
        {0x2F, 100, BatteryState::Full},       {0xA3, 0, BatteryState::Error},
        {0xB9, 0, BatteryState::Error},        {0x33, 0, BatteryState::Unknown},
        {0xF5, 0, BatteryState::Unknown},      {0x00, 5, BatteryState::Discharging},
        {0x09, 95, BatteryState::Discharging}, {0x0F, 100, BatteryState::Discharging},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(decode_battery(c.byte), (Battery{c.percent, c.state}));
    }
}

// The kEdgeExtra bit is a button only when is_edge is true. The inactive touch point traces as id
// 0x85&0x7F=5 with its high bit meaning inactive, x = 0x34|(0x2<<8) = 0x234 and y =
// (0x56<<4)|(0x3>>4... the high nibble 1 of 0x12) = 0x561.
TEST(InputData, HatButtonsTouchAndEdgeBits) {
    std::array<std::uint8_t, kInputDataLen> d{};
    d[data::kHatAndFaceButtons] = 0x0F;  // hat nibble 15, no face buttons
    d[data::kSystemButtons] = data::system_bits::kEdgeExtra;
    const std::array<std::uint8_t, 4> inactive{0x85, 0x34, 0x12, 0x56};
    std::copy(inactive.begin(), inactive.end(), d.begin() + data::kTouchPoint1);

    auto plain = decode_input_data(d, /*is_edge=*/false);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->hat, kHatNone);
    EXPECT_EQ(plain->buttons, 0u);
    EXPECT_EQ(plain->touch[0], (TouchPoint{0x234, 0x561, 5, false}));

    auto edge = decode_input_data(d, /*is_edge=*/true);
    ASSERT_TRUE(edge.ok());
    EXPECT_EQ(edge->buttons, button::kEdgeExtra);

    // All 15 bits come out as 0x7FFF: four face buttons, eight shoulder and stick bits and three
    // system buttons.
    d[data::kHatAndFaceButtons] = 0xF3;  // every face button, hat 3
    d[data::kShoulderAndStickButtons] = 0xFF;
    d[data::kSystemButtons] = 0x07 | 0x08;  // PS, touchpad, mute; bit 3 is not a button
    auto all = decode_input_data(d, false);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->hat, 3);
    EXPECT_EQ(all->buttons, 0x7FFFu);

    // One byte short of kInputDataLen, and the error reports 54 expected and 53 got.
    std::array<std::uint8_t, kInputDataLen - 1> short_data{};
    auto too_short = decode_input_data(short_data, false);
    ASSERT_FALSE(too_short.ok());
    EXPECT_EQ(too_short.error(), ReportParseError::too_short(54, 53));
}

// Flipping each of the 32 stored CRC bits in turn must fail, with the error carrying the computed
// value and the stored one.
TEST(InputReport, BluetoothCrcMustMatchInEveryBit) {
    auto r = bluetooth_report();
    ASSERT_TRUE(decode_input_report(r, Transport::Bluetooth, false).ok());
    const std::uint32_t good = common::load_le32(std::span(r).subspan<kBluetoothCrcOffset, 4>());
    for (int bit = 0; bit < 32; ++bit) {
        auto bad = r;
        common::store_le32(std::span(bad).subspan<kBluetoothCrcOffset, 4>(), good ^ (1u << bit));
        const auto decoded = decode_input_report(bad, Transport::Bluetooth, false);
        ASSERT_FALSE(decoded.ok()) << bit;
        EXPECT_EQ(decoded.error(), ReportParseError::bad_crc(good, good ^ (1u << bit)));
        EXPECT_FALSE(bluetooth_crc_matches(bad));
    }
    // The flags byte is covered too.
    auto other = r;
    // Changing the flags byte without recomputing the CRC must fail, because the flags byte lies
    // inside the range the CRC covers.
    other[kBluetoothInputFlagsOffset] = 0x10;
    EXPECT_FALSE(decode_input_report(other, Transport::Bluetooth, false).ok());
}

// The CRC of the audio report is recomputed, so it is rejected for its audio flag and not for a
// CRC mismatch. The empty Bluetooth report is measured against the full 78-byte length.
TEST(InputReport, RoutingErrorsAndTheirTexts) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> report;
        Transport transport;
        const char* text;
    };
    auto audio = bluetooth_report();
    audio[kBluetoothInputFlagsOffset] = kBluetoothAudioFlag;
    common::store_le32(std::span(audio).subspan<kBluetoothCrcOffset, 4>(),
               crc32_report(0xA1, std::span(audio).first(kBluetoothCrcOffset)));
    const Case cases[] = {
        {"usb 63", std::vector<std::uint8_t>(63, 0x01), Transport::Usb,
         "input report too short: expected at least 64 bytes, got 63"},
        {"usb id", std::vector<std::uint8_t>(64, 0xAB), Transport::Usb, "unexpected report id 0xAB"},
        {"bt minimal", std::vector<std::uint8_t>(10, 0x01), Transport::Bluetooth,
         "bluetooth input report is in minimal 0x01 mode; query feature report 0x05 to activate 0x31"},
        {"bt audio", audio, Transport::Bluetooth,
         "bluetooth 0x31 report carries microphone Opus audio rather than controller state"},
        {"bt empty", {}, Transport::Bluetooth, "input report too short: expected at least 78 bytes, got 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_input_report(c.report, c.transport, false);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().to_string(), c.text);
    }
    EXPECT_TRUE(bluetooth_crc_matches(audio));  // the session forwards it after this check

    // A zeroed 64-byte USB body with id 0x01 decodes, so a zero hat, zero sticks and no buttons
    // are accepted.
    std::vector<std::uint8_t> usb(64, 0);
    usb[0] = 0x01;
    EXPECT_TRUE(decode_input_report(usb, Transport::Usb, false).ok());
}

// CRC values print as eight uppercase hex digits and report ids as two.
TEST(ReportParseError, RemainingTexts) {
    EXPECT_EQ(ReportParseError::buffer_too_small(78, 64).to_string(),
              "output buffer too small: expected at least 78 bytes, got 64");
    EXPECT_EQ(ReportParseError::bad_crc(0x0000ABCD, 0xDEADBEEF).to_string(),
              "invalid bluetooth CRC-32: expected 0x0000ABCD, got 0xDEADBEEF");
    EXPECT_EQ(ReportParseError::unexpected_report_id(0x05).to_string(), "unexpected report id 0x05");
}

// MAC bytes follow id 0x09 and are read most significant first. A wrong id, or a report too short
// to hold six MAC bytes, gives 0.
TEST(IdentityFeatures, PairingAndFirmware) {
    std::vector<std::uint8_t> pairing{0x09, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0, 0};
    EXPECT_EQ(mac_from_pairing_report(pairing), 0xA0B1C2D3E4F5ull);
    pairing[0] = 0x08;
    EXPECT_EQ(mac_from_pairing_report(pairing), 0u);
    EXPECT_EQ(mac_from_pairing_report(std::vector<std::uint8_t>{0x09, 1, 2, 3, 4, 5}), 0u);

    std::vector<std::uint8_t> fw(64, 0);
    fw[0] = firmware_report::kReportId;
    const std::string date = "Jun 10 2023", time = "11:22:33";
    std::copy(date.begin(), date.end(), fw.begin() + firmware_report::kBuildDate);
    std::copy(time.begin(), time.end(), fw.begin() + firmware_report::kBuildTime);
    // Bytes 04 03 02 01 give hardware 0x01020304 and the next four give firmware 0x12345678, so
    // the firmware version sits four bytes after the hardware version.
    const std::array<std::uint8_t, 8> versions{0x04, 0x03, 0x02, 0x01, 0x78, 0x56, 0x34, 0x12};  // little-endian
    std::copy(versions.begin(), versions.end(), fw.begin() + firmware_report::kHardwareVersion);
    const FirmwareInfo info = parse_firmware_report(fw);
    EXPECT_EQ(std::string(info.build_date.begin(), info.build_date.end()), date);
    EXPECT_EQ(std::string(info.build_time.begin(), info.build_time.end()), time);
    EXPECT_EQ(info.hardware_version, 0x01020304u);
    EXPECT_EQ(info.firmware_version, 0x12345678u);
    // A wrong id or a 31-byte report gives a default FirmwareInfo rather than an error.
    fw[0] = 0x21;
    EXPECT_EQ(parse_firmware_report(fw), FirmwareInfo{});
    EXPECT_EQ(parse_firmware_report(std::vector<std::uint8_t>(31, 0x20)), FirmwareInfo{});
}

}  // namespace
}  // namespace tindrale::protocol
