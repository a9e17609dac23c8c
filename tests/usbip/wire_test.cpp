/*
 * Checks the USB/IP wire helpers: the request parser's size limits and error kinds, the byte
 * layout of the reply builders, bus-id and device-record text handling, the pacing wait and
 * due-time tracker, and the volume and string-descriptor helpers. Requests are built word by word
 * with append_be32 and fed to parse_urb, and replies are read back with load_be32 at fixed
 * offsets.
 */
#include "emu/usbip/wire.h"

#include <gtest/gtest.h>

#include "emu/usbip/control.h"
#include "emu/usbip/device.h"

namespace tindrale::emu::usbip {
namespace {

// Only command, direction, length and packet count vary; the other six words are fixed, and the
// vector is zero-padded to kUrbHeaderLen so that a body can be appended after it.
std::vector<std::uint8_t> submit_header(std::uint32_t command, std::uint32_t direction, std::uint32_t length,
                                        std::int32_t packets) {
    std::vector<std::uint8_t> h;
    for (std::uint32_t v : {command, 7u, 0x10001u, direction, 1u, 0u, length, 0u, static_cast<std::uint32_t>(packets), 0u})
        append_be32(h, v);
    h.resize(kUrbHeaderLen, 0);
    return h;
}

TEST(UsbipWire, RequestParserEnforcesTheLimits) {
    using Kind = UrbParseError::Kind;
    struct Case {
        std::uint32_t command, direction, length;
        std::int32_t packets;
        std::size_t body;
        std::optional<Kind> error;
    };
    // The body is the OUT data plus 16 descriptor bytes per packet. For example, one packet with
    // 10 OUT bytes needs 26 bytes, so 25 is truncated. The 65536-byte and 128-packet limits are
    // each tested one past their edge.
    const std::vector<Case> cases = {
        {1, 0, 65536, 0, 65536, {}},
        {1, 0, 65537, 0, 65537, Kind::OutDataTooLong},
        {1, 1, 1u << 31, 0, 0, {}},  // an IN length carries no data
        {1, 1, 0, 128, 128 * 16, {}},
        {1, 1, 0, 129, 129 * 16, Kind::TooManyPackets},
        {1, 1, 0, -5, 0, {}},  // a negative count means none
        {1, 0, 10, 1, 10 + 15, Kind::Truncated},
        {2, 0, 0, 0, 0, {}},
        {5, 0, 0, 0, 0, Kind::UnknownCommand},
        {3, 0, 0, 0, 0, Kind::UnknownCommand},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = submit_header(c.command, c.direction, c.length, c.packets);
        bytes.resize(bytes.size() + c.body, 0);
        const auto parsed = parse_urb(bytes);
        if (c.error) {
            ASSERT_FALSE(parsed) << c.length << " " << c.packets;
            EXPECT_EQ(parsed.error().kind, *c.error);
        } else {
            ASSERT_TRUE(parsed) << parsed.error().to_string();
            // The parsed size of a good request covers the whole buffer, header and body.
            EXPECT_EQ(parsed->size, bytes.size());
        }
    }
    // 47 bytes is one short of a full header.
    EXPECT_EQ(parse_urb(std::vector<std::uint8_t>(47)).error().kind, Kind::Truncated);
}

TEST(UsbipWire, RepliesHaveTheirSizesAndFields) {
    const std::vector<IsoPacket> packets{{0, 32, 32, 0}, {32, 32, 32, 0}, {64, 32, 32, 0}};
    const std::vector<std::uint8_t> data(96, 0xAB);
    // The reply is the header, then the data, then 16 bytes per descriptor, and a descriptor's
    // length sits 4 bytes into it.
    const auto iso = ret_submit(9, 0, 96, data, 55, packets);
    ASSERT_EQ(iso.size(), 48u + 96u + 3u * 16u);
    EXPECT_EQ(load_be32(iso, 0), kRetSubmit);
    EXPECT_EQ(load_be32(iso, 4), 9u);
    EXPECT_EQ(load_be32(iso, 28), 55u);
    EXPECT_EQ(load_be32(iso, 32), 3u);
    EXPECT_EQ(load_be32(iso, 48 + 96 + 16 + 4), 32u);  // second descriptor's length
    // With no data and no descriptors, the reply is the bare header, though the length is still
    // echoed at offset 24.
    const auto out = ret_submit(10, 0, 64, {}, 55);
    ASSERT_EQ(out.size(), 48u);
    EXPECT_EQ(load_be32(out, 24), 64u);
    EXPECT_EQ(load_be32(out, 28), 0u);  // no start frame without descriptors
    const auto unlink = ret_unlink(11, kStatusUnlinked);
    ASSERT_EQ(unlink.size(), 48u);
    EXPECT_EQ(load_be32(unlink, 20), 0xFFFFFF98u);
}

TEST(UsbipWire, BusIdStopsAtTheFirstNulAndReplacesBadBytes) {
    std::array<std::uint8_t, kBusIdLen> raw{};
    raw.fill('7');
    EXPECT_EQ(parse_bus_id(raw), std::string(32, '7'));
    raw = {'1', '-', '1', 0, 'x'};
    EXPECT_EQ(parse_bus_id(raw), "1-1");
    raw = {'1', 0xFF, '1', 0};
    // The byte 0xFF becomes U+FFFD, three bytes in UTF-8, and decoding continues after it.
    EXPECT_EQ(parse_bus_id(raw), "1\xEF\xBF\xBD" "1");
}

TEST(UsbipWire, DeviceRecordCutsItsTexts) {
    DeviceRecord record;
    record.path = std::string(300, 'p');
    record.bus_id = std::string(40, 'b');
    std::vector<std::uint8_t> out;
    append_device_record(out, record);
    ASSERT_EQ(out.size(), kDeviceRecordLen);
    // The path field is 256 bytes and keeps 255 characters plus a NUL. The bus id field follows at
    // offset 256 and keeps 31 of its 32 bytes.
    EXPECT_EQ(out[254], 'p');
    EXPECT_EQ(out[255], 0);
    EXPECT_EQ(out[256 + 30], 'b');
    EXPECT_EQ(out[256 + 31], 0);
}

TEST(UsbipPacing, WaitFollowsTheEarliestDueTime) {
    using namespace std::chrono;
    const Clock::time_point now = Clock::now();
    struct Case {
        std::optional<Clock::time_point> out, in;
        microseconds wait;
    };
    // The wait is 1000 microseconds at most. A due time can only shorten it, the earlier of the
    // two due times wins, and an overdue one gives 0.
    const std::vector<Case> cases = {
        {{}, {}, microseconds(1000)},
        {now + milliseconds(3), {}, microseconds(1000)},
        {{}, now + microseconds(100), microseconds(100)},  // no lower bound: never later than due
        {now + microseconds(600), now + microseconds(400), microseconds(400)},
        {now - microseconds(1), now + milliseconds(5), microseconds(0)},
    };
    for (const Case& c : cases) EXPECT_EQ(pacing_wait(c.out, c.in, now), c.wait);
}

TEST(UsbipPacing, DueTimesStartFromTheLaterOfArrivalAndThePreviousRequest) {
    using namespace std::chrono;
    const Clock::time_point start = Clock::now();
    DueTracker tracker(start);
    // Each due time is the later of the arrival and the previous due time, plus the interval:
    // start+8, then max(start+1, start+8)+8 = start+16, then max(start+40, start+16)+2 = start+42.
    EXPECT_EQ(tracker.next(start, 8), start + milliseconds(8));
    EXPECT_EQ(tracker.next(start + milliseconds(1), 8), start + milliseconds(16));
    EXPECT_EQ(tracker.next(start + milliseconds(40), 2), start + milliseconds(42));
}

TEST(UsbipControl, GainsOfTheVolumeControl) {
    // The value counts 1/256 dB, as the +8 dB note at 2048 implies. So 0xFA00 is -1536, which is
    // -6 dB and a gain of about 0.501. -16383 is just above -64 dB and gives about 0.00063, -16384
    // gives silence, and mute gives 0 at any level.
    EXPECT_FLOAT_EQ(volume_gain(0, false), 1.0f);
    EXPECT_EQ(volume_gain(-16384, false), 0.0f);
    EXPECT_NEAR(volume_gain(-16383, false), 0.00063f, 0.00001f);
    EXPECT_FLOAT_EQ(volume_gain(2048, false), 2.0f);  // +8 dB is capped
    EXPECT_EQ(volume_gain(0, true), 0.0f);
    EXPECT_NEAR(volume_gain(static_cast<std::int16_t>(0xFA00), false), 0.501f, 0.001f);
}

TEST(UsbipControl, StringDescriptors) {
    // A string descriptor is a length byte, the type 3, then UTF-16LE units. A four-byte UTF-8
    // character becomes a surrogate pair (2 + 4 = 6 bytes), and 200 letters are cut to 126 units
    // (2 + 252 = 254 bytes).
    EXPECT_EQ(utf16_descriptor(""), (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(utf16_descriptor("\xF0\x9F\x8E\xAE"), (std::vector<std::uint8_t>{6, 3, 0x3C, 0xD8, 0xAE, 0xDF}));
    EXPECT_EQ(utf16_descriptor(std::string(200, 'a')).size(), 254u);
}

}  // namespace
}  // namespace tindrale::emu::usbip
