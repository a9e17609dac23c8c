/*
 * Builds the controller's output reports from one tracker per output: audio settings, motors,
 * lightbar, player LEDs, mute LED and adaptive triggers. compose_report runs each output's update
 * step, which only raises pending flags or queued commands, then hands on a fresh mod record, and
 * when something is pending and a Bluetooth write is not throttled, emit writes each output's
 * fields into one OutputState and clears its flags. Each output picks its value by rank: an active
 * mod override first, then the profile's own override, then feedback from the emulated target.
 * merge_feedback, reset_for_mode_change, startup_report and exit_report feed or bracket this cycle
 * from the session.
 */
#include "engine/session/output_composition.h"

#include <algorithm>
#include <cmath>

#include "common/saturate.h"
#include "engine/session/trigger_presets.h"

namespace tindrale::engine {

// Output bytes go in bits 0–23 and shown bytes in bits 24–47, red lowest; e.g. output {1,2,3} and
// shown {4,5,6} pack to 0x060504030201.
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

// Native maps to kMuteUnset, which mute_source and startup_report treat as "send no mute LED value
// at all".
std::uint8_t mute_led_value(config::MicMuteLedMode mode) {
    switch (mode) {
        case config::MicMuteLedMode::Off: return kMuteOff;
        case config::MicMuteLedMode::Solid: return kMuteOn;
        case config::MicMuteLedMode::Pulse: return kMutePulse;
        case config::MicMuteLedMode::Native: break;
    }
    return kMuteUnset;
}

// The brightness enum's underlying value is sent to the controller unchanged.
std::uint8_t brightness_value(config::PlayerLedBrightness b) { return static_cast<std::uint8_t>(b); }

TriggerEffect left_preset(const ControllerProfile& p) {
    return trigger_effect_for_preset(p.left_trigger_preset, p.left_custom_trigger);
}
TriggerEffect right_preset(const ControllerProfile& p) {
    return trigger_effect_for_preset(p.right_trigger_preset, p.right_custom_trigger);
}

// Each of these mod checks returns false for a null record, so callers can pass the session's
// pointer directly.
bool dsx_colour(const DsxOverride* dsx) { return dsx != nullptr && dsx->override_active && dsx->colour_present; }
bool dsx_players(const DsxOverride* dsx) {
    return dsx != nullptr && dsx->override_active && dsx->player_leds_present;
}
bool dsx_active(const DsxOverride* dsx) { return dsx != nullptr && dsx->override_active; }

float seconds_between(Instant from, Instant to) {
    return std::chrono::duration<float>(to - from).count();
}

// Returns 0 when `to` is not after `from`, and truncates to whole seconds otherwise.
std::uint32_t whole_seconds_since(Instant from, Instant to) {
    if (to <= from) return 0;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

// `t` is seconds since the session start, scaled by the profile speed limited to 0.25–3, so every
// animation runs at the same relative rate.
Rgb base_colour(const ControllerProfile& p, float t, std::uint8_t percent, protocol::BatteryState state,
                std::uint8_t level) {
    const float s = t * common::limit_setting(p.lightbar_speed, 0.25f, 3.0f);
    const Rgb& rgb = p.lightbar_rgb;
    switch (p.lightbar_mode) {
        case config::LightbarMode::Static: return rgb;
        case config::LightbarMode::Breathing: {
            // The sine in [0,1] is mapped to [0.15,1], so breathing never goes fully dark; one
            // cycle takes 2π/2.1 ≈ 3 scaled seconds.
            const float k = (std::sin(2.1f * s) * 0.5f + 0.5f) * 0.85f + 0.15f;
            return {to_byte(rgb[0] * k), to_byte(rgb[1] * k), to_byte(rgb[2] * k)};
        }
        case config::LightbarMode::Rainbow: {
            // The hue advances 90 degrees per scaled second, so a full rainbow takes 4 s at speed
            // 1; fmod can be negative for negative s, hence the wrap.
            float h = std::fmod(90.0f * s, 360.0f);
            if (h < 0.0f) h += 360.0f;
            const float r = h / 60.0f;
            // Standard six-sector hue at full saturation: e.g. h = 90 gives r = 1.5, x ≈ 128, and
            // the second sector returns {128,255,0}.
            const std::uint8_t x = to_byte((1.0f - std::fabs(std::fmod(r, 2.0f) - 1.0f)) * 255.0f);
            if (r < 1.0f) return {255, x, 0};
            if (r < 2.0f) return {x, 255, 0};
            if (r < 3.0f) return {0, 255, x};
            if (r < 4.0f) return {0, x, 255};
            if (r < 5.0f) return {x, 0, 255};
            return {255, 0, x};
        }
        case config::LightbarMode::BatteryIndicator:
            // Green above 74 % or when full, red below 40 %, amber for 40–74 %.
            if (percent > 74 || state == protocol::BatteryState::Full) return {0, 224, 48};
            if (percent < 40) return {255, 0, 0};
            return {255, 196, 0};
        case config::LightbarMode::TriggerReactive: {
            // k runs from 0.2 with the triggers released up to 1.0 at a full press, so the colour
            // never goes fully dark.
            const float k = std::min(static_cast<float>(level) / 255.0f, 1.0f) * 0.8f + 0.2f;
            return {to_byte(rgb[0] * k), to_byte(rgb[1] * k), to_byte(rgb[2] * k)};
        }
    }
    // Reached only for a mode value the switch does not list; the plain profile colour is used.
    return rgb;
}

// The lightbar colour for the output step at `now`.
LightbarColour lightbar_now(const ControllerProfile& p, const ReportOutputInputs& in) {
    // The harder-pressed trigger drives the reactive mode, and idle time counts from the last
    // input activity.
    const PadState& st = *in.state;
    return lightbar_color(p, seconds_between(in.session_start, in.now), st.battery_percent, st.battery_state,
                          std::max(st.l2, st.r2), whole_seconds_since(in.last_activity, in.now));
}

// Audio ----------------------------------------------------------------------------------------

// A report that carries the audio settings and whatever else is added to it.
OutputState with_audio(const ControllerProfile& p, const AudioSettings& a) {
    return bt_audio::audio_setup_state(p.bt_speaker_volume, a.route, a.mic_route);
}

// Audio only exists over Bluetooth; any running chime or haptics test, the virtual speaker,
// profile haptics, or a live cloaked microphone stream keeps it active.
bool audio_active(const ControllerProfile& p, const ReportOutputInputs& in) {
    if (in.transport != hid::Transport::Bluetooth) return false;
    const bool chime = in.audio_status != nullptr && in.audio_status->chime_running();
    const bool haptics_test = in.audio_status != nullptr && in.audio_status->haptics_test_running();
    const bool mic_stream = in.audio_shared != nullptr && in.audio_shared->mic_stream_active.get();
    return chime || p.virtual_speaker_device || p.bt_haptics_enabled || haptics_test ||
           (p.virtual_mic_device && in.cloak_enabled && mic_stream);
}

// Settings are queued when audio has just become active or when they changed while active; an
// inactive pass leaves `sent` alone but clears active_last, so the next activation sends again.
void update_audio(AudioOutput& a, const ControllerProfile& p, const ReportOutputInputs& in, bool active) {
    if (active) {
        const bool haptics_test = in.audio_status != nullptr && in.audio_status->haptics_test_running();
        const bool speaker_stream = in.audio_shared != nullptr && in.audio_shared->speaker_stream_active.get();
        const AudioSettings now = audio_settings(p, in.state->headphones, haptics_test, speaker_stream);
        if (!a.active_last || now != a.sent) {
            a.pending = true;
            a.sent = now;
        }
    }
    a.active_last = active;
}

// The report's base: the audio settings when they are pending, else an empty report.
OutputState emit_audio(AudioOutput& a, const ControllerProfile& p) {
    // The audio report is the base that every other output writes into; pending is cleared whether
    // or not it was set.
    OutputState out = a.pending ? with_audio(p, a.sent) : OutputState{};
    a.pending = false;
    return out;
}

// Motors ---------------------------------------------------------------------------------------

void update_motors(MotorOutput& m, const ControllerProfile& p, const ReportOutputInputs& in, bool audio) {
    // Priority: a motor test, then silence while audio haptics are active, then target rumble
    // scaled by the strength limited to 0–1, else both motors at 0.
    std::uint8_t left = 0;
    std::uint8_t right = 0;
    bool silenced = false;
    if (in.motor_test) {
        const MotorTest v = motor_test_values(p, *in.motor_test);
        left = v.left;
        right = v.right;
    } else if (audio) {
        silenced = true;  // the haptics own the actuators
    } else if (p.enable_rumble) {
        const float f = common::limit_setting(p.rumble_strength, 0.0f, 1.0f);
        left = to_byte(m.feedback_left * f);
        right = to_byte(m.feedback_right * f);
    }
    const bool changed = left != m.last_left || right != m.last_right;
    // In this branch left and right are always 0, so the report goes out when the motors were last
    // non-zero.
    if (silenced) {
        // Motors that were running are stopped once; otherwise rumble would stay on under the haptics.
        m.pending = changed || (m.pending && left == 0 && right == 0);
    } else {
        // A change stays pending until emit_motors sends it, even if later updates see no further
        // change.
        m.pending = changed || m.pending;
    }
    m.last_left = left;
    m.last_right = right;
}

// A mode change queues one stop only if the motors were running, and forgets their last values.
void motors_mode_change(MotorOutput& m) {
    if (m.last_left != 0 || m.last_right != 0) m.pending = true;
    m.last_left = m.last_right = 0;
}

void emit_motors(MotorOutput& m, OutputState& out) {
    if (m.pending) {
        out.motors_valid = true;
        out.left_motor = m.last_left;
        out.right_motor = m.last_right;
    }
    m.pending = false;
}

// Lightbar -------------------------------------------------------------------------------------

// Which colour a SetColour sends, first match; none when nothing drives the lightbar.
std::optional<Rgb> colour_source(const LightbarOutput& l, const ControllerProfile& p, bool low_battery,
                                 const DsxOverride* dsx) {
    // Low battery outranks everything, including a mod colour, because its pulse is the alert;
    // feedback is used only when neither a mod nor the profile drives the colour.
    if (low_battery) return l.result.output;
    if (dsx_colour(dsx)) return dsx->colour;
    if (p.override_lightbar) return l.result.output;
    if (l.feedback_seen) return l.feedback;
    return std::nullopt;
}

// in_charge means the profile or the low-battery alert drives the colour; the three branches
// handle taking charge, giving it up, and staying in charge.
void update_lightbar(LightbarOutput& l, const ControllerProfile& p, const ReportOutputInputs& in, bool low_battery) {
    const bool in_charge = p.override_lightbar || low_battery;
    if (in_charge && !l.in_charge) {
        l.result = lightbar_now(p, in);
        l.computed_at = in.now;
        l.command.request_colour();
        l.colour_set = true;
    } else if (!in_charge && l.in_charge) {
        // On giving up charge, the target's last colour is restored when one was seen; otherwise
        // the lightbar is turned off only if a colour was ever set.
        if (l.feedback_seen) {
            l.command.request_colour();
        } else if (l.colour_set) {
            l.command.request_off();
        }
    } else if (in_charge) {
        // A static colour is recomputed every report so profile edits show at once; animations and
        // the battery pulse are recomputed only every kLightbarRecomputeInterval.
        const bool every_report = p.lightbar_mode == config::LightbarMode::Static && !low_battery;
        if (every_report || in.now - l.computed_at >= kLightbarRecomputeInterval) {
            const LightbarColour next = lightbar_now(p, in);
            l.computed_at = in.now;
            // A colour is queued only when the device-facing output bytes change, not when just
            // the shown value moves.
            if (next.output != l.result.output) {
                l.command.request_colour();
                l.colour_set = true;
            }
            l.result = next;
        }
    }
    l.in_charge = in_charge;
}

void lightbar_feedback(LightbarOutput& l, const ControllerProfile& p, const Rgb& colour) {
    // A repeated feedback colour is ignored; a new one is only stored while the profile overrides,
    // so it can be restored later.
    if (l.feedback_seen && colour == l.feedback) return;
    l.feedback = colour;
    l.feedback_seen = true;
    if (!p.override_lightbar) {
        l.command.request_colour();
        l.colour_set = true;
    }
}

void lightbar_mode_change(LightbarOutput& l, const ControllerProfile& p, bool low_battery) {
    // After a mode change the old target's colour is turned off only when it was what the lightbar
    // showed: the profile was not overriding, no alert was running and a colour had been set.
    if (!p.override_lightbar && l.feedback_seen && !low_battery && l.colour_set) l.command.request_off();
    l.feedback_seen = false;
}

void lightbar_override(LightbarOutput& l, const ControllerProfile& p, const DsxOverride& dsx, bool low_battery) {
    // While a mod override is active only a mod colour queues a send; other mod fields leave the
    // lightbar alone.
    if (dsx.override_active) {
        if (dsx.colour_present) {
            l.command.request_colour();
            l.colour_set = true;
        }
        return;
    }
    // Cleared or reset: the profile's own state is asserted again.
    if (p.override_lightbar || low_battery || l.feedback_seen) {
        l.command.request_colour();
    } else if (l.colour_set) {
        l.command.request_off();
    }
}

// One lightbar step per report, in order: off, then setup-on, then colour. A colour with no setup
// since the last off or setup-on first sends a setup-fade and stays queued, so the actual colour
// goes out in the following report.
void emit_lightbar(LightbarOutput& l, OutputState& out, const ControllerProfile& p, const DsxOverride* dsx,
                   bool low_battery, hid::Transport transport) {
    LightbarCommands& lb = l.command;
    if (lb.off) {
        // No colour fields are written here, so the report carries the OutputState's default
        // colour.
        out.lightbar_valid = true;  // colour 0
        lb.off = false;
        // Over Bluetooth an off is followed by a setup-on in the next report; that step then
        // clears `taken` and `colour_set`, which USB does right away.
        if (transport == hid::Transport::Bluetooth) {
            lb.setup_on = true;
        } else {
            l.taken = false;
            l.colour_set = false;
        }
    } else if (lb.setup_on) {
        out.lightbar_setup_on = true;
        lb.setup_on = false;
        l.taken = false;
        l.colour_set = false;
    } else if (lb.set_colour) {
        if (const auto colour = colour_source(l, p, low_battery, dsx); !colour) {
            // With no colour source left, the queued colour is dropped rather than retried.
            lb.set_colour = false;
        } else if (!l.taken) {
            out.lightbar_setup_fade = true;  // the colour follows in the next report
            l.taken = true;
        } else {
            out.lightbar_valid = true;
            out.lightbar_red = (*colour)[0];
            out.lightbar_green = (*colour)[1];
            out.lightbar_blue = (*colour)[2];
            lb.set_colour = false;
        }
    }
}

// Player LEDs ----------------------------------------------------------------------------------

std::optional<std::uint8_t> player_source(const PlayerLedOutput& pl, const ControllerProfile& p,
                                          const DsxOverride* dsx) {
    // Masks are limited to the five player LEDs (bits 0–4); the mod's mask comes from its own
    // player_mask().
    if (dsx_players(dsx)) return dsx->player_mask();
    if (p.override_lightbar) return static_cast<std::uint8_t>(p.player_leds & 0x1F);
    if (pl.feedback_seen) return pl.feedback;
    return std::nullopt;
}

void update_player_leds(PlayerLedOutput& pl, const ControllerProfile& p) {
    const bool on = p.override_lightbar;
    if (on && pl.override_last) {
        // While the override stays on, LED and brightness changes are queued separately; only a
        // brightness change makes brightness go out.
        if (p.player_leds != pl.leds_sent) {
            pl.command.set = true;
            pl.owned = true;
            pl.leds_sent = p.player_leds;
        }
        if (p.player_led_brightness != pl.brightness_sent) {
            pl.brightness_pending = true;
            pl.command.set = true;
            pl.owned = true;
            pl.brightness_sent = p.player_led_brightness;
        }
    } else if (on) {
        pl.leds_sent = p.player_leds;
        pl.brightness_sent = p.player_led_brightness;
        pl.brightness_pending = true;
        // Turning the override on replaces the whole command, so a queued clear is dropped in
        // favour of a set with brightness.
        pl.command = PlayerCommands{.set = true};
        pl.owned = true;
    } else if (pl.override_last) {
        // On leaving the override, target feedback is restored when seen; otherwise the LEDs are
        // cleared only if this code had set them.
        if (pl.feedback_seen) {
            pl.command.set = true;
            pl.owned = true;
        } else {
            pl.command.set = false;
            if (pl.owned) pl.command.clear = true;
        }
        pl.brightness_pending = false;
    }
    pl.override_last = on;
}

void player_leds_feedback(PlayerLedOutput& pl, const ControllerProfile& p, std::uint8_t leds) {
    // Feedback is masked to five bits before the duplicate check, so bits above the LEDs never
    // count as a change.
    const auto mask = static_cast<std::uint8_t>(leds & 0x1F);
    if (pl.feedback_seen && mask == pl.feedback) return;
    pl.feedback = mask;
    pl.feedback_seen = true;
    if (!p.override_lightbar) {
        pl.command.set = true;
        pl.owned = true;
    }
}

void player_leds_mode_change(PlayerLedOutput& pl, const ControllerProfile& p) {
    // A mode change replaces any queued set with a clear when the old target's LEDs were on show
    // and owned.
    if (!p.override_lightbar && pl.feedback_seen && pl.owned) pl.command = PlayerCommands{.clear = true};
    pl.feedback_seen = false;
}

void player_leds_override(PlayerLedOutput& pl, const ControllerProfile& p, const DsxOverride& dsx) {
    if (dsx.override_active) {
        if (dsx.player_leds_present) {
            pl.command = PlayerCommands{.set = true};
            pl.owned = true;
        }
        return;
    }
    if (p.override_lightbar || pl.feedback_seen) {
        pl.command.set = true;
    } else if (pl.owned) {
        pl.command.clear = true;
    }
}

void emit_player_leds(PlayerLedOutput& pl, OutputState& out, const ControllerProfile& p, const DsxOverride* dsx) {
    PlayerCommands& pc = pl.command;
    // A clear writes both LEDs and brightness as 0 and gives up ownership; a set writes nothing
    // when no source remains.
    if (pc.clear) {
        out.player_leds_valid = true;
        out.player_leds = 0;
        out.led_brightness_valid = true;
        out.led_brightness = 0;
        pc.clear = false;
        pl.owned = false;
    } else if (pc.set) {
        if (const auto mask = player_source(pl, p, dsx)) {
            out.player_leds_valid = true;
            out.player_leds = *mask;
        }
        pc.set = false;
    }
    // Brightness goes out only under the profile override and may replace the 0 a clear wrote; the
    // flag is dropped either way.
    if (pl.brightness_pending && p.override_lightbar) {
        out.led_brightness_valid = true;
        out.led_brightness = brightness_value(pl.brightness_sent);
    }
    pl.brightness_pending = false;
}

// Mute LED -------------------------------------------------------------------------------------

std::optional<std::uint8_t> mute_source(const MuteLedOutput& m, const ControllerProfile& p, const DsxOverride* dsx) {
    // Rank: a mod's mute value, then the followed system microphone state when known, then one
    // forced off after following stops, then the profile mode; Native gives no value.
    if (dsx_active(dsx) && dsx->mute_set()) return dsx->mute_led;
    if (p.mic_button_controls_windows_mic && m.mic_state != MicState::Unknown)
        return m.mic_state == MicState::Muted ? kMuteOn : kMuteOff;
    if (!p.mic_button_controls_windows_mic && m.mic_led_off_once) return kMuteOff;
    const std::uint8_t v = mute_led_value(p.mic_mute_led);
    if (v == kMuteUnset) return std::nullopt;
    return v;
}

// A read of the system microphone's mute has come back (a failure: the state is unknown).
void take_mic_read(MuteLedOutput& m, std::optional<bool> muted) {
    // An unknown result queues a send unless the state was already unknown from an earlier read; a
    // known result queues when it changed or is the first read since following began.
    const MicState state = !muted ? MicState::Unknown : *muted ? MicState::Muted : MicState::Unmuted;
    if (state == MicState::Unknown) {
        if (!(m.mic_state == MicState::Unknown && !m.mic_first_read)) m.pending = true;
    } else if (state != m.mic_state || m.mic_first_read) {
        m.pending = true;
    }
    m.mic_state = state;
    m.mic_first_read = false;
}

// The system microphone's mute state, followed when the profile asks for it. Reads and toggles
// are posted to the control and their answers taken as they come back, so the report never waits
// for the sound system; a toggle that failed leaves everything as it was.
void follow_system_microphone(MuteLedOutput& m, const ControllerProfile& p, const ReportOutputInputs& in) {
    // A fresh press of the mute button toggles the system microphone; otherwise a read is posted
    // when following starts or kMicPollInterval has passed. A press skips that report's poll.
    const bool sync = p.mic_button_controls_windows_mic;
    const bool mute_button = (in.raw_buttons & protocol::button::kMute) != 0;
    const bool press = mute_button && !m.mute_button_last;
    platform::CaptureMute* mic = in.capture_mute;
    if (sync && press) {
        if (mic != nullptr) mic->request_toggle();
    } else if (sync && (!m.mic_sync_last || in.now - m.mic_polled_at >= kMicPollInterval)) {
        m.mic_polled_at = in.now;
        if (!m.mic_sync_last) m.mic_first_read = true;
        if (mic != nullptr)
            mic->request_read();
        else
            take_mic_read(m, std::nullopt);
    } else if (!sync && m.mic_sync_last) {
        m.mic_state = MicState::Unknown;
        m.mic_first_read = false;
        m.mic_led_off_once = true;
        m.pending = true;
    }
    // Answers that arrive after the following was switched off are dropped.
    while (mic != nullptr) {
        // All answers queued so far are drained each report; a toggle answer without a mute value
        // leaves the state untouched.
        auto answer = mic->next_answer();
        if (!answer) break;
        if (!sync) continue;
        if (answer->kind == platform::CaptureMuteAnswer::Kind::Read) {
            take_mic_read(m, answer->muted ? std::optional<bool>(*answer->muted) : std::nullopt);
        } else if (answer->muted) {
            m.mic_state = *answer->muted ? MicState::Muted : MicState::Unmuted;
            // A successful toggle restarts the poll interval, since its answer already gives the
            // current state.
            m.mic_polled_at = in.now;
            m.pending = true;
        }
    }
    // A changed profile mode always resends the LED, even while following the microphone.
    if (p.mic_mute_led != m.mode_last) m.pending = true;
    m.mode_last = p.mic_mute_led;
    m.mic_sync_last = sync;
    m.mute_button_last = mute_button;
}

// A mod request that sets the mute LED, and any clear or reset, sends it again.
void mute_led_override(MuteLedOutput& m, const DsxOverride& dsx) {
    // Mod records that set the mute LED, and every inactive record, queue a resend; other active
    // records leave it alone.
    if (!dsx.override_active || dsx.mute_set()) m.pending = true;
}

void emit_mute_led(MuteLedOutput& m, OutputState& out, const ControllerProfile& p, const DsxOverride* dsx) {
    if (m.pending) {
        if (const auto v = mute_source(m, p, dsx)) {
            out.mute_led_valid = true;
            out.mute_led = *v;
        }
    }
    m.pending = false;
    // The one-time off applies only to the next emit, and is cleared even when nothing was
    // pending.
    m.mic_led_off_once = false;
}

// Triggers -------------------------------------------------------------------------------------

TriggerEffect trigger_source(const TriggerOutput& tr, const ControllerProfile& p, const DsxOverride* dsx, bool left) {
    // Each side is chosen on its own: a mod effect for that side, the profile preset, the target's
    // raw feedback block, else off.
    if (dsx_active(dsx) && (left ? dsx->left_set() : dsx->right_set()))
        return left ? dsx->left_trigger : dsx->right_trigger;
    if (p.override_triggers) return left ? tr.profile_left : tr.profile_right;
    if (left ? tr.feedback_left_seen : tr.feedback_right_seen)
        return TriggerEffect::raw(left ? tr.feedback_left : tr.feedback_right);
    return TriggerEffect::off();
}

void update_triggers(TriggerOutput& tr, const ControllerProfile& p) {
    const bool on = p.override_triggers;
    const TriggerEffect left = left_preset(p);
    const TriggerEffect right = right_preset(p);
    // While the override stays on only a side whose preset changed is queued; compared with the
    // stored preset.
    if (on && tr.override_last) {
        if (!(left == tr.profile_left)) {
            tr.profile_left = left;
            tr.left_pending = true;
        }
        if (!(right == tr.profile_right)) {
            tr.profile_right = right;
            tr.right_pending = true;
        }
        tr.owned = true;
    } else if (on) {
        tr.profile_left = left;
        tr.profile_right = right;
        // Turning the override on sends both sides and cancels any release queued before.
        tr.left_pending = tr.right_pending = true;
        tr.release = false;
        tr.owned = true;
    } else if (tr.override_last) {
        // On leaving the override, both sides go out when any feedback was seen; otherwise the
        // triggers are released only if owned.
        if (tr.feedback_seen()) {
            tr.left_pending = tr.right_pending = true;
        } else {
            tr.left_pending = tr.right_pending = false;
            if (tr.owned) tr.release = true;
        }
    }
    tr.override_last = on;
}

void trigger_feedback(TriggerOutput& tr, const ControllerProfile& p, const protocol::TriggerBlock& block, bool left) {
    protocol::TriggerBlock& seen_block = left ? tr.feedback_left : tr.feedback_right;
    bool& seen = left ? tr.feedback_left_seen : tr.feedback_right_seen;
    // Per-side duplicate feedback is ignored; new feedback is sent only when the profile is not
    // overriding, and cancels a queued release.
    if (seen && block == seen_block) return;
    seen_block = block;
    seen = true;
    if (!p.override_triggers) {
        (left ? tr.left_pending : tr.right_pending) = true;
        tr.release = false;
        tr.owned = true;
    }
}

void triggers_mode_change(TriggerOutput& tr, const ControllerProfile& p) {
    // When the old target had sent feedback and the profile is not overriding, owned triggers are
    // released and queued sides dropped; otherwise any queued release is cancelled.
    if (tr.feedback_seen()) {
        tr.release = false;
        if (!p.override_triggers && tr.owned) {
            tr.release = true;
            tr.left_pending = tr.right_pending = false;
        }
    }
    tr.feedback_left_seen = tr.feedback_right_seen = false;
}

void triggers_override(TriggerOutput& tr, const ControllerProfile& p, const DsxOverride& dsx) {
    if (dsx.override_active) {
        // An active mod queues only the sides it sets and keeps ownership so exit_report turns
        // them off later.
        if (dsx.left_set()) tr.left_pending = true;
        if (dsx.right_set()) tr.right_pending = true;
        if (dsx.left_set() || dsx.right_set()) {
            tr.release = false;
            tr.owned = true;
        }
        return;
    }
    if (p.override_triggers || tr.feedback_seen()) {
        tr.left_pending = tr.right_pending = true;
    } else if (tr.owned) {
        tr.release = true;
    }
}

void emit_triggers(TriggerOutput& tr, OutputState& out, const ControllerProfile& p, const DsxOverride* dsx) {
    // A release sends both sides off, overrides any queued side and drops ownership.
    if (tr.release) {
        out.left_trigger_valid = out.right_trigger_valid = true;
        out.left_trigger = out.right_trigger = TriggerEffect::off();
        tr.owned = false;
    } else {
        if (tr.left_pending) {
            out.left_trigger_valid = true;
            out.left_trigger = trigger_source(tr, p, dsx, true);
            tr.owned = true;
        }
        if (tr.right_pending) {
            out.right_trigger_valid = true;
            out.right_trigger = trigger_source(tr, p, dsx, false);
            tr.owned = true;
        }
    }
    tr.left_pending = tr.right_pending = false;
    tr.release = false;
}

// The composition ------------------------------------------------------------------------------

// A new mod record (cleared or reset included) is handed to every output it can drive.
void merge_override(OutputTracker& t, const ControllerProfile& p, const DsxOverride* dsx, bool low_battery) {
    // A null record changes nothing; otherwise the last generation is remembered, so each record
    // reaches the outputs once.
    if (dsx == nullptr) return;
    const bool fresh = dsx->generation != t.dsx_generation_seen;
    t.dsx_generation_seen = dsx->generation;
    if (!fresh) return;
    lightbar_override(t.lightbar, p, *dsx, low_battery);
    player_leds_override(t.player_leds, p, *dsx);
    mute_led_override(t.mute, *dsx);
    triggers_override(t.triggers, p, *dsx);
}

// Any of these flags makes compose_report build a report.
bool anything_pending(const OutputTracker& t) {
    return t.motors.pending || t.lightbar.command.any() || t.player_leds.command.any() ||
           t.player_leds.brightness_pending || t.mute.pending || t.triggers.left_pending || t.triggers.right_pending ||
           t.triggers.release || t.audio.pending;
}

// Builds the report from the pending items, output by output, and counts it as written.
OutputState emit(OutputTracker& t, const ControllerProfile& p, const ReportOutputInputs& in, bool low_battery) {
    OutputState out = emit_audio(t.audio, p);
    // The player-LED flag is set in every composed report, whether or not LED values are written.
    out.player_leds_flag = true;
    emit_motors(t.motors, out);
    // Each emitter clears its own pending state, so an output not written here waits for a later
    // report only when its step chose to keep it queued.
    emit_lightbar(t.lightbar, out, p, in.dsx, low_battery, in.transport);
    emit_player_leds(t.player_leds, out, p, in.dsx);
    emit_mute_led(t.mute, out, p, in.dsx);
    emit_triggers(t.triggers, out, p, in.dsx);
    // The write time feeds the Bluetooth throttle in compose_report.
    t.last_write = in.now;
    return out;
}

}  // namespace

bool low_battery_active(const ControllerProfile& p, std::uint8_t percent, protocol::BatteryState state) {
    // The threshold is limited to 5–50 %; e.g. a setting of 3 acts as 5, so 5 % or less while
    // discharging raises the alert.
    const std::uint8_t threshold = std::clamp<std::uint8_t>(p.low_battery_threshold, 5, 50);
    return state == protocol::BatteryState::Discharging && p.low_battery_alert && percent <= threshold;
}

LightbarColour lightbar_color(const ControllerProfile& p, float t, std::uint8_t battery_percent,
                              protocol::BatteryState battery_state, std::uint8_t trigger_level,
                              std::uint32_t idle_secs) {
    if (low_battery_active(p, battery_percent, battery_state)) {
        // The alert pulses red with k from 0.25 to 1, one cycle every 2π/6 ≈ 1.05 s; the output is
        // gamma-shaped with exponent 2.4 and kept at least 1 so it never turns off, while `shown`
        // stays linear.
        const float k = (std::sin(6.0f * t) * 0.5f + 0.5f) * 0.75f + 0.25f;
        const std::uint8_t out = std::max<std::uint8_t>(to_byte(255.0f * std::pow(k, 2.4f)), 1);
        return {{out, 0, 0}, {to_byte(255.0f * k), 0, 0}};
    }
    const Rgb base = base_colour(p, t, battery_percent, battery_state, trigger_level);
    const float b = common::limit_setting(p.lightbar_brightness, 0.0f, 1.0f);
    // Zero brightness or a black base returns a default LightbarColour.
    if (b <= 0.0f || base == Rgb{0, 0, 0}) return {};
    // After idle_dim_secs without input (0 disables this) the output is scaled to 15 %.
    const float d = p.idle_dim_secs != 0 && idle_secs >= p.idle_dim_secs ? 0.15f : 1.0f;
    const float shown_scale = b * std::pow(d, 1.0f / 2.4f);
    LightbarColour c;
    for (std::size_t i = 0; i < 3; ++i) {
        const float x = base[i];
        // The output is brightness times channel raised to 2.4, then dimmed; e.g. x = 255, b = 0.5
        // gives 255·0.5^2.4 ≈ 48, while shown is 255·0.5 ≈ 128.
        c.output[i] = to_byte(255.0f * d * std::pow(b * x / 255.0f, 2.4f));
        c.shown[i] = to_byte(x * shown_scale);
    }
    // When gamma rounds every channel to 0 but the base is not black, the strongest channels are
    // set to 1; e.g. base {10,0,0} at full brightness gives output {1,0,0}.
    if (c.output == Rgb{0, 0, 0}) {
        const std::uint8_t top = *std::max_element(base.begin(), base.end());
        for (std::size_t i = 0; i < 3; ++i)
            if (base[i] == top) c.output[i] = 1;
    }
    return c;
}

OutputTracker make_output_tracker(const ControllerProfile& p, Instant session_start, std::uint64_t dsx_generation) {
    // The tracker starts as if startup_report had already gone out: with the profile override on,
    // the lightbar is marked taken with a colour queued, so the first emit sends the colour
    // directly after the startup setup-fade.
    OutputTracker t;
    t.mode_requested = p.emulation;
    LightbarOutput& l = t.lightbar;
    l.in_charge = p.override_lightbar;
    // The first colour is computed at t = 0 with a full battery in unknown state, so the
    // low-battery alert cannot apply yet.
    l.result = lightbar_color(p, 0.0f, 100, protocol::BatteryState::Unknown, 0, 0);
    l.computed_at = session_start;
    l.taken = p.override_lightbar;
    l.colour_set = p.override_lightbar;
    l.command.set_colour = p.override_lightbar;
    PlayerLedOutput& pl = t.player_leds;
    pl.override_last = p.override_lightbar;
    pl.owned = p.override_lightbar;
    pl.leds_sent = p.player_leds;
    pl.brightness_sent = p.player_led_brightness;
    t.mute.mode_last = p.mic_mute_led;
    t.mute.mic_sync_last = p.mic_button_controls_windows_mic;
    // The poll time starts one second before the session, so elapsed-time checks count from then.
    t.mute.mic_polled_at = session_start - std::chrono::seconds(1);
    TriggerOutput& tr = t.triggers;
    tr.override_last = p.override_triggers;
    tr.profile_left = left_preset(p);
    tr.profile_right = right_preset(p);
    tr.owned = p.override_triggers;
    // The session's current mod generation counts as seen, so a record from before the tracker
    // existed is not handed on again.
    t.dsx_generation_seen = dsx_generation;
    t.last_write = session_start;
    return t;
}

bool startup_report_due(const ControllerProfile& p) {
    // A startup report is due only when the profile overrides the lightbar or triggers or sets a
    // non-Native mute LED mode.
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
        // A setup-fade is sent in place of a colour; make_output_tracker marks the lightbar taken
        // so the colour follows in the first composed report.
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
    // The mute LED is not reset here; it depends on the profile and microphone, not the target.
    lightbar_mode_change(t.lightbar, p, low_battery);
    player_leds_mode_change(t.player_leds, p);
    triggers_mode_change(t.triggers, p);
    motors_mode_change(t.motors);
}

void merge_feedback(OutputTracker& t, const ControllerProfile& p, const TargetFeedback& fb) {
    // Rumble values are only stored; update_motors scales and queues them in the next
    // compose_report.
    if (fb.rumble) {
        t.motors.feedback_left = fb.rumble->left;
        t.motors.feedback_right = fb.rumble->right;
    }
    if (fb.lightbar) lightbar_feedback(t.lightbar, p, *fb.lightbar);
    if (fb.player_leds) player_leds_feedback(t.player_leds, p, *fb.player_leds);
    if (fb.left_trigger) trigger_feedback(t.triggers, p, *fb.left_trigger, true);
    if (fb.right_trigger) trigger_feedback(t.triggers, p, *fb.right_trigger, false);
}

AudioSettings audio_settings(const ControllerProfile& p, bool headphones_plugged, bool haptics_test_running,
                             bool speaker_stream) {
    AudioSettings a;
    a.route = bt_audio::effective_route(p.bt_audio_route, headphones_plugged);
    const bt_audio::Volumes volumes = bt_audio::volumes_for(p.bt_speaker_volume, a.route);
    a.speaker_volume = volumes.speaker_volume;
    a.headphone_volume = volumes.headphone_volume;
    a.mic_route = p.bt_mic_route;
    // Haptics count as on while a haptics test runs, even when the profile has them off.
    a.haptics = p.bt_haptics_enabled || haptics_test_running;
    a.speaker_stream = speaker_stream;
    return a;
}

std::optional<OutputState> compose_report(OutputTracker& t, const ReportOutputInputs& in) {
    const ControllerProfile& p = *in.profile;
    const PadState& st = *in.state;
    const bool low_battery = low_battery_active(p, st.battery_percent, st.battery_state);

    // Updates run before the mod merge, so mod requests are queued on top of what the profile and
    // feedback asked for in the same report.
    const bool audio = audio_active(p, in);
    update_audio(t.audio, p, in, audio);
    update_motors(t.motors, p, in, audio);
    update_player_leds(t.player_leds, p);
    update_lightbar(t.lightbar, p, in, low_battery);
    follow_system_microphone(t.mute, p, in);
    update_triggers(t.triggers, p);
    merge_override(t, p, in.dsx, low_battery);

    if (!anything_pending(t)) return std::nullopt;
    // Over Bluetooth, reports within kBluetoothWriteInterval of the last write are held, except
    // one that stops the motors or releases the triggers; held items stay pending for a later
    // report.
    if (in.transport == hid::Transport::Bluetooth && in.now - t.last_write < kBluetoothWriteInterval) {
        const bool stops_motors = t.motors.pending && t.motors.last_left == 0 && t.motors.last_right == 0;
        if (!stops_motors && !t.triggers.release) return std::nullopt;
    }
    return emit(t, p, in, low_battery);
}

std::optional<OutputState> timed_audio_report(OutputTracker& t, const ControllerProfile& p,
                                              const BtAudioShared& shared, const BtAudioStatus& status) {
    const AudioSettings now = audio_settings(p, shared.headphone_jack.get(), status.haptics_test_running(),
                                             shared.speaker_stream_active.get());
    // Nothing is sent when audio was already active and the settings match the last ones sent.
    if (t.audio.active_last && now == t.audio.sent) return std::nullopt;
    t.audio.sent = now;
    // Sent: without this, every timed pass before the next report would send it again.
    t.audio.active_last = true;
    return with_audio(p, now);
}

MotorTest motor_test_values(const ControllerProfile& p, const MotorTest& test) {
    // The strength is limited to at least 0.15 here, so a motor test is felt even at very low
    // rumble settings.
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
    // Nothing is needed when the motors are stopped and the triggers are not owned; otherwise
    // motors go to 0 and owned triggers are switched off.
    if (t.motors.last_left == 0 && t.motors.last_right == 0 && !t.triggers.owned) return std::nullopt;
    OutputState out = motors_report(0, 0);
    if (t.triggers.owned) {
        out.left_trigger_valid = out.right_trigger_valid = true;
        out.left_trigger = out.right_trigger = TriggerEffect::off();
    }
    return out;
}

}  // namespace session
}  // namespace tindrale::engine
