/*
 * Tests SnapshotCell, which holds the latest ControllerSnapshot of one controller:
 * session::publish writes a whole snapshot, publish_motors and publish_disconnected change single
 * fields, and load gives readers on other threads a copy. The sequence counter starts at 0 and
 * each publish adds 2. Two stress tests run one writer thread against reader threads and require
 * each loaded copy to be one whole stored value. The full_snapshot tests build PublishInputs and
 * check unit conversion, the connection and idle timers, MAC and touch byte order, firmware
 * fields, Bluetooth audio status and the order of the lightbar rules.
 */
#include "engine/session/snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace tindrale::engine {
namespace {

using std::chrono::milliseconds;

TEST(SnapshotCell, StartValues) {
    // The arguments are the id, the emulation mode, the Edge flag and the transport, as the checks
    // below show.
    const auto cell = make_snapshot_cell(initial_snapshot(7, config::EmulationMode::DualShock4, true,
                                                          hid::Transport::Bluetooth));
    // No store has been published yet.
    EXPECT_EQ(cell->sequence(), 0u);
    const ControllerSnapshot s = cell->load();
    EXPECT_EQ(s.id, 7u);
    // Sticks start at 0x80, the centre, and the hat at 8, no direction; identity and firmware
    // fields start at zero until a full publish fills them.
    EXPECT_EQ(s.raw_sticks, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(s.sticks, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(s.hat, 8);
    EXPECT_EQ(s.battery_state, protocol::BatteryState::Unknown);
    EXPECT_EQ(s.emulation, config::EmulationMode::DualShock4);
    EXPECT_TRUE(s.connected);
    EXPECT_TRUE(s.is_edge);
    EXPECT_EQ(s.transport, hid::Transport::Bluetooth);
    EXPECT_EQ(s.product_id, 0);
    EXPECT_EQ(s.mac, (std::array<std::uint8_t, 6>{}));
    EXPECT_EQ(s.build_info, (std::array<std::uint8_t, 20>{}));
    EXPECT_EQ(s.first_touch, (std::array<std::uint8_t, 5>{}));
    EXPECT_EQ(s.polling_rate, 0.0f);
    EXPECT_FALSE(s.lightbar_lit);
}

TEST(SnapshotCell, StoreAdvancesTheSequenceByTwo) {
    SnapshotCell cell(initial_snapshot(1, config::EmulationMode::None, false, hid::Transport::Usb));
    ControllerSnapshot s = cell.load();
    s.buttons = 0x1234;
    s.polling_rate = 250.5f;
    session::publish(cell, s);
    EXPECT_EQ(cell.sequence(), 2u);
    // load returns the stored snapshot field for field.
    EXPECT_EQ(cell.load(), s);
    session::publish(cell, s);
    EXPECT_EQ(cell.sequence(), 4u);
}

TEST(SnapshotCell, MotorUpdateAndFinalPublishChangeOnlyTheirFields) {
    SnapshotCell cell(initial_snapshot(3, config::EmulationMode::Xbox360, false, hid::Transport::Usb));
    ControllerSnapshot s = cell.load();
    s.connected_secs = 12;
    s.idle_secs = 4;
    s.sticks = {1, 2, 3, 4};
    // A direct store sets the baseline the partial updates must keep.
    cell.store(s);

    // publish_motors loads the current snapshot and changes only the two motor fields.
    session::publish_motors(cell, 30, 200);
    ControllerSnapshot expected = s;
    expected.left_motor = 30;
    expected.right_motor = 200;
    EXPECT_EQ(cell.load(), expected);

    // publish_disconnected keeps the last values, motors included, and clears only connected.
    session::publish_disconnected(cell);
    expected.connected = false;
    EXPECT_EQ(cell.load(), expected);
}

// Every field of the stress snapshots derives from one counter, so a copy mixed from two stores
// shows up as a mismatch somewhere.
ControllerSnapshot numbered(std::uint64_t n) {
    ControllerSnapshot s;
    // b is the low byte of n and fills every byte-sized field, so the fields of two different
    // stores differ almost everywhere.
    const auto b = static_cast<std::uint8_t>(n);
    s.id = n;
    s.buttons = static_cast<std::uint32_t>(n * 2654435761u);
    s.polling_rate = static_cast<float>(n % 4096);
    s.firmware_version = static_cast<std::uint32_t>(n + 1);
    s.hardware_version = static_cast<std::uint32_t>(n + 2);
    s.build_info.fill(b);
    s.connected_secs = static_cast<std::uint32_t>(n + 3);
    s.idle_secs = static_cast<std::uint32_t>(n + 4);
    s.gyro_pitch = s.gyro_yaw = s.gyro_roll = static_cast<float>(n % 1000);
    s.accel_x = s.accel_y = s.accel_z = -static_cast<float>(n % 1000);
    s.raw_sticks.fill(b);
    s.sticks.fill(static_cast<std::uint8_t>(b ^ 0xFF));
    s.product_id = static_cast<std::uint16_t>(n);
    s.mac.fill(b);
    s.touch[0] = {static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(n >> 16), b, (n & 1) != 0};
    s.touch[1] = s.touch[0];
    s.l2 = s.r2 = s.battery_percent = s.left_motor = s.right_motor = b;
    s.speaker_level = s.haptics_level = s.mic_level = s.hat = b;
    s.battery_state = static_cast<protocol::BatteryState>(n % 5);
    s.emulation = static_cast<config::EmulationMode>(n % 4);
    s.lightbar.fill(b);
    s.lightbar_lit = s.connected = s.is_edge = s.headphones = s.headset_mic = s.mic_muted = (n & 1) != 0;
    s.speaker_active = s.haptics_active = s.mic_active = (n & 2) != 0;
    s.virtual_audio_attached = s.speaker_stream_active = s.mic_stream_active = (n & 4) != 0;
    // The transport follows the low bit of n, as the flags above do.
    s.transport = static_cast<hid::Transport>(n & 1);
    s.first_touch.fill(b);
    return s;
}

TEST(SnapshotCell, ReadersNeverSeeAMixtureOfTwoStores) {
    // Starting from numbered(0) makes the first possible read pass the same check as later ones.
    SnapshotCell cell(numbered(0));
    constexpr std::uint64_t kStores = 40000;
    constexpr int kReaders = 3;
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> reads{0};
    std::atomic<std::uint64_t> mixtures{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            std::uint64_t last = 0;
            std::uint64_t count = 0;
            // At least a few reads even when the writer finishes first.
            while (!done.load(std::memory_order_acquire) || count < 100) {
                const ControllerSnapshot s = cell.load();
                // A copy counts as mixed when it differs from the snapshot its own id would
                // produce, or when its id goes back from the previous read.
                if (!(s == numbered(s.id)) || s.id < last) mixtures.fetch_add(1);
                last = s.id;
                ++count;
            }
            reads.fetch_add(count);
        });
    }
    std::thread writer([&] {
        for (std::uint64_t n = 1; n <= kStores; ++n) session::publish(cell, numbered(n));
        done.store(true, std::memory_order_release);
    });
    writer.join();
    for (auto& t : readers) t.join();

    EXPECT_EQ(mixtures.load(), 0u);
    // Each reader makes at least 100 reads because of its loop condition, so this bounds the total
    // from below.
    EXPECT_GE(reads.load(), static_cast<std::uint64_t>(kReaders * 100));
    EXPECT_EQ(cell.load(), numbered(kStores));
    // 40000 publishes at 2 each give 80000.
    EXPECT_EQ(cell.sequence(), 2 * kStores);
}

TEST(SnapshotCell, ReadModifyWriteUpdatesRaceFreeWithReaders) {
    SnapshotCell cell(initial_snapshot(9, config::EmulationMode::None, false, hid::Transport::Usb));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            const ControllerSnapshot s = cell.load();
            // The two motors are always written together with the same value.
            EXPECT_EQ(s.left_motor, s.right_motor);
        }
    });
    for (int i = 0; i < 5000; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        // Both motors get the same value in one read-modify-write, so a reader seeing them differ
        // would have a partial update.
        session::publish_motors(cell, v, v);
    }
    session::publish_disconnected(cell);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_FALSE(cell.load().connected);
    // 4999 cut to a byte is 135 (19 * 256 + 135); the disconnect publish must not have changed the
    // motors.
    EXPECT_EQ(cell.load().left_motor, static_cast<std::uint8_t>(4999));
}

