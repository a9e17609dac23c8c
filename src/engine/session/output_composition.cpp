#include "engine/session/output_composition.h"

#include <algorithm>
#include <cmath>

#include "common/saturate.h"
#include "engine/session/trigger_presets.h"

namespace tindrale::engine {

std::uint64_t LightbarColour::packed() const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        v |= static_cast<std::uint64_t>(output[i]) << (8 * i);
        v |= static_cast<std::uint64_t>(shown[i]) << (24 + 8 * i);
    }
    return v;
}

namespace session {

namespace {

using config::ControllerProfile;
using protocol::OutputState;
using protocol::TriggerEffect;

std::uint8_t to_byte(float v) { return common::saturate_round<std::uint8_t>(v); }

std::uint8_t mute_led_value(config::MicMuteLedMode mode) {
    switch (mode) {
        case config::MicMuteLedMode::Off: return kMuteOff;
        case config::MicMuteLedMode::Solid: return kMuteOn;
        case config::MicMuteLedMode::Pulse: return kMutePulse;
        case config::MicMuteLedMode::Native: break;
    }
    return kMuteUnset;
}

std::uint8_t brightness_value(config::PlayerLedBrightness b) { return static_cast<std::uint8_t>(b); }

TriggerEffect left_preset(const ControllerProfile& p) {
    return trigger_effect_for_preset(p.left_trigger_preset, p.left_custom_trigger);
}
TriggerEffect right_preset(const ControllerProfile& p) {
    return trigger_effect_for_preset(p.right_trigger_preset, p.right_custom_trigger);
}

bool dsx_colour(const DsxOverride* dsx) { return dsx != nullptr && dsx->override_active && dsx->colour_present; }
bool dsx_players(const DsxOverride* dsx) {
    return dsx != nullptr && dsx->override_active && dsx->player_leds_present;
}
bool dsx_active(const DsxOverride* dsx) { return dsx != nullptr && dsx->override_active; }

float seconds_between(Instant from, Instant to) {
    return std::chrono::duration<float>(to - from).count();
}

std::uint32_t whole_seconds_since(Instant from, Instant to) {
    if (to <= from) return 0;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

Rgb base_colour(const ControllerProfile& p, float t, std::uint8_t percent, protocol::BatteryState state,
                std::uint8_t level) {
    const float s = t * common::limit_setting(p.lightbar_speed, 0.25f, 3.0f);
    const Rgb& rgb = p.lightbar_rgb;
    switch (p.lightbar_mode) {
        case config::LightbarMode::Static: return rgb;
        case config::LightbarMode::Breathing: {
            const float k = (std::sin(2.1f * s) * 0.5f + 0.5f) * 0.85f + 0.15f;
            return {to_byte(rgb[0] * k), to_byte(rgb[1] * k), to_byte(rgb[2] * k)};
        }
        case config::LightbarMode::Rainbow: {
            float h = std::fmod(90.0f * s, 360.0f);
            if (h < 0.0f) h += 360.0f;
            const float r = h / 60.0f;
            const std::uint8_t x = to_byte((1.0f - std::fabs(std::fmod(r, 2.0f) - 1.0f)) * 255.0f);
            if (r < 1.0f) return {255, x, 0};
            if (r < 2.0f) return {x, 255, 0};
            if (r < 3.0f) return {0, 255, x};
            if (r < 4.0f) return {0, x, 255};
            if (r < 5.0f) return {x, 0, 255};
            return {255, 0, x};
        }
        case config::LightbarMode::BatteryIndicator:
            if (percent > 74 || state == protocol::BatteryState::Full) return {0, 224, 48};
            if (percent < 40) return {255, 0, 0};
            return {255, 196, 0};
        case config::LightbarMode::TriggerReactive: {
            const float k = std::min(static_cast<float>(level) / 255.0f, 1.0f) * 0.8f + 0.2f;
            return {to_byte(rgb[0] * k), to_byte(rgb[1] * k), to_byte(rgb[2] * k)};
        }
    }
    return rgb;
}

// The lightbar colour for the output step at `now`.
LightbarColour lightbar_now(const ControllerProfile& p, const ReportOutputInputs& in) {
    const PadState& st = *in.state;
    return lightbar_color(p, seconds_between(in.session_start, in.now), st.battery_percent, st.battery_state,
                          std::max(st.l2, st.r2), whole_seconds_since(in.last_activity, in.now));
}

// Which colour a SetColour sends, first match; none when nothing drives the lightbar.
std::optional<Rgb> colour_source(const OutputTracker& t, const ControllerProfile& p, bool low_battery,
                                 const DsxOverride* dsx) {
    if (low_battery) return t.lightbar_result.output;
    if (dsx_colour(dsx)) return dsx->colour;
    if (p.override_lightbar) return t.lightbar_result.output;
    if (t.fb_lightbar_seen) return t.fb_lightbar;
    return std::nullopt;
}

std::optional<std::uint8_t> player_source(const OutputTracker& t, const ControllerProfile& p,
                                          const DsxOverride* dsx) {
    if (dsx_players(dsx)) return dsx->player_mask();
    if (p.override_lightbar) return static_cast<std::uint8_t>(p.player_leds & 0x1F);
    if (t.fb_player_seen) return t.fb_player_leds;
    return std::nullopt;
}

std::optional<std::uint8_t> mute_source(const OutputTracker& t, const ControllerProfile& p, const DsxOverride* dsx) {
    if (dsx_active(dsx) && dsx->mute_set()) return dsx->mute_led;
    if (p.mic_button_controls_windows_mic && t.mic_state != MicState::Unknown)
        return t.mic_state == MicState::Muted ? kMuteOn : kMuteOff;
    if (!p.mic_button_controls_windows_mic && t.mic_led_off_once) return kMuteOff;
    const std::uint8_t v = mute_led_value(p.mic_mute_led);
    if (v == kMuteUnset) return std::nullopt;
    return v;
}

TriggerEffect trigger_source(const OutputTracker& t, const ControllerProfile& p, const DsxOverride* dsx, bool left) {
    if (dsx_active(dsx) && (left ? dsx->left_set() : dsx->right_set()))
        return left ? dsx->left_trigger : dsx->right_trigger;
    if (p.override_triggers) return left ? t.profile_left_trigger : t.profile_right_trigger;
    if (left ? t.fb_left_seen : t.fb_right_seen) return TriggerEffect::raw(left ? t.fb_left_trigger : t.fb_right_trigger);
    return TriggerEffect::off();
}

// A report that carries the audio settings and whatever else is added to it.
OutputState with_audio(const ControllerProfile& p, const AudioSettings& a) {
    return bt_audio::audio_setup_state(p.bt_speaker_volume, a.route, a.mic_route);
}

bool audio_active(const ControllerProfile& p, const ReportOutputInputs& in) {
    if (in.transport != hid::Transport::Bluetooth) return false;
    const bool chime = in.audio_status != nullptr && in.audio_status->chime_running();
    const bool haptics_test = in.audio_status != nullptr && in.audio_status->haptics_test_running();
    const bool mic_stream = in.audio_shared != nullptr && in.audio_shared->mic_stream_active.get();
    return chime || p.virtual_speaker_device || p.bt_haptics_enabled || haptics_test ||
           (p.virtual_mic_device && in.cloak_enabled && mic_stream);
}

// A read of the system microphone's mute has come back (a failure: the state is unknown).
void take_mic_read(OutputTracker& t, std::optional<bool> muted) {
    const MicState state = !muted ? MicState::Unknown : *muted ? MicState::Muted : MicState::Unmuted;
    if (state == MicState::Unknown) {
        if (!(t.mic_state == MicState::Unknown && !t.mic_first_read)) t.mute_pending = true;
    } else if (state != t.mic_state || t.mic_first_read) {
        t.mute_pending = true;
    }
    t.mic_state = state;
    t.mic_first_read = false;
}

// Step: the system microphone's mute state, followed when the profile asks for it. Reads and
// toggles are posted to the control and their answers taken as they come back, so the report
// never waits for the sound system; a toggle that failed leaves everything as it was.
void follow_system_microphone(OutputTracker& t, const ControllerProfile& p, const ReportOutputInputs& in) {
    const bool sync = p.mic_button_controls_windows_mic;
    const bool mute_button = (in.raw_buttons & protocol::button::kMute) != 0;
    const bool press = mute_button && !t.mute_button_last;
    platform::CaptureMute* mic = in.capture_mute;
    if (sync && press) {
        if (mic != nullptr) mic->request_toggle();
    } else if (sync && (!t.mic_sync_last || in.now - t.mic_polled_at >= kMicPollInterval)) {
        t.mic_polled_at = in.now;
        if (!t.mic_sync_last) t.mic_first_read = true;
        if (mic != nullptr)
            mic->request_read();
        else
            take_mic_read(t, std::nullopt);
    } else if (!sync && t.mic_sync_last) {
        t.mic_state = MicState::Unknown;
        t.mic_first_read = false;
        t.mic_led_off_once = true;
        t.mute_pending = true;
    }
    // Answers that arrive after the following was switched off are dropped.
    while (mic != nullptr) {
        auto answer = mic->next_answer();
        if (!answer) break;
        if (!sync) continue;
        if (answer->kind == platform::CaptureMuteAnswer::Kind::Read) {
            take_mic_read(t, answer->muted ? std::optional<bool>(*answer->muted) : std::nullopt);
        } else if (answer->muted) {
            t.mic_state = *answer->muted ? MicState::Muted : MicState::Unmuted;
            t.mic_polled_at = in.now;
            t.mute_pending = true;
        }
    }
    if (p.mic_mute_led != t.mute_mode_last) t.mute_pending = true;
    t.mute_mode_last = p.mic_mute_led;
    t.mic_sync_last = sync;
    t.mute_button_last = mute_button;
}

void profile_player_leds(OutputTracker& t, const ControllerProfile& p) {
    const bool on = p.override_lightbar;
    if (on && t.player_override_last) {
        if (p.player_leds != t.player_leds_sent) {
            t.player_command.set = true;
            t.player_owned = true;
            t.player_leds_sent = p.player_leds;
        }
        if (p.player_led_brightness != t.led_brightness_sent) {
            t.brightness_pending = true;
            t.player_command.set = true;
            t.player_owned = true;
            t.led_brightness_sent = p.player_led_brightness;
        }
    } else if (on) {
        t.player_leds_sent = p.player_leds;
        t.led_brightness_sent = p.player_led_brightness;
        t.brightness_pending = true;
        t.player_command = PlayerCommands{.set = true};
        t.player_owned = true;
    } else if (t.player_override_last) {
        if (t.fb_player_seen) {
            t.player_command.set = true;
            t.player_owned = true;
        } else {
            t.player_command.set = false;
            if (t.player_owned) t.player_command.clear = true;
        }
        t.brightness_pending = false;
    }
    t.player_override_last = on;
}

void profile_lightbar(OutputTracker& t, const ControllerProfile& p, const ReportOutputInputs& in, bool low_battery) {
    const bool in_charge = p.override_lightbar || low_battery;
    if (in_charge && !t.lightbar_in_charge) {
        t.lightbar_result = lightbar_now(p, in);
        t.lightbar_computed_at = in.now;
        t.lightbar_command.request_colour();
        t.lightbar_colour_set = true;
    } else if (!in_charge && t.lightbar_in_charge) {
        if (t.fb_lightbar_seen) {
            t.lightbar_command.request_colour();
        } else if (t.lightbar_colour_set) {
            t.lightbar_command.request_off();
        }
    } else if (in_charge) {
        const bool every_report = p.lightbar_mode == config::LightbarMode::Static && !low_battery;
        if (every_report || in.now - t.lightbar_computed_at >= kLightbarRecomputeInterval) {
            const LightbarColour next = lightbar_now(p, in);
            t.lightbar_computed_at = in.now;
            if (next.output != t.lightbar_result.output) {
                t.lightbar_command.request_colour();
                t.lightbar_colour_set = true;
            }
            t.lightbar_result = next;
        }
    }
    t.lightbar_in_charge = in_charge;
}

void profile_triggers(OutputTracker& t, const ControllerProfile& p) {
    const bool on = p.override_triggers;
    const TriggerEffect left = left_preset(p);
    const TriggerEffect right = right_preset(p);
    if (on && t.triggers_override_last) {
        if (!(left == t.profile_left_trigger)) {
            t.profile_left_trigger = left;
            t.left_pending = true;
        }
        if (!(right == t.profile_right_trigger)) {
            t.profile_right_trigger = right;
            t.right_pending = true;
        }
        t.triggers_owned = true;
    } else if (on) {
        t.profile_left_trigger = left;
        t.profile_right_trigger = right;
        t.left_pending = t.right_pending = true;
        t.triggers_release = false;
        t.triggers_owned = true;
    } else if (t.triggers_override_last) {
        if (t.fb_trigger_seen()) {
            t.left_pending = t.right_pending = true;
        } else {
            t.left_pending = t.right_pending = false;
            if (t.triggers_owned) t.triggers_release = true;
        }
    }
    t.triggers_override_last = on;
}

void merge_override(OutputTracker& t, const ControllerProfile& p, const DsxOverride* dsx, bool low_battery) {
    if (dsx == nullptr) return;
    const bool fresh = dsx->generation != t.dsx_generation_seen;
    t.dsx_generation_seen = dsx->generation;
    if (!fresh) return;
    if (dsx->override_active) {
        if (dsx->colour_present) {
            t.lightbar_command.request_colour();
            t.lightbar_colour_set = true;
        }
        if (dsx->player_leds_present) {
            t.player_command = PlayerCommands{.set = true};
            t.player_owned = true;
        }
        if (dsx->mute_set()) t.mute_pending = true;
        if (dsx->left_set()) t.left_pending = true;
        if (dsx->right_set()) t.right_pending = true;
        if (dsx->left_set() || dsx->right_set()) {
            t.triggers_release = false;
            t.triggers_owned = true;
        }
        return;
    }
    // Cleared or reset: the profile's own state is asserted again.
    if (p.override_lightbar || low_battery || t.fb_lightbar_seen) {
        t.lightbar_command.request_colour();
    } else if (t.lightbar_colour_set) {
        t.lightbar_command.request_off();
    }
    if (p.override_lightbar || t.fb_player_seen) {
        t.player_command.set = true;
    } else if (t.player_owned) {
        t.player_command.clear = true;
    }
    t.mute_pending = true;
    if (p.override_triggers || t.fb_trigger_seen()) {
        t.left_pending = t.right_pending = true;
    } else if (t.triggers_owned) {
        t.triggers_release = true;
    }
}

bool anything_pending(const OutputTracker& t) {
    return t.motors_pending || t.lightbar_command.any() || t.player_command.any() || t.brightness_pending ||
           t.mute_pending || t.left_pending || t.right_pending || t.triggers_release || t.audio_pending;
}

// Builds the report from the pending items and counts it as written.
OutputState emit(OutputTracker& t, const ControllerProfile& p, const ReportOutputInputs& in, bool low_battery) {
    OutputState out = t.audio_pending ? with_audio(p, t.audio_sent) : OutputState{};
    out.player_leds_flag = true;
    const DsxOverride* dsx = in.dsx;

    if (t.motors_pending) {
        out.motors_valid = true;
        out.left_motor = t.last_left_motor;
        out.right_motor = t.last_right_motor;
    }

    LightbarCommands& lb = t.lightbar_command;
    if (lb.off) {
        out.lightbar_valid = true;  // colour 0
        lb.off = false;
        if (in.transport == hid::Transport::Bluetooth) {
            lb.setup_on = true;
        } else {
            t.lightbar_taken = false;
            t.lightbar_colour_set = false;
        }
    } else if (lb.setup_on) {
        out.lightbar_setup_on = true;
        lb.setup_on = false;
        t.lightbar_taken = false;
        t.lightbar_colour_set = false;
    } else if (lb.set_colour) {
        if (const auto colour = colour_source(t, p, low_battery, dsx); !colour) {
            lb.set_colour = false;
        } else if (!t.lightbar_taken) {
            out.lightbar_setup_fade = true;  // the colour follows in the next report
            t.lightbar_taken = true;
        } else {
            out.lightbar_valid = true;
            out.lightbar_red = (*colour)[0];
            out.lightbar_green = (*colour)[1];
            out.lightbar_blue = (*colour)[2];
            lb.set_colour = false;
        }
    }

    PlayerCommands& pc = t.player_command;
    if (pc.clear) {
        out.player_leds_valid = true;
        out.player_leds = 0;
        out.led_brightness_valid = true;
        out.led_brightness = 0;
        pc.clear = false;
        t.player_owned = false;
    } else if (pc.set) {
        if (const auto mask = player_source(t, p, dsx)) {
            out.player_leds_valid = true;
            out.player_leds = *mask;
        }
        pc.set = false;
    }
    if (t.brightness_pending && p.override_lightbar) {
        out.led_brightness_valid = true;
        out.led_brightness = brightness_value(t.led_brightness_sent);
    }

    if (t.mute_pending) {
        if (const auto v = mute_source(t, p, dsx)) {
            out.mute_led_valid = true;
            out.mute_led = *v;
        }
    }

    if (t.triggers_release) {
        out.left_trigger_valid = out.right_trigger_valid = true;
        out.left_trigger = out.right_trigger = TriggerEffect::off();
        t.triggers_owned = false;
    } else {
        if (t.left_pending) {
            out.left_trigger_valid = true;
            out.left_trigger = trigger_source(t, p, dsx, true);
            t.triggers_owned = true;
        }
        if (t.right_pending) {
            out.right_trigger_valid = true;
            out.right_trigger = trigger_source(t, p, dsx, false);
            t.triggers_owned = true;
        }
    }

    t.motors_pending = false;
    t.audio_pending = false;
    t.brightness_pending = false;
    t.mute_pending = false;
    t.mic_led_off_once = false;
    t.left_pending = t.right_pending = false;
    t.triggers_release = false;
    t.last_write = in.now;
    return out;
}

}  // namespace

bool low_battery_active(const ControllerProfile& p, std::uint8_t percent, protocol::BatteryState state) {
    const std::uint8_t threshold = std::clamp<std::uint8_t>(p.low_battery_threshold, 5, 50);
    return state == protocol::BatteryState::Discharging && p.low_battery_alert && percent <= threshold;
}

LightbarColour lightbar_color(const ControllerProfile& p, float t, std::uint8_t battery_percent,
                              protocol::BatteryState battery_state, std::uint8_t trigger_level,
                              std::uint32_t idle_secs) {
    if (low_battery_active(p, battery_percent, battery_state)) {
        const float k = (std::sin(6.0f * t) * 0.5f + 0.5f) * 0.75f + 0.25f;
        const std::uint8_t out = std::max<std::uint8_t>(to_byte(255.0f * std::pow(k, 2.4f)), 1);
        return {{out, 0, 0}, {to_byte(255.0f * k), 0, 0}};
    }
    const Rgb base = base_colour(p, t, battery_percent, battery_state, trigger_level);
    const float b = common::limit_setting(p.lightbar_brightness, 0.0f, 1.0f);
    if (b <= 0.0f || base == Rgb{0, 0, 0}) return {};
    const float d = p.idle_dim_secs != 0 && idle_secs >= p.idle_dim_secs ? 0.15f : 1.0f;
    const float shown_scale = b * std::pow(d, 1.0f / 2.4f);
    LightbarColour c;
    for (std::size_t i = 0; i < 3; ++i) {
        const float x = base[i];
        c.output[i] = to_byte(255.0f * d * std::pow(b * x / 255.0f, 2.4f));
        c.shown[i] = to_byte(x * shown_scale);
    }
    if (c.output == Rgb{0, 0, 0}) {
        const std::uint8_t top = *std::max_element(base.begin(), base.end());
        for (std::size_t i = 0; i < 3; ++i)
            if (base[i] == top) c.output[i] = 1;
    }
    return c;
}

OutputTracker make_output_tracker(const ControllerProfile& p, Instant session_start, std::uint64_t dsx_generation) {
    OutputTracker t;
    t.mode_requested = p.emulation;
    t.lightbar_in_charge = p.override_lightbar;
    t.lightbar_result = lightbar_color(p, 0.0f, 100, protocol::BatteryState::Unknown, 0, 0);
    t.lightbar_computed_at = session_start;
    t.lightbar_taken = p.override_lightbar;
    t.lightbar_colour_set = p.override_lightbar;
    t.lightbar_command.set_colour = p.override_lightbar;
    t.player_override_last = p.override_lightbar;
    t.player_owned = p.override_lightbar;
    t.player_leds_sent = p.player_leds;
    t.led_brightness_sent = p.player_led_brightness;
    t.mute_mode_last = p.mic_mute_led;
    t.mic_sync_last = p.mic_button_controls_windows_mic;
    t.mic_polled_at = session_start - std::chrono::seconds(1);
    t.triggers_override_last = p.override_triggers;
    t.profile_left_trigger = left_preset(p);
    t.profile_right_trigger = right_preset(p);
    t.triggers_owned = p.override_triggers;
    t.dsx_generation_seen = dsx_generation;
    t.last_write = session_start;
    return t;
}

bool startup_report_due(const ControllerProfile& p) {
    return p.override_lightbar || p.mic_mute_led != config::MicMuteLedMode::Native || p.override_triggers;
}

OutputState startup_report(const ControllerProfile& p) {
    OutputState out;
    out.player_leds_flag = true;
    if (const std::uint8_t mute = mute_led_value(p.mic_mute_led); mute != kMuteUnset) {
        out.mute_led_valid = true;
        out.mute_led = mute;
    }
    if (p.override_lightbar) {
        out.lightbar_setup_fade = true;
        out.player_leds_valid = true;
        out.player_leds = static_cast<std::uint8_t>(p.player_leds & 0x1F);
        out.led_brightness_valid = true;
        out.led_brightness = brightness_value(p.player_led_brightness);
    }
    if (p.override_triggers) {
        out.left_trigger_valid = out.right_trigger_valid = true;
        out.left_trigger = left_preset(p);
        out.right_trigger = right_preset(p);
    }
    return out;
}

void reset_for_mode_change(OutputTracker& t, const ControllerProfile& p, bool low_battery) {
    if (!p.override_lightbar && t.fb_lightbar_seen && !low_battery && t.lightbar_colour_set)
        t.lightbar_command.request_off();
    if (!p.override_lightbar && t.fb_player_seen && t.player_owned) t.player_command = PlayerCommands{.clear = true};
    if (t.fb_trigger_seen()) {
        t.triggers_release = false;
        if (!p.override_triggers && t.triggers_owned) {
            t.triggers_release = true;
            t.left_pending = t.right_pending = false;
        }
    }
    if (t.last_left_motor != 0 || t.last_right_motor != 0) t.motors_pending = true;
    t.last_left_motor = t.last_right_motor = 0;
    t.fb_lightbar_seen = t.fb_player_seen = t.fb_left_seen = t.fb_right_seen = false;
}

void merge_feedback(OutputTracker& t, const ControllerProfile& p, const TargetFeedback& fb) {
    if (fb.rumble) {
        t.fb_motor_left = fb.rumble->left;
        t.fb_motor_right = fb.rumble->right;
    }
    if (fb.lightbar && (!t.fb_lightbar_seen || *fb.lightbar != t.fb_lightbar)) {
        t.fb_lightbar = *fb.lightbar;
        t.fb_lightbar_seen = true;
        if (!p.override_lightbar) {
            t.lightbar_command.request_colour();
            t.lightbar_colour_set = true;
        }
    }
    if (fb.player_leds) {
        const auto mask = static_cast<std::uint8_t>(*fb.player_leds & 0x1F);
        if (!t.fb_player_seen || mask != t.fb_player_leds) {
            t.fb_player_leds = mask;
            t.fb_player_seen = true;
            if (!p.override_lightbar) {
                t.player_command.set = true;
                t.player_owned = true;
            }
        }
    }
    const auto trigger = [&](const std::optional<protocol::TriggerBlock>& block, protocol::TriggerBlock& seen_block,
                             bool& seen, bool& pending) {
        if (!block || (seen && *block == seen_block)) return;
        seen_block = *block;
        seen = true;
        if (!p.override_triggers) {
            pending = true;
            t.triggers_release = false;
            t.triggers_owned = true;
        }
    };
    trigger(fb.left_trigger, t.fb_left_trigger, t.fb_left_seen, t.left_pending);
    trigger(fb.right_trigger, t.fb_right_trigger, t.fb_right_seen, t.right_pending);
}

AudioSettings audio_settings(const ControllerProfile& p, bool headphones_plugged, bool haptics_test_running,
                             bool speaker_stream) {
    AudioSettings a;
    a.route = bt_audio::effective_route(p.bt_audio_route, headphones_plugged);
    const bt_audio::Volumes volumes = bt_audio::volumes_for(p.bt_speaker_volume, a.route);
    a.speaker_volume = volumes.speaker_volume;
    a.headphone_volume = volumes.headphone_volume;
    a.mic_route = p.bt_mic_route;
    a.haptics = p.bt_haptics_enabled || haptics_test_running;
    a.speaker_stream = speaker_stream;
    return a;
}

std::optional<OutputState> compose_report(OutputTracker& t, const ReportOutputInputs& in) {
    const ControllerProfile& p = *in.profile;
    const PadState& st = *in.state;
    const bool low_battery = low_battery_active(p, st.battery_percent, st.battery_state);

    // Bluetooth audio settings.
    const bool audio = audio_active(p, in);
    if (audio) {
        const bool haptics_test = in.audio_status != nullptr && in.audio_status->haptics_test_running();
        const bool speaker_stream = in.audio_shared != nullptr && in.audio_shared->speaker_stream_active.get();
        const AudioSettings now = audio_settings(p, st.headphones, haptics_test, speaker_stream);
        if (!t.audio_active_last || now != t.audio_sent) {
            t.audio_pending = true;
            t.audio_sent = now;
        }
    }
    t.audio_active_last = audio;

    // Motors.
    std::uint8_t left = 0;
    std::uint8_t right = 0;
    bool motors_silenced = false;
    if (in.motor_test) {
        const MotorTest v = motor_test_values(p, *in.motor_test);
        left = v.left;
        right = v.right;
    } else if (audio) {
        motors_silenced = true;  // the haptics own the actuators
    } else if (p.enable_rumble) {
        const float f = common::limit_setting(p.rumble_strength, 0.0f, 1.0f);
        left = to_byte(t.fb_motor_left * f);
        right = to_byte(t.fb_motor_right * f);
    }
    const bool changed = left != t.last_left_motor || right != t.last_right_motor;
    if (motors_silenced) {
        // Motors that were running are stopped once; otherwise rumble would stay on under the haptics.
        t.motors_pending = changed || (t.motors_pending && left == 0 && right == 0);
    } else {
        t.motors_pending = changed || t.motors_pending;
    }
    t.last_left_motor = left;
    t.last_right_motor = right;

    profile_player_leds(t, p);
    profile_lightbar(t, p, in, low_battery);
    follow_system_microphone(t, p, in);
    profile_triggers(t, p);
    merge_override(t, p, in.dsx, low_battery);

    if (!anything_pending(t)) return std::nullopt;
    if (in.transport == hid::Transport::Bluetooth && in.now - t.last_write < kBluetoothWriteInterval) {
        const bool stops_motors = t.motors_pending && t.last_left_motor == 0 && t.last_right_motor == 0;
        if (!stops_motors && !t.triggers_release) return std::nullopt;
    }
    return emit(t, p, in, low_battery);
}

std::optional<OutputState> timed_audio_report(OutputTracker& t, const ControllerProfile& p,
                                              const BtAudioShared& shared, const BtAudioStatus& status) {
    const AudioSettings now = audio_settings(p, shared.headphone_jack.get(), status.haptics_test_running(),
                                             shared.speaker_stream_active.get());
    if (t.audio_active_last && now == t.audio_sent) return std::nullopt;
    t.audio_sent = now;
    // Sent: without this, every timed pass before the next report would send it again.
    t.audio_active_last = true;
    return with_audio(p, now);
}

MotorTest motor_test_values(const ControllerProfile& p, const MotorTest& test) {
    const float f = common::limit_setting(p.rumble_strength, 0.15f, 1.0f);
    return {to_byte(test.left * f), to_byte(test.right * f)};
}

OutputState motors_report(std::uint8_t left, std::uint8_t right) {
    OutputState out;
    out.motors_valid = true;
    out.left_motor = left;
    out.right_motor = right;
    return out;
}

std::optional<OutputState> exit_report(const OutputTracker& t) {
    if (t.last_left_motor == 0 && t.last_right_motor == 0 && !t.triggers_owned) return std::nullopt;
    OutputState out = motors_report(0, 0);
    if (t.triggers_owned) {
        out.left_trigger_valid = out.right_trigger_valid = true;
        out.left_trigger = out.right_trigger = TriggerEffect::off();
    }
    return out;
}

}  // namespace session
}  // namespace tindrale::engine
