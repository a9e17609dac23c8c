#pragma once
// What the controller should show and do after each report: rumble, Bluetooth audio settings,
// lightbar, player LEDs, the mute LED (optionally following the system microphone) and the
// adaptive triggers, from the profile, the game's feedback and the mod override. The tracker
// remembers, per output, what was sent and what is pending, so a report goes out only when
// something changes.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "config/model.h"
#include "engine/session/bt_audio_setup.h"
#include "engine/session/bt_audio_state.h"
#include "engine/session/dsx_override.h"
#include "engine/session/pad_state.h"
#include "engine/session/snapshot.h"
#include "engine/session/virtual_target.h"
#include "hid/device.h"
#include "platform/capture_volume.h"
#include "protocol/output.h"
#include "protocol/trigger_effect.h"

namespace tindrale::engine {

// Lightbar colour for the controller (after the gamma curve) and as shown to the user.
struct LightbarColour {
    Rgb output{};
    Rgb shown{};

    // Output red, green, blue in bits 0..23, shown red, green, blue in bits 24..47.
    std::uint64_t packed() const;
    bool operator==(const LightbarColour&) const = default;
};

enum class MicState : std::uint8_t { Unmuted = 0, Muted = 1, Unknown = 2 };

// The Bluetooth audio settings as last chosen.
struct AudioSettings {
    bt_audio::OutputRoute route = bt_audio::OutputRoute::Speaker;
    std::uint8_t speaker_volume = 0;
    std::uint8_t headphone_volume = 0;
    config::BtMicRoute mic_route = config::BtMicRoute::Auto;
    bool haptics = false;
    bool speaker_stream = false;

    bool operator==(const AudioSettings&) const = default;
};

// Pending lightbar commands. A new command replaces the pending one, except that an Off goes out
// before a colour requested after it; Off's Bluetooth release adds SetupOn behind it.
struct LightbarCommands {
    bool off = false;
    bool setup_on = false;
    bool set_colour = false;

    bool any() const { return off || setup_on || set_colour; }
    void request_colour() { set_colour = true; }
    void request_off() { *this = LightbarCommands{.off = true}; }
};

// Pending player-LED commands, sent ClearLeds first.
struct PlayerCommands {
    bool clear = false;
    bool set = false;

    bool any() const { return clear || set; }
};

// One record per output: what the game's virtual pad last asked of it (its feedback), what was
// sent, and what is pending. Each has its own emit step; a report goes out only when one of them
// has something pending.

// The Bluetooth audio settings. Their report is the base the other outputs add to.
struct AudioOutput {
    bool active_last = false;
    AudioSettings sent;
    bool pending = false;
};

struct MotorOutput {
    std::uint8_t feedback_left = 0;
    std::uint8_t feedback_right = 0;
    std::uint8_t last_left = 0;
    std::uint8_t last_right = 0;
    bool pending = false;
};

struct LightbarOutput {
    Rgb feedback{};
    bool feedback_seen = false;
    bool in_charge = false;  // the profile or the low-battery pulse drives the colour
    LightbarColour result;
    Instant computed_at{};
    bool taken = false;
    bool colour_set = false;
    LightbarCommands command;
};

struct PlayerLedOutput {
    std::uint8_t feedback = 0;
    bool feedback_seen = false;
    bool override_last = false;
    PlayerCommands command;
    bool owned = false;
    std::uint8_t leds_sent = 0;
    config::PlayerLedBrightness brightness_sent = config::PlayerLedBrightness::High;
    bool brightness_pending = false;
};

// The mute LED, and the system microphone's mute state it may follow.
struct MuteLedOutput {
    config::MicMuteLedMode mode_last = config::MicMuteLedMode::Native;
    bool pending = false;
    bool mic_sync_last = false;
    MicState mic_state = MicState::Unknown;
    Instant mic_polled_at{};
    bool mic_first_read = false;  // the read asked for when the following was switched on is still out
    bool mic_led_off_once = false;
    bool mute_button_last = false;
};

struct TriggerOutput {
    protocol::TriggerBlock feedback_left{};
    bool feedback_left_seen = false;
    protocol::TriggerBlock feedback_right{};
    bool feedback_right_seen = false;
    bool override_last = false;
    protocol::TriggerEffect profile_left;
    protocol::TriggerEffect profile_right;
    bool left_pending = false;
    bool right_pending = false;
    bool release = false;
    bool owned = false;