// ---------------------------------------------------------------------------------------------
// Full publish

const Instant t0{std::chrono::seconds(500)};

// Transport is left at its default, so the audio fields stay off and DSX, profile and audio
// pointers stay unset.
PublishInputs usb_inputs() {
    PublishInputs in;
    in.state.buttons = 0x2002;
    in.state.gyro = {1024, -2048, 512};
    in.state.accel = {8192, -4096, 16384};
    in.state.raw_sticks = {10, 20, 30, 40};
    in.state.sticks = {11, 21, 31, 41};
    in.state.l2 = 50;
    in.state.r2 = 60;
    in.state.hat = 3;
    in.state.touch[0] = {0x0312, 0x0456, 7, true};
    in.state.touch[1] = {100, 200, 8, false};
    in.state.battery_percent = 55;
    in.state.battery_state = protocol::BatteryState::Charging;
    in.state.headphones = true;
    in.state.mic_muted = true;
    in.id = 4;
    // The expected mac array puts the least significant byte first: 0x66 through 0x11.
    in.mac = 0x112233445566;
    in.product_id = 0x0CE6;
    in.session_start = t0;
    // Last activity 5.5 s and now 10.9 s after the session start.
    in.last_activity = t0 + milliseconds(5500);
    in.now = t0 + milliseconds(10900);
    in.polling_rate = 249.5f;
    in.left_motor = 1;
    in.right_motor = 2;
    in.mode_in_effect = config::EmulationMode::DualSense;
    return in;
}

