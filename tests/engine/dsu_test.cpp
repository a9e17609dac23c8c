#include "engine/bridges/dsu.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tindrale::engine::dsu {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    for (int i = 0; i < 2; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A client datagram: header with `length` in its length field, `body` after the header, and the
// CRC over the first 16 + length bytes (as far as they exist).
Bytes client_datagram(std::uint32_t type, const Bytes& body, std::optional<std::uint16_t> length = std::nullopt,
                      bool corrupt_crc = false) {
    Bytes b(kHeaderSize + body.size());
    std::memcpy(b.data() + header::kMagic, "DSUC", 4);
    put16(b, header::kVersion, 1001);
    const std::uint16_t len = length.value_or(static_cast<std::uint16_t>(b.size() - 16));
    put16(b, header::kLength, len);
    put32(b, header::kSenderId, 0x12345678);
    put32(b, header::kType, type);
    std::copy(body.begin(), body.end(), b.begin() + kHeaderSize);
    const std::size_t covered = std::min<std::size_t>(16 + len, b.size());
    std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, b.data(), static_cast<uInt>(covered)));
    if (corrupt_crc) crc ^= 1;
    put32(b, header::kCrc, crc);
    return b;
}

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The bytes of `message` from `from` up to (not including) `to`.
Bytes range(std::span<const std::uint8_t> message, std::size_t from, std::size_t to) {
    return Bytes(message.begin() + static_cast<std::ptrdiff_t>(from),
                 message.begin() + static_cast<std::ptrdiff_t>(to));
}