    bool feedback_seen() const { return feedback_left_seen || feedback_right_seen; }
};

struct OutputTracker {
    config::EmulationMode mode_requested = config::EmulationMode::None;
    AudioOutput audio;
    MotorOutput motors;
    LightbarOutput lightbar;
    PlayerLedOutput player_leds;
    MuteLedOutput mute;
    TriggerOutput triggers;
    std::uint64_t dsx_generation_seen = 0;
    Instant last_write{};
};

// A running motor test as the output rules see it.
struct MotorTest {
    std::uint8_t left = 0;
    std::uint8_t right = 0;
};

// Opens the system microphone's mute control; null when there is none.
using CaptureMuteOpener = std::function<std::unique_ptr<platform::CaptureMute>()>;

// Everything one report's output step reads besides the tracker.
struct ReportOutputInputs {
    const config::ControllerProfile* profile = nullptr;
    const PadState* state = nullptr;
    std::uint32_t raw_buttons = 0;  // decoded, before remapping (the mute button's own bit)
    hid::Transport transport = hid::Transport::Usb;
    Instant now{};
    Instant session_start{};
    Instant last_activity{};
    std::optional<MotorTest> motor_test;
    const DsxOverride* dsx = nullptr;
    bool cloak_enabled = false;
    const BtAudioShared* audio_shared = nullptr;  // Bluetooth with a worker only
    const BtAudioStatus* audio_status = nullptr;
    platform::CaptureMute* capture_mute = nullptr;  // null: no control of the system microphone
};

namespace session {

// Bluetooth output reports go out at most this often (with two exceptions).
inline constexpr std::chrono::milliseconds kBluetoothWriteInterval{8};
// Animated lightbar colours are recomputed at most this often.
inline constexpr std::chrono::milliseconds kLightbarRecomputeInterval{33};
// The system microphone's mute is asked for at most this often (except on a button press).
inline constexpr std::chrono::milliseconds kMicPollInterval{250};

// The lightbar colour at `t` seconds into the session.
LightbarColour lightbar_color(const config::ControllerProfile& profile, float t, std::uint8_t battery_percent,
                              protocol::BatteryState battery_state, std::uint8_t trigger_level,
                              std::uint32_t idle_secs);

// The low-battery pulse applies (discharging at or below the threshold, clamped to 5..50).
bool low_battery_active(const config::ControllerProfile& profile, std::uint8_t battery_percent,
                        protocol::BatteryState battery_state);

// The tracker at session start, for the start profile.
OutputTracker make_output_tracker(const config::ControllerProfile& profile, Instant session_start,
                                  std::uint64_t dsx_generation);

// Whether the start-up report is written, and its content.
bool startup_report_due(const config::ControllerProfile& profile);
protocol::OutputState startup_report(const config::ControllerProfile& profile);

// The profile's emulation mode changed: what must be undone of the old backend's feedback, and
// the feedback forgotten. The caller rebuilds the backend and sets mode_requested.
void reset_for_mode_change(OutputTracker& tracker, const config::ControllerProfile& profile,
                           bool low_battery);

// Merges one feedback record of the backend.
void merge_feedback(OutputTracker& tracker, const config::ControllerProfile& profile, const TargetFeedback& feedback);

// The Bluetooth audio settings that the profile asks for now.
AudioSettings audio_settings(const config::ControllerProfile& profile, bool headphones_plugged,
                             bool haptics_test_running, bool speaker_stream);

// The rest of one report's output step: audio, motors, player LEDs, lightbar, the system
// microphone, triggers, the mod override, and the decision. Returns the report to write (the
// tracker already counts it as written) or none.
std::optional<protocol::OutputState> compose_report(OutputTracker& tracker, const ReportOutputInputs& in);

// The timed pass's audio-only report, or none when nothing changed.
std::optional<protocol::OutputState> timed_audio_report(OutputTracker& tracker,
                                                        const config::ControllerProfile& profile,
                                                        const BtAudioShared& shared, const BtAudioStatus& status);

// The motor values of a running test: the requested strengths scaled by the profile's
// rumble_strength, never below 15 % of the request.
MotorTest motor_test_values(const config::ControllerProfile& profile, const MotorTest& test);

// A report that sets only the motors.
protocol::OutputState motors_report(std::uint8_t left, std::uint8_t right);

// The report written at the session's end: motors off, and triggers off when they are owned;
// none when neither applies.
std::optional<protocol::OutputState> exit_report(const OutputTracker& tracker);

}  // namespace session
}  // namespace tindrale::engine
