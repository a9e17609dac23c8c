#pragma once
// One controller's published state and the cell it lives in. The cell is a sequence lock with a
// single writer (the controller's session) and any number of readers (the DSU and DSX servers,
// the window): readers never block the session and the session never waits for readers.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "config/model.h"
#include "engine/session/bt_audio_state.h"
#include "engine/session/dsx_override.h"
#include "engine/session/pad_state.h"
#include "hid/device.h"
#include "protocol/input.h"

namespace tindrale::engine {

using Rgb = std::array<std::uint8_t, 3>;

struct ControllerSnapshot {
    std::uint64_t id = 0;
    std::uint32_t buttons = 0;
    float polling_rate = 0.0f;
    std::uint32_t firmware_version = 0;
    std::uint32_t hardware_version = 0;
    std::array<std::uint8_t, 20> build_info{};  // date, a space, time; all zero when unknown
    std::uint32_t connected_secs = 0;
    std::uint32_t idle_secs = 0;
    float gyro_pitch = 0.0f;  // degrees per second
    float gyro_yaw = 0.0f;
    float gyro_roll = 0.0f;
    float accel_x = 0.0f;  // multiples of g
    float accel_y = 0.0f;
    float accel_z = 0.0f;
    std::array<std::uint8_t, 4> raw_sticks{0x80, 0x80, 0x80, 0x80};
    std::array<std::uint8_t, 4> sticks{0x80, 0x80, 0x80, 0x80};
    std::uint16_t product_id = 0;
    std::array<std::uint8_t, 6> mac{};  // least significant byte first
    std::array<protocol::TouchPoint, 2> touch{};
    std::uint8_t l2 = 0;
    std::uint8_t r2 = 0;
    std::uint8_t battery_percent = 0;
    std::uint8_t left_motor = 0;
    std::uint8_t right_motor = 0;
    std::uint8_t speaker_level = 0;
    std::uint8_t haptics_level = 0;
    std::uint8_t mic_level = 0;
    std::uint8_t hat = protocol::kHatNone;
    protocol::BatteryState battery_state = protocol::BatteryState::Unknown;
    config::EmulationMode emulation = config::EmulationMode::None;
    bool lightbar_lit = false;
    Rgb lightbar{};  // as shown, before the gamma curve
    bool connected = false;
    bool is_edge = false;
    hid::Transport transport = hid::Transport::Usb;
    bool headphones = false;
    bool headset_mic = false;
    bool mic_muted = false;
    bool speaker_active = false;
    bool haptics_active = false;
    bool mic_active = false;
    bool virtual_audio_attached = false;
    bool speaker_stream_active = false;
    bool mic_stream_active = false;
    std::array<std::uint8_t, 5> first_touch{};  // x (LE16), y (LE16), id of touch point 1

    bool operator==(const ControllerSnapshot&) const = default;
};

static_assert(std::is_trivially_copyable_v<ControllerSnapshot>);

// The snapshot a new cell starts with: the session id, the profile's emulation mode, the
// device's Edge flag and transport, connected; everything else at rest or zero.
ControllerSnapshot initial_snapshot(std::uint64_t id, config::EmulationMode emulation, bool is_edge,
                                    hid::Transport transport);

// The sequence-locked cell. The payload is kept in atomic words, so a reader that overlaps a
// store reads a mixture but never races; the sequence check then makes it throw the mixture
// away and try again.
class SnapshotCell {
public:
    explicit SnapshotCell(const ControllerSnapshot& initial);
    SnapshotCell(const SnapshotCell&) = delete;
    SnapshotCell& operator=(const SnapshotCell&) = delete;

    // Writer protocol; only one thread (the session) may ever call it for a cell.
    void store(const ControllerSnapshot& snapshot);

    // Reader protocol, any thread: a consistent copy of the latest store.
    ControllerSnapshot load() const;

    // Even while stable, odd while a store is in progress.
    std::uint64_t sequence() const { return sequence_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t kWords = (sizeof(ControllerSnapshot) + 7) / 8;
    using Word = std::uint64_t;
    static_assert(std::atomic<Word>::is_always_lock_free);

    std::atomic<std::uint64_t> sequence_{0};
    std::array<std::atomic<Word>, kWords> words_{};
};

std::shared_ptr<SnapshotCell> make_snapshot_cell(const ControllerSnapshot& initial);

// Where the shown lightbar colour of a full publish comes from, as the output side knows it.
struct LightbarSources {
    bool profile_in_charge = false;  // the profile drove the lightbar at the last report
    Rgb shown{};                     // shown colour of the last lightbar result
    bool feedback_seen = false;      // a colour from the game's feedback was ever received
    Rgb feedback{};
};

// Everything a full publish takes from the session at the time `now`.
struct PublishInputs {
    PadState state;  // the state just submitted (or the turbo copy of the saved one)
    std::uint64_t id = 0;
    std::optional<protocol::FirmwareInfo> firmware;  // none when feature 0x20 could not be read
    std::uint64_t mac = 0;                           // 48-bit value, 0 = unknown
    std::uint16_t product_id = 0;
    bool is_edge = false;
    hid::Transport transport = hid::Transport::Usb;
    Instant session_start{};
    Instant last_activity{};
    Instant now{};
    float polling_rate = 0.0f;
    std::uint8_t left_motor = 0;
    std::uint8_t right_motor = 0;
    config::EmulationMode mode_in_effect = config::EmulationMode::None;
    const BtAudioStatus* audio_status = nullptr;  // none on USB or without a worker
    const BtAudioShared* audio_shared = nullptr;
    const config::ControllerProfile* profile = nullptr;  // loaded again for the lightbar rule; none = defaults
    const DsxOverride* dsx = nullptr;                    // loaded again for the lightbar rule
    LightbarSources lightbar;
};

namespace session {

// The published lightbar: whether it is lit with a colour the system knows, and that colour.
struct SnapshotLightbar {
    bool lit = false;
    Rgb colour{};
};
SnapshotLightbar snapshot_lightbar(const config::ControllerProfile& profile, const PadState& state,
                                   const DsxOverride* dsx, const LightbarSources& sources);

// The complete snapshot of a full publish.
ControllerSnapshot full_snapshot(const PublishInputs& in);

// Stores a complete snapshot (session only).
void publish(SnapshotCell& cell, const ControllerSnapshot& snapshot);

// The motor test changed the motors between reports: only the two motor fields change.
void publish_motors(SnapshotCell& cell, std::uint8_t left_motor, std::uint8_t right_motor);

// The session ends: the last snapshot stays, with connected false.
void publish_disconnected(SnapshotCell& cell);

// The 20-byte build text: date, one space, time; all zero without a firmware report.
std::array<std::uint8_t, 20> build_info_bytes(const std::optional<protocol::FirmwareInfo>& firmware);

// The six MAC bytes of the 48-bit value, least significant first.
std::array<std::uint8_t, 6> mac_bytes(std::uint64_t mac);

}  // namespace session
}  // namespace tindrale::engine