float le_float(std::span<const std::uint8_t> b, std::size_t at) {
    const std::uint32_t bits = le32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool crc_valid(std::span<const std::uint8_t> message) {
    Bytes copy(message.begin(), message.end());
    put32(copy, header::kCrc, 0);
    return static_cast<std::uint32_t>(::crc32(0, copy.data(), static_cast<uInt>(copy.size()))) ==
           le32(message, header::kCrc);
}

TEST(DsuRequest, DropsMalformedDatagrams) {
    const Bytes version = client_datagram(kTypeVersion, {});
    struct Case {
        const char* name;
        Bytes datagram;
    };
    Bytes wrong_magic = version;
    wrong_magic[header::kMagic + 3] = 'S';
    const Case cases[] = {
        {"19 bytes", Bytes(version.begin(), version.begin() + 19)},
        {"length field 3", client_datagram(kTypeVersion, {}, 3)},
        {"length beyond the datagram", client_datagram(kTypeVersion, {}, 5)},
        {"wrong CRC", client_datagram(kTypeVersion, {}, std::nullopt, true)},
        {"wrong magic", wrong_magic},
        {"unknown type", client_datagram(0x100003, {})},
        {"information body too short", client_datagram(kTypeInfo, {1, 0, 0})},
        {"subscription body too short", client_datagram(kTypePadData, {1, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) EXPECT_FALSE(parse_request(c.datagram).has_value()) << c.name;
}

TEST(DsuRequest, ReadsEachType) {
    EXPECT_EQ(parse_request(client_datagram(kTypeVersion, {})), Request{VersionRequest{}});

    const auto slots_asked = [](const Bytes& body, std::optional<std::uint16_t> length = std::nullopt) {
        const auto request = parse_request(client_datagram(kTypeInfo, body, length));
        return request ? std::get<InfoRequest>(*request).slots : Bytes{0xEE};
    };
    // Six slots asked: four answered; missing slot bytes stand for their own index.
    EXPECT_EQ(slots_asked({6, 0, 0, 0, 3, 2}), (Bytes{3, 2, 2, 3}));
    EXPECT_EQ(slots_asked({2, 0, 0, 0, 7}), (Bytes{7, 1}));
    EXPECT_EQ(slots_asked({0, 0, 0, 0}), Bytes{});
    // Bytes after the covered length are not slot bytes.
    EXPECT_EQ(slots_asked({2, 0, 0, 0, 3, 3}, 8), (Bytes{0, 1}));

    EXPECT_EQ(parse_request(client_datagram(kTypePadData, {2, 1, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF})),
              Request{(SubscribeRequest{2, 1, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}})});
}

TEST(DsuMessages, BatteryCodes) {
    using protocol::BatteryState;
    struct Case {
        BatteryState state;
        std::uint8_t percent;
        std::uint8_t code;
    };
    const Case cases[] = {
        {BatteryState::Discharging, 14, 1}, {BatteryState::Discharging, 15, 2}, {BatteryState::Discharging, 39, 2},
        {BatteryState::Discharging, 40, 3}, {BatteryState::Discharging, 64, 3}, {BatteryState::Discharging, 65, 4},
        {BatteryState::Discharging, 89, 4}, {BatteryState::Discharging, 90, 5}, {BatteryState::Charging, 3, 0xEE},
        {BatteryState::Full, 100, 0xEF},    {BatteryState::Error, 50, 0},       {BatteryState::Unknown, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(battery_code(c.state, c.percent), c.code) << static_cast<int>(c.state) << " " << int(c.percent);
}

TEST(DsuMessages, TimestampFromFileTime) {
    constexpr std::uint64_t kEpoch = 116444736000000000ULL;
    EXPECT_EQ(timestamp_micros(kEpoch + 12'345'678'901ULL), 1'234'567'890ULL);
    EXPECT_EQ(timestamp_micros(kEpoch), 0u);
    EXPECT_EQ(timestamp_micros(kEpoch - 1), 0u);
}

ControllerSnapshot sample_controller() {
    ControllerSnapshot c;
    c.connected = true;
    c.transport = hid::Transport::Bluetooth;
    c.mac = {1, 2, 3, 4, 5, 6};
    c.battery_state = protocol::BatteryState::Discharging;
    c.battery_percent = 70;
    c.sticks = {10, 0, 200, 255};
    c.raw_sticks = {99, 99, 99, 99};
    c.l2 = 17;
    c.r2 = 16;
    c.hat = 7;  // up-left
    c.buttons = protocol::button::kCross | protocol::button::kOptions | protocol::button::kPs |
                protocol::button::kR1;
    c.touch[0] = {1919, 1079, 42, true};
    c.touch[1] = {5, 6, 7, false};
    c.accel_x = 0.5f;
    c.accel_y = -1.0f;
    c.accel_z = 0.0f;
    c.gyro_pitch = 1.5f;
    c.gyro_yaw = -2.25f;
    c.gyro_roll = 100.0f;
    return c;
}

TEST(DsuMessages, HeaderAndVersion) {
    const auto v = version_message();
    EXPECT_EQ(std::string(v.begin() + header::kMagic, v.begin() + header::kMagic + 4), "DSUS");
    EXPECT_EQ(le16(v, header::kVersion), 1001);
    EXPECT_EQ(le16(v, header::kLength), 6);
    // The server id is written little-endian: "1XVK" on the wire.
    EXPECT_EQ(std::string(v.begin() + header::kSenderId, v.begin() + header::kSenderId + 4), "1XVK");
    EXPECT_EQ(le32(v, header::kType), kTypeVersion);
    EXPECT_EQ(le16(v, version_reply::kVersion), 1001);
    EXPECT_TRUE(crc_valid(v));
}

TEST(DsuMessages, InformationPresentAndAbsent) {
    const ControllerSnapshot c = sample_controller();
    const auto present = info_message(2, &c);
    EXPECT_EQ(le16(present, header::kLength), 16);
    // Slot, state, model, connection, MAC address, battery, active.
    const Bytes expected_tail{2, 2, 2, 2, 1, 2, 3, 4, 5, 6, 4, 0};
    EXPECT_EQ(range(present, slot_info::kSlot, kInfoMessageSize), expected_tail);
    EXPECT_TRUE(crc_valid(present));

    const auto absent = info_message(7, nullptr);
    EXPECT_EQ(range(absent, slot_info::kSlot, kInfoMessageSize), (Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(crc_valid(absent));
}

TEST(DsuMessages, PadData) {
    const ControllerSnapshot c = sample_controller();
    using namespace pad_data;
    const auto m = pad_data_message(1, c, 0xFFFFFFFF, 0x0102030405060708ULL);
    EXPECT_EQ(le16(m, header::kLength), 84);
    EXPECT_EQ(le32(m, header::kType), kTypePadData);
    // Slot, state, model, connection.
    EXPECT_EQ(range(m, slot_info::kSlot, slot_info::kMac), (Bytes{1, 2, 2, 2}));
    EXPECT_EQ(m[slot_info::kBattery], 4);
    EXPECT_EQ(m[slot_info::kActive], 1);
    EXPECT_EQ(le32(m, kPacketCounter), 0xFFFFFFFFu);
    // Options, and up and left of the hat 7.
    EXPECT_EQ(m[kButtons1], buttons1_bits::kOptions | buttons1_bits::kDpadUp | buttons1_bits::kDpadLeft);
    // L2 by its value 17 (R2 at 16 is not pressed), R1, cross.
    EXPECT_EQ(m[kButtons2], buttons2_bits::kL2 | buttons2_bits::kR1 | buttons2_bits::kCross);
    EXPECT_EQ(m[kPs], 1);
    EXPECT_EQ(m[kTouchClick], 0);
    // Output sticks, Y flipped: 0 (fully up) is sent as 255.
    EXPECT_EQ((Bytes{m[kLeftStickX], m[kLeftStickY], m[kRightStickX], m[kRightStickY]}), (Bytes{10, 255, 200, 0}));
    EXPECT_EQ((Bytes{m[kDpadLeft], m[kDpadDown], m[kDpadRight], m[kDpadUp]}), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ((Bytes{m[kSquare], m[kCross], m[kCircle], m[kTriangle], m[kR1], m[kL1]}),
              (Bytes{0, 255, 0, 0, 255, 0}));
    EXPECT_EQ(m[kR2], 16);
    EXPECT_EQ(m[kL2], 17);
    // Active, id, X and Y of each touch point.
    EXPECT_EQ(range(m, kTouch1, kTouch1 + kTouchLen), (Bytes{1, 42, 0x7F, 0x07, 0x37, 0x04}));
    EXPECT_EQ(range(m, kTouch2, kTouch2 + kTouchLen), (Bytes{0, 7, 5, 0, 6, 0}));
    EXPECT_EQ(range(m, kTimestamp, kTimestamp + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(le_float(m, kAccelX), -0.5f);
    EXPECT_EQ(le_float(m, kAccelY), 1.0f);
    EXPECT_EQ(le_float(m, kGyroPitch), 1.5f);
    EXPECT_EQ(le_float(m, kGyroYaw), -2.25f);
    EXPECT_EQ(le_float(m, kGyroRoll), 100.0f);
    EXPECT_TRUE(crc_valid(m));
}

TEST(DsuMessages, DpadFollowsTheHat) {
    // For each hat value: up, right, down, left.
    const std::array<std::array<bool, 4>, 9> expected{{
        {true, false, false, false}, {true, true, false, false}, {false, true, false, false},
        {false, true, true, false},  {false, false, true, false}, {false, false, true, true},
        {false, false, false, true}, {true, false, false, true},  {false, false, false, false},
    }};
    for (std::uint8_t hat = 0; hat <= 8; ++hat) {
        ControllerSnapshot c = sample_controller();
        c.hat = hat;
        const auto m = pad_data_message(0, c, 1, 0);
        using namespace pad_data;
        const std::array<bool, 4> got{m[kDpadUp] == 255, m[kDpadRight] == 255, m[kDpadDown] == 255,
                                      m[kDpadLeft] == 255};
        EXPECT_EQ(got, expected[hat]) << int(hat);
        const std::array<bool, 4> bits{(m[kButtons1] & buttons1_bits::kDpadUp) != 0,
                                       (m[kButtons1] & buttons1_bits::kDpadRight) != 0,
                                       (m[kButtons1] & buttons1_bits::kDpadDown) != 0,
                                       (m[kButtons1] & buttons1_bits::kDpadLeft) != 0};
        EXPECT_EQ(bits, got) << int(hat);
    }
}

DsuSnapshot two_slots() {
    DsuSnapshot slots;
    slots[0] = sample_controller();
    slots[2] = sample_controller();
    slots[2]->mac = {9, 9, 9, 9, 9, 9};
    return slots;
}

TEST(DsuSubscription, SlotBits) {
    const DsuSnapshot slots = two_slots();
    struct Case {
        SubscribeRequest request;
        std::uint8_t mask;
    };
    const Case cases[] = {
        {{1, 2, {}}, 0x04},
        {{1, 5, {}}, 0x00},
        {{2, 0, {9, 9, 9, 9, 9, 9}}, 0x04},
        {{2, 0, {1, 2, 3, 4, 5, 6}}, 0x01},
        {{2, 0, {7, 7, 7, 7, 7, 7}}, 0x00},
        {{0, 0, {}}, 0x0F},
        {{9, 0, {}}, 0x0F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subscription_mask(c.request, slots), c.mask) << int(c.request.kind) << " " << int(c.request.slot);
}

TEST(DsuSubscription, TableKeepsBitsAndExpires) {
    const Clock::time_point t0{};
    const platform::UdpEndpoint a{{127, 0, 0, 1}, 1000};
    const platform::UdpEndpoint b{{127, 0, 0, 1}, 1001};
    SubscriberTable table;
    table.subscribe(a, 0, t0);  // by MAC, nothing matched: a subscriber without bits
    table.subscribe(a, 0x01, t0 + std::chrono::seconds(1));
    table.subscribe(b, 0x02, t0 + std::chrono::seconds(2));
    table.subscribe(a, 0x04, t0 + std::chrono::seconds(3));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.entries()[0].mask, 0x05);

    table.expire(t0 + std::chrono::milliseconds(6999));
    EXPECT_EQ(table.size(), 2u);
    table.expire(t0 + std::chrono::seconds(7));  // b asked 5 s ago
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.entries()[0].address, a);
    table.expire(t0 + std::chrono::seconds(8));
    EXPECT_EQ(table.size(), 0u);
}

TEST(DsuSubscription, FullTableDropsTheLongestSilent) {
    const Clock::time_point t0{};
    SubscriberTable table;
    for (std::uint16_t port = 0; port < kMaxSubscribers; ++port)
        table.subscribe({{127, 0, 0, 1}, port}, 1, t0 + std::chrono::milliseconds((port + 5) % kMaxSubscribers));
    // Port 59 asked at t0 + 0 ms, the longest ago.
    table.subscribe({{127, 0, 0, 2}, 1}, 1, t0 + std::chrono::seconds(1));
    ASSERT_EQ(table.size(), kMaxSubscribers);
    for (const auto& e : table.entries()) EXPECT_NE(e.address, (platform::UdpEndpoint{{127, 0, 0, 1}, 59}));
}

TEST(DsuPadDataPass, CountersPerSlotInTableOrderAndWrap) {
    const DsuSnapshot slots = two_slots();
    SubscriberTable table;
    const platform::UdpEndpoint a{{127, 0, 0, 1}, 1}, b{{127, 0, 0, 1}, 2};
    table.subscribe(a, 0x0F, {});
    table.subscribe(b, 0x01, {});
    PadDataPass pass({0xFFFFFFFE, 0, 10, 0});
    std::vector<std::tuple<std::uint16_t, int, std::uint32_t>> sent;
    pass.run(slots, table, 0, [&](const platform::UdpEndpoint& to, const auto& m) {
        sent.emplace_back(to.port, m[slot_info::kSlot], le32(m, pad_data::kPacketCounter));
    });
    using Sent = std::tuple<std::uint16_t, int, std::uint32_t>;
    const std::vector<Sent> expected{{1, 0, 0xFFFFFFFF}, {2, 0, 0}, {1, 2, 11}};
    EXPECT_EQ(sent, expected);
}

struct FakeControllers {
    std::vector<std::pair<std::string, std::shared_ptr<SnapshotCell>>> entries;

    void add(std::string key, bool connected, std::uint8_t mac0) {
        ControllerSnapshot s = sample_controller();
        s.connected = connected;
        s.mac[0] = mac0;
        entries.emplace_back(std::move(key), make_snapshot_cell(s));
    }
    LiveControllerSource source() const {
        return [this] {
            std::vector<LiveController> live;
            for (const auto& [key, cell] : entries) live.push_back({key, cell});
            return live;
        };
    }
};

TEST(DsuSlots, SortedByKeyFirstFourPositions) {
    FakeControllers controllers;
    controllers.add("e", true, 5);
    controllers.add("ab", true, 2);
    controllers.add("a", true, 1);
    controllers.add("c", false, 3);  // keeps its position, leaves its slot empty
    controllers.add("d", true, 4);
    const DsuSnapshot slots = snapshot_slots(controllers.source());
    ASSERT_TRUE(slots[0] && slots[1] && slots[3]);
    EXPECT_FALSE(slots[2]);
    EXPECT_EQ(slots[0]->mac[0], 1);  // "a" sorts before "ab"
    EXPECT_EQ(slots[1]->mac[0], 2);
    EXPECT_EQ(slots[3]->mac[0], 4);  // "e", fifth, is not served
}

platform::UdpEndpoint loopback_port(std::uint16_t port) { return {{127, 0, 0, 1}, port}; }

TEST(DsuInfoRequestLimit, AFewPerSenderAndWindow) {
    const Clock::time_point t0{};
    const platform::UdpEndpoint a = loopback_port(1000), b = loopback_port(1001);
    InfoRequestLimit limit;
    for (std::size_t i = 0; i < kInfoRequestsPerWindow; ++i)
        EXPECT_TRUE(limit.allow(a, t0 + std::chrono::milliseconds(i))) << i;
    const Clock::time_point window_end = t0 + kInfoRequestWindow;
    EXPECT_FALSE(limit.allow(a, t0 + std::chrono::milliseconds(100)));
    EXPECT_FALSE(limit.allow(a, window_end - std::chrono::milliseconds(1)));
    // Another sender has its own count in the same window, which began with a's first request.
    for (std::size_t i = 0; i < kInfoRequestsPerWindow; ++i)
        EXPECT_TRUE(limit.allow(b, window_end - std::chrono::milliseconds(1))) << i;
    EXPECT_FALSE(limit.allow(b, window_end - std::chrono::milliseconds(1)));
    EXPECT_TRUE(limit.allow(a, window_end));
    EXPECT_TRUE(limit.allow(b, window_end));
}

// Senders that ask once each, all at `at`; gives how many were answered.
std::size_t ask_once_each(InfoRequestLimit& limit, std::uint16_t first_port, std::size_t count, Clock::time_point at) {
    std::size_t answered = 0;
    for (std::size_t i = 0; i < count; ++i)
        answered += limit.allow(loopback_port(static_cast<std::uint16_t>(first_port + i)), at);
    return answered;
}

TEST(DsuInfoRequestLimit, SendersWithoutAPlaceShareOneCount) {
    const Clock::time_point t0{};
    InfoRequestLimit limit;
    ASSERT_EQ(ask_once_each(limit, 1, kMaxInfoSenders, t0), kMaxInfoSenders);
    // However many new addresses ask, together they get one sender's count per window.
    EXPECT_EQ(ask_once_each(limit, 1000, 1000, t0), kInfoRequestsPerWindowWithoutPlace);
    EXPECT_EQ(ask_once_each(limit, 5000, 1000, t0 + std::chrono::milliseconds(999)), 0u);
    // A sender with a place still has the rest of its own.
    for (std::size_t i = 1; i < kInfoRequestsPerWindow; ++i) EXPECT_TRUE(limit.allow(loopback_port(1), t0)) << i;
    EXPECT_FALSE(limit.allow(loopback_port(1), t0));
    EXPECT_EQ(ask_once_each(limit, 1000, 1000, t0 + kInfoRequestWindow), kInfoRequestsPerWindowWithoutPlace);
}

TEST(DsuInfoRequestLimit, OnlyASilentSenderGivesItsPlaceUp) {
    const Clock::time_point t0{};
    InfoRequestLimit limit;
    ASSERT_EQ(ask_once_each(limit, 1, kMaxInfoSenders, t0), kMaxInfoSenders);
    // All but the sender on port 1 ask again, in the window before it has been silent long enough;
    // newcomers still share the count of those without a place.
    const Clock::time_point later = t0 + kInfoSenderMemory - kInfoRequestWindow;
    ASSERT_EQ(ask_once_each(limit, 2, kMaxInfoSenders - 1, later), kMaxInfoSenders - 1);
    EXPECT_EQ(ask_once_each(limit, 1000, kInfoRequestsPerWindowWithoutPlace + 1, later),
              kInfoRequestsPerWindowWithoutPlace);

    // Then the first newcomer takes its place and has a count of its own; the next newcomers, and
    // the silent sender itself, share the count of those without a place.
    const Clock::time_point then = t0 + kInfoSenderMemory;
    for (std::size_t i = 0; i < kInfoRequestsPerWindow; ++i) EXPECT_TRUE(limit.allow(loopback_port(900), then)) << i;
    EXPECT_FALSE(limit.allow(loopback_port(900), then));
    EXPECT_EQ(ask_once_each(limit, 2000, 2 * kInfoRequestsPerWindowWithoutPlace, then),
              kInfoRequestsPerWindowWithoutPlace);
    EXPECT_FALSE(limit.allow(loopback_port(1), then));
}

TEST(DsuInfoRequestLimit, RotatingFloodGetsTheAllSenderBudgetAndAnEarlierClientKeepsItsAnswers) {
    const Clock::time_point t0{};
    const platform::UdpEndpoint client = loopback_port(1);
    InfoRequestLimit limit;
    ASSERT_TRUE(limit.allow(client, t0));
    // Five seconds of a flood over 1,000 ports, 10 requests a millisecond, while the client asks
    // four times a second; windows start at the client's first request.
    constexpr std::size_t kPorts = 1000, kPerMillisecond = 10, kSeconds = 5;
    std::vector<std::size_t> flood_answered(kSeconds), client_answered(kSeconds);
    client_answered[0] = 1;
    std::size_t next = 0;
    for (std::size_t ms = 1; ms < kSeconds * 1000; ++ms) {
        const Clock::time_point now = t0 + std::chrono::milliseconds(ms);
        for (std::size_t i = 0; i < kPerMillisecond; ++i, ++next) {
            const auto port = static_cast<std::uint16_t>(10'000 + next % kPorts);
            flood_answered[ms / 1000] += limit.allow(loopback_port(port), now);
        }
        if (ms % 250 == 0) client_answered[ms / 1000] += limit.allow(client, now);
    }
    for (std::size_t second = 0; second < kSeconds; ++second) {
        EXPECT_EQ(client_answered[second], 4u) << second;
        // The flood holds every other place and the count of those without one, nothing more.
        EXPECT_EQ(flood_answered[second],
                  (kMaxInfoSenders - 1) * kInfoRequestsPerWindow + kInfoRequestsPerWindowWithoutPlace)
            << second;
        EXPECT_LE(flood_answered[second] + client_answered[second], kInfoRequestsPerWindowAllSenders);
    }
}

const LiveControllerSource kNoControllers = [] { return std::vector<LiveController>{}; };

// A server socket and two clients on 127.0.0.1. The server's receives wait up to `server_wait`
// instead of failing at once, so what one drain takes does not depend on when the datagrams arrive.
struct LoopbackPeers {
    platform::UdpSocket server = platform::UdpSocket::bind_loopback(0).value();
    platform::UdpSocket client = platform::UdpSocket::bind_loopback(0).value();
    platform::UdpSocket other_client = platform::UdpSocket::bind_loopback(0).value();
    platform::UdpEndpoint to{{127, 0, 0, 1}, server.local_port()};

    explicit LoopbackPeers(std::chrono::milliseconds server_wait) {
        EXPECT_TRUE(server.set_receive_timeout(server_wait).ok());
    }
    void send(platform::UdpSocket& from, const Bytes& datagram, std::size_t times = 1) {
        for (std::size_t i = 0; i < times; ++i) ASSERT_TRUE(from.send_to(datagram, to).ok());
    }
};

// The datagrams `socket` receives until none arrives within 200 ms, counted by message type.
using TypeCounts = std::map<std::uint32_t, std::size_t>;
TypeCounts received_types(platform::UdpSocket& socket) {
    EXPECT_TRUE(socket.set_receive_timeout(std::chrono::milliseconds(200)).ok());
    TypeCounts types;
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    for (;;) {
        const platform::UdpReceived received = socket.receive(buffer);
        if (received.status != platform::UdpReceiveStatus::Received) return types;
        ++types[received.size >= kHeaderSize ? le32(buffer, header::kType) : 0];
    }
}

// A subscription by slot, padded with zeros after its covered length to `size` bytes.
Bytes padded_subscription(std::uint8_t slot, std::size_t size) {
    Bytes body{subscribe_request::kKindBySlot, slot, 0, 0, 0, 0, 0, 0};
    body.resize(size - kHeaderSize);
    return client_datagram(kTypePadData, body, 12);
}

TEST(DsuDrain, OversizedDatagramEndsTheDrainOverLoopback) {
    // A drain that went past the oversized datagram would wait out the server's time-out.
    LoopbackPeers peers(std::chrono::seconds(2));
    for (const Bytes& datagram : {padded_subscription(0, kReceiveBufferSize),
                                  padded_subscription(1, kReceiveBufferSize + 1), padded_subscription(2, 40),
                                  padded_subscription(3, 1000)})
        peers.send(peers.client, datagram);

    Clients clients;
    const SubscriberTable& table = clients.subscribers;
    const auto mask = [&] { return table.size() == 1 ? table.entries()[0].mask : 0xEE; };
    // The first turn takes the datagram that just fits and stops at the one that does not.
    drain_requests(peers.server, kNoControllers, clients, {});
    EXPECT_EQ(mask(), 0x01);
    ASSERT_EQ(table.entries().at(0).address, (platform::UdpEndpoint{{127, 0, 0, 1}, peers.client.local_port()}));
    // The next turn takes the rest up to the next oversized one; the lost ones never count.
    drain_requests(peers.server, kNoControllers, clients, {});
    EXPECT_EQ(mask(), 0x05);
    ASSERT_TRUE(peers.server.set_non_blocking().ok());
    drain_requests(peers.server, kNoControllers, clients, {});
    EXPECT_EQ(mask(), 0x05);
}

TEST(DsuDrain, TurnHandlesAtMostTheBound) {
    LoopbackPeers peers(std::chrono::milliseconds(300));
    peers.send(peers.client, client_datagram(kTypeVersion, {}), kMaxRequestsPerTurn + 3);
    Clients clients;
    EXPECT_EQ(drain_requests(peers.server, kNoControllers, clients, {}), kMaxRequestsPerTurn);
    EXPECT_EQ(received_types(peers.client), (TypeCounts{{kTypeVersion, kMaxRequestsPerTurn}}));
    // The rest waits for the next turn.
    EXPECT_EQ(drain_requests(peers.server, kNoControllers, clients, {}), 3u);
    EXPECT_EQ(received_types(peers.client), (TypeCounts{{kTypeVersion, 3}}));
}

TEST(DsuDrain, InformationAnsweredAFewTimesPerSenderAndWindow) {
    const Bytes four_slots = client_datagram(kTypeInfo, {4, 0, 0, 0, 0, 1, 2, 3});
    const Clock::time_point t0{};
    LoopbackPeers peers(std::chrono::milliseconds(300));
    // A flood of four-slot requests; the sender's other requests are still handled.
    peers.send(peers.client, four_slots, kInfoRequestsPerWindow + 5);
    peers.send(peers.client, client_datagram(kTypeVersion, {}));
    peers.send(peers.client, client_datagram(kTypePadData, {subscribe_request::kKindBySlot, 2, 0, 0, 0, 0, 0, 0}));
    peers.send(peers.other_client, four_slots);
    Clients clients;
    EXPECT_EQ(drain_requests(peers.server, kNoControllers, clients, t0), kInfoRequestsPerWindow + 8);
    EXPECT_EQ(received_types(peers.client), (TypeCounts{{kTypeInfo, 4 * kInfoRequestsPerWindow}, {kTypeVersion, 1}}));
    EXPECT_EQ(received_types(peers.other_client), (TypeCounts{{kTypeInfo, 4}}));
    ASSERT_EQ(clients.subscribers.size(), 1u);
    EXPECT_EQ(clients.subscribers.entries()[0].mask, 0x04);

    // Still the same window: nothing; the next one: answered again.
    peers.send(peers.client, four_slots);
    drain_requests(peers.server, kNoControllers, clients, t0 + kInfoRequestWindow - std::chrono::milliseconds(1));
    EXPECT_EQ(received_types(peers.client), TypeCounts{});
    peers.send(peers.client, four_slots);
    drain_requests(peers.server, kNoControllers, clients, t0 + kInfoRequestWindow);
    EXPECT_EQ(received_types(peers.client), (TypeCounts{{kTypeInfo, 4}}));
}

}  // namespace
}  // namespace tindrale::engine::dsu
