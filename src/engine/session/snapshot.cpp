/*
 * Implements the sequence-locked snapshot cell and the builders of what a session publishes into
 * it. store raises the sequence to an odd value, rewrites every payload word, then raises it to
 * the next even value. load waits for an even sequence, copies the words and keeps the copy only
 * if the sequence has not moved. full_snapshot flattens a PadState and the session's surroundings
 * into one ControllerSnapshot. publish_motors and publish_disconnected load the latest snapshot,
 * change a few fields and store it again, so they belong on the single writer thread like store
 * itself.
 */
#include "engine/session/snapshot.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace tindrale::engine {

namespace {

// Tells the processor that this is a spin-wait, so the writer's core is not starved.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins with the pause hint; after a while also gives the processor away, so a writer that was
// preempted in the middle of a store gets to finish it even on a machine with few cores.
class Backoff {
public:
    void wait() {
        // spins_ persists across both waits of one load, so the first 63 waits pause and every
        // later one yields.
        if (++spins_ < 64) {
            cpu_relax();
        } else {
            std::this_thread::yield();
        }
    }

private:
    unsigned spins_ = 0;
};

std::uint32_t whole_seconds(Instant from, Instant to) {
    // Yields 0 when `to` is not after `from`, for example a last_activity stamped after `now`.
    if (to <= from) return 0;
    // duration_cast truncates, so 2.9 s counts as 2.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
    // Saturates at the uint32 maximum instead of wrapping on very long spans.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(secs, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

ControllerSnapshot initial_snapshot(std::uint64_t id, config::EmulationMode emulation, bool is_edge,
                                    hid::Transport transport) {
    ControllerSnapshot s;
    s.id = id;
    s.emulation = emulation;
    s.is_edge = is_edge;
    s.transport = transport;
    s.connected = true;
    return s;
}

SnapshotCell::SnapshotCell(const ControllerSnapshot& initial) {
    // kWords rounds the size up to whole 8-byte words, and the zeroed buffer fills the tail of the
    // last word past sizeof(ControllerSnapshot) with zeros.
    std::array<Word, kWords> buffer{};
    std::memcpy(buffer.data(), &initial, sizeof initial);
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(buffer[i], std::memory_order_relaxed);
}

// Each payload word is stored with release and loaded with acquire: a reader that sees any word
// of a newer store also sees that store's odd sequence afterwards, so its final check fails. On
// x86-64 these are plain moves, as cheap as the unguarded stores they replace.
void SnapshotCell::store(const ControllerSnapshot& snapshot) {
    // A relaxed load is enough because no other thread ever changes the sequence.
    const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
    // Between stores the sequence is even, so s + 1 is odd and tells readers a store is under way.
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::array<Word, kWords> buffer{};
    std::memcpy(buffer.data(), &snapshot, sizeof snapshot);
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(buffer[i], std::memory_order_release);
    // A store moves the sequence two steps, for example from 4 through 5 to 6.
    sequence_.store(s + 2, std::memory_order_release);
}

ControllerSnapshot SnapshotCell::load() const {
    std::array<Word, kWords> buffer{};
    Backoff backoff;
    for (;;) {
        std::uint64_t s1 = sequence_.load(std::memory_order_acquire);
        // An odd value means the writer is mid-store, so copying now would be wasted.
        while (s1 & 1) {
            backoff.wait();
            s1 = sequence_.load(std::memory_order_acquire);
        }
        for (std::size_t i = 0; i < kWords; ++i) buffer[i] = words_[i].load(std::memory_order_acquire);
        const std::uint64_t s2 = sequence_.load(std::memory_order_relaxed);
        // Equal values mean no store began or finished during the copy; otherwise the mixture is
        // discarded and the loop starts over.
        if (s2 == s1) break;
        backoff.wait();
    }
    ControllerSnapshot out;
    // Copies the bytes back into a real object, which the static_assert on trivial copyability
    // permits.
    std::memcpy(static_cast<void*>(&out), buffer.data(), sizeof out);
    return out;
}

std::shared_ptr<SnapshotCell> make_snapshot_cell(const ControllerSnapshot& initial) {
    return std::make_shared<SnapshotCell>(initial);
}

namespace session {

SnapshotLightbar snapshot_lightbar(const config::ControllerProfile& profile, const PadState& state,
                                   const DsxOverride* dsx, const LightbarSources& sources) {
    // Keeps the profile's threshold within 5 to 50 percent, for example 80 becomes 50 and 0
    // becomes 5.
    const std::uint8_t threshold = std::clamp<std::uint8_t>(profile.low_battery_threshold, 5, 50);
    // The alert applies only while discharging, so a charging pad at 3 percent is not treated as
    // low.
    const bool low_battery = state.battery_state == protocol::BatteryState::Discharging &&
                             profile.low_battery_alert && state.battery_percent <= threshold;
    // Priority runs low battery, then a DSX colour override, then the profile, then game feedback;
    // with none the lightbar is reported unlit with a zero colour.
    if (low_battery) return {true, sources.shown};
    if (dsx != nullptr && dsx->override_active && dsx->colour_present) return {true, dsx->colour};
    if (sources.profile_in_charge) return {true, sources.shown};
    if (sources.feedback_seen) return {true, sources.feedback};
    return {};
}

std::array<std::uint8_t, 20> build_info_bytes(const std::optional<protocol::FirmwareInfo>& firmware) {
    std::array<std::uint8_t, 20> out{};
    if (!firmware) return out;
    // Layout: the date from byte 0, a space at byte 11, the time from byte 12; bytes left
    // unwritten stay zero.
    std::memcpy(out.data(), firmware->build_date.data(), firmware->build_date.size());
    out[11] = ' ';
    std::memcpy(out.data() + 12, firmware->build_time.data(), firmware->build_time.size());
    return out;
}

std::array<std::uint8_t, 6> mac_bytes(std::uint64_t mac) {
    std::array<std::uint8_t, 6> out{};
    // Byte i holds bits 8i to 8i+7, so 0x0A0B0C0D0E0F gives 0F 0E 0D 0C 0B 0A; the top 16 bits are
    // dropped.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(mac >> (8 * i));
    return out;
}

ControllerSnapshot full_snapshot(const PublishInputs& in) {
    // Stands in for the profile when none is given, so the lightbar rule runs on default settings.
    static const config::ControllerProfile kDefaultProfile{};
    const PadState& st = in.state;
    ControllerSnapshot s;

    s.buttons = st.buttons;
    s.raw_sticks = st.raw_sticks;
    s.sticks = st.sticks;
    s.l2 = st.l2;
    s.r2 = st.r2;
    s.hat = st.hat;
    s.touch = st.touch;
    s.battery_percent = st.battery_percent;
    s.battery_state = st.battery_state;
    s.headphones = st.headphones;
    s.headset_mic = st.headset_mic;
    s.mic_muted = st.mic_muted;
    // Raw gyro counts become degrees per second at 1024 counts each, so 2048 gives 2.0;
    // accelerometer counts become g at 8192 each.
    s.gyro_pitch = static_cast<float>(st.gyro[0]) / 1024.0f;
    s.gyro_yaw = static_cast<float>(st.gyro[1]) / 1024.0f;
    s.gyro_roll = static_cast<float>(st.gyro[2]) / 1024.0f;
    s.accel_x = static_cast<float>(st.accel[0]) / 8192.0f;
    s.accel_y = static_cast<float>(st.accel[1]) / 8192.0f;
    s.accel_z = static_cast<float>(st.accel[2]) / 8192.0f;

    s.id = in.id;
    // Without a firmware report both versions stay 0.
    if (in.firmware) {
        s.firmware_version = in.firmware->firmware_version;
        s.hardware_version = in.firmware->hardware_version;
    }
    s.build_info = build_info_bytes(in.firmware);
    s.mac = mac_bytes(in.mac);
    s.product_id = in.product_id;
    s.is_edge = in.is_edge;
    s.transport = in.transport;

    s.connected_secs = whole_seconds(in.session_start, in.now);
    s.idle_secs = whole_seconds(in.last_activity, in.now);
    s.polling_rate = in.polling_rate;
    s.left_motor = in.left_motor;
    s.right_motor = in.right_motor;
    // Publishes the mode actually running, which may differ from what the profile asks for.
    s.emulation = in.mode_in_effect;
    s.connected = true;

    if (in.audio_status != nullptr) {
        // Reads the status word once, so all six values come from the same moment.
        const std::uint64_t word = in.audio_status->word();
        s.speaker_active = BtAudioStatus::byte_of(word, BtAudioStatusByte::SpeakerActive) != 0;
        s.haptics_active = BtAudioStatus::byte_of(word, BtAudioStatusByte::HapticsActive) != 0;
        s.mic_active = BtAudioStatus::byte_of(word, BtAudioStatusByte::MicActive) != 0;
        s.speaker_level = BtAudioStatus::byte_of(word, BtAudioStatusByte::SpeakerLevel);
        s.haptics_level = BtAudioStatus::byte_of(word, BtAudioStatusByte::HapticsLevel);
        s.mic_level = BtAudioStatus::byte_of(word, BtAudioStatusByte::MicLevel);
    }
    if (in.audio_shared != nullptr) {
        s.virtual_audio_attached = in.audio_shared->virtual_audio_attached.get();
        s.speaker_stream_active = in.audio_shared->speaker_stream_active.get();
        s.mic_stream_active = in.audio_shared->mic_stream_active.get();
    }

    const protocol::TouchPoint& t1 = st.touch[0];
    // Splits each coordinate low byte first, so x = 0x0312 is published as 12 03.
    s.first_touch = {static_cast<std::uint8_t>(t1.x), static_cast<std::uint8_t>(t1.x >> 8),
                     static_cast<std::uint8_t>(t1.y), static_cast<std::uint8_t>(t1.y >> 8), t1.id};

    const config::ControllerProfile& profile = in.profile != nullptr ? *in.profile : kDefaultProfile;
    const SnapshotLightbar lightbar = snapshot_lightbar(profile, st, in.dsx, in.lightbar);
    s.lightbar_lit = lightbar.lit;
    s.lightbar = lightbar.colour;
    return s;
}

void publish(SnapshotCell& cell, const ControllerSnapshot& snapshot) { cell.store(snapshot); }

void publish_motors(SnapshotCell& cell, std::uint8_t left_motor, std::uint8_t right_motor) {
    // Safe as a read-modify-write only because the session is the sole writer, so no store can
    // land between this load and the store below.
    ControllerSnapshot s = cell.load();
    s.left_motor = left_motor;
    s.right_motor = right_motor;
    cell.store(s);
}

void publish_disconnected(SnapshotCell& cell) {
    ControllerSnapshot s = cell.load();
    // Every other field keeps its last published value.
    s.connected = false;
    cell.store(s);
}

}  // namespace session
}  // namespace tindrale::engine