TEST(FullSnapshot, FieldsFromTheStateIdentityAndTimers) {
    const ControllerSnapshot s = session::full_snapshot(usb_inputs());
    EXPECT_EQ(s.id, 4u);
    EXPECT_EQ(s.buttons, 0x2002u);
    // Gyro counts divide by 1024: 1024 gives 1.0, -2048 gives -2.0, 512 gives 0.5.
    EXPECT_EQ(s.gyro_pitch, 1.0f);
    EXPECT_EQ(s.gyro_yaw, -2.0f);
    EXPECT_EQ(s.gyro_roll, 0.5f);
    // Accelerometer counts divide by 8192: 8192 gives 1.0, -4096 gives -0.5, 16384 gives 2.0.
    EXPECT_EQ(s.accel_x, 1.0f);
    EXPECT_EQ(s.accel_y, -0.5f);
    EXPECT_EQ(s.accel_z, 2.0f);
    EXPECT_EQ(s.raw_sticks, (std::array<std::uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(s.sticks, (std::array<std::uint8_t, 4>{11, 21, 31, 41}));
    EXPECT_EQ(s.l2, 50);
    EXPECT_EQ(s.r2, 60);
    EXPECT_EQ(s.hat, 3);
    EXPECT_EQ(s.touch[1].id, 8);
    EXPECT_EQ(s.battery_percent, 55);
    EXPECT_EQ(s.battery_state, protocol::BatteryState::Charging);
    EXPECT_TRUE(s.headphones);
    EXPECT_FALSE(s.headset_mic);
    EXPECT_TRUE(s.mic_muted);
    EXPECT_EQ(s.mac, (std::array<std::uint8_t, 6>{0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(s.product_id, 0x0CE6);
    // 10.9 s connected truncates to 10; idle is 10.9 - 5.5 = 5.4 s, which truncates to 5.
    EXPECT_EQ(s.connected_secs, 10u);
    EXPECT_EQ(s.idle_secs, 5u);
    EXPECT_EQ(s.polling_rate, 249.5f);
    EXPECT_EQ(s.left_motor, 1);
    EXPECT_EQ(s.right_motor, 2);
    EXPECT_EQ(s.emulation, config::EmulationMode::DualSense);
    EXPECT_TRUE(s.connected);
    // First touch is x and y each low byte first, then the id: 0x0312 gives 0x12, 0x03 and 0x0456
    // gives 0x56, 0x04, then 7.
    EXPECT_EQ(s.first_touch, (std::array<std::uint8_t, 5>{0x12, 0x03, 0x56, 0x04, 7}));
}

TEST(FullSnapshot, ActivityAfterTheReportTimeCountsAsZeroIdle) {
    auto in = usb_inputs();
    // Activity after now gives idle 0 instead of wrapping the unsigned count.
    in.last_activity = in.now + milliseconds(1);
    EXPECT_EQ(session::full_snapshot(in).idle_secs, 0u);
}

TEST(FullSnapshot, BuildInfoIsDateSpaceTimeOrAllZero) {
    auto in = usb_inputs();
    ControllerSnapshot s = session::full_snapshot(in);
    // Without firmware info the build text and both versions stay zero.
    EXPECT_EQ(s.build_info, (std::array<std::uint8_t, 20>{}));
    EXPECT_EQ(s.firmware_version, 0u);
    EXPECT_EQ(s.hardware_version, 0u);

    protocol::FirmwareInfo fw;
    std::memcpy(fw.build_date.data(), "Jun 10 2023", 11);
    std::memcpy(fw.build_time.data(), "12:34:56", 8);
    fw.hardware_version = 0x00000613;
    fw.firmware_version = 0x01000014;
    in.firmware = fw;
    s = session::full_snapshot(in);
    // The 11-byte date, one space and the 8-byte time fill all 20 bytes with no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.build_info.data()), 20), "Jun 10 2023 12:34:56");
    EXPECT_EQ(s.hardware_version, 0x613u);
    EXPECT_EQ(s.firmware_version, 0x01000014u);
}

TEST(FullSnapshot, UsbHasNoAudioAndBluetoothCopiesTheWorkerStatus) {
    auto in = usb_inputs();
    ControllerSnapshot s = session::full_snapshot(in);
    // Over USB every audio level and flag is zero.
    EXPECT_EQ(s.speaker_level + s.haptics_level + s.mic_level, 0);
    EXPECT_FALSE(s.speaker_active || s.haptics_active || s.mic_active);
    EXPECT_FALSE(s.virtual_audio_attached || s.speaker_stream_active || s.mic_stream_active);

    BtAudioStatus status;
    status.store_word(0x0A0B0C0000010001ull);  // speaker and mic active flags, levels 12, 11, 10
    const auto shared = make_bt_audio_shared();
    // Stream and attach flags come from the shared block; mic_stream_active is left unset, so it
    // must read false.
    shared->speaker_stream_active.set(true);
    shared->virtual_audio_attached.set(true);
    in.audio_status = &status;
    in.audio_shared = shared.get();
    in.transport = hid::Transport::Bluetooth;
    s = session::full_snapshot(in);
    EXPECT_TRUE(s.speaker_active);
    EXPECT_FALSE(s.haptics_active);
    EXPECT_TRUE(s.mic_active);
    EXPECT_EQ(s.speaker_level, 0x0C);
    EXPECT_EQ(s.haptics_level, 0x0B);
    EXPECT_EQ(s.mic_level, 0x0A);
    EXPECT_TRUE(s.virtual_audio_attached);
    EXPECT_TRUE(s.speaker_stream_active);
    EXPECT_FALSE(s.mic_stream_active);
    EXPECT_EQ(s.transport, hid::Transport::Bluetooth);
}

// Cases fix the rule order. Low battery comes first, and only while discharging: it applies when
// the percent is at most the threshold, raised to at least 5 and capped at 50, and it lights the
// profile colour. Next an active DSX override with a colour uses that colour; then a profile in
// charge gives its colour, then seen game feedback gives the feedback colour. Otherwise the
// lightbar is unlit with colour {}.
TEST(FullSnapshot, LightbarRules) {
    const Rgb shown{10, 20, 30};
    const Rgb feedback{1, 2, 3};
    const Rgb dsx_colour{200, 100, 0};
    struct Case {
        const char* name;
        protocol::BatteryState battery;
        std::uint8_t percent;
        std::uint8_t threshold;
        bool dsx_active, dsx_colour_present;
        bool in_charge, feedback_seen;
        bool lit;
        Rgb colour;
    };
    using protocol::BatteryState;
    const Case cases[] = {
        {"low battery wins over DSX", BatteryState::Discharging, 20, 20, true, true, false, true, true, shown},
        {"threshold raised to 5", BatteryState::Discharging, 5, 3, false, false, false, false, true, shown},
        {"threshold capped at 50", BatteryState::Discharging, 50, 80, false, false, false, false, true, shown},
        {"above the capped threshold", BatteryState::Discharging, 55, 80, false, false, false, true, true, feedback},
        {"charging is never low", BatteryState::Charging, 5, 20, false, false, false, false, false, {}},
        {"DSX colour", BatteryState::Full, 100, 20, true, true, true, true, true, dsx_colour},
        {"inactive DSX ignored", BatteryState::Full, 100, 20, false, true, true, false, true, shown},
        {"DSX without colour", BatteryState::Full, 100, 20, true, false, false, true, true, feedback},
        {"profile in charge", BatteryState::Unknown, 0, 20, false, false, true, true, true, shown},
        {"game feedback", BatteryState::Unknown, 0, 20, false, false, false, true, true, feedback},
        {"nothing known", BatteryState::Unknown, 0, 20, false, false, false, false, false, {}},
    };
    for (const auto& c : cases) {
        config::ControllerProfile profile;
        profile.low_battery_threshold = c.threshold;
        DsxOverride dsx;
        dsx.override_active = c.dsx_active;
        dsx.colour_present = c.dsx_colour_present;
        dsx.colour = dsx_colour;
        auto in = usb_inputs();
        in.state.battery_state = c.battery;
        in.state.battery_percent = c.percent;
        in.profile = &profile;
        in.dsx = &dsx;
        // Order: profile in charge, profile colour, feedback seen, feedback colour.
        in.lightbar = {c.in_charge, shown, c.feedback_seen, feedback};
        const ControllerSnapshot s = session::full_snapshot(in);
        EXPECT_EQ(s.lightbar_lit, c.lit) << c.name;
        EXPECT_EQ(s.lightbar, c.colour) << c.name;
    }
}

TEST(FullSnapshot, LowBatteryAlertCanBeSwitchedOff) {
    config::ControllerProfile profile;
    profile.low_battery_alert = false;
    auto in = usb_inputs();
    in.state.battery_state = protocol::BatteryState::Discharging;
    in.state.battery_percent = 5;
    in.profile = &profile;
    in.lightbar = {false, {9, 9, 9}, false, {}};
    // With the alert off, 5 % while discharging no longer lights the bar, and with nothing else in
    // charge it stays unlit.
    EXPECT_FALSE(session::full_snapshot(in).lightbar_lit);
}

}  // namespace
}  // namespace tindrale::engine
