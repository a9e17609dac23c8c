// Writes N random configurations as <dir>/config_<i>.toml (the program's writer) and
// <dir>/config_<i>.json (a plain dump of the model, floats as their single-precision bits), and
// checks that reading each TOML file back gives the configuration it was written from.
//
// usage: config_gen <count> <dir> [seed]

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include <fmt/format.h>

#include "config/model.h"
#include "config/reader.h"
#include "config/store.h"

using namespace tindrale::config;

namespace {

class Gen {
public:
    explicit Gen(std::uint32_t seed) : rng_(seed) {}

    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 1; }
    std::uint8_t u8() { return static_cast<std::uint8_t>(below(256)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(below(65536)); }

    float f32() {
        switch (below(8)) {
            case 0: return static_cast<float>(below(2001)) / 1000.0f;
            case 1: return static_cast<float>(below(100));
            case 2: {
                static const float special[] = {0.0f, -0.0f, 0.05f, 0.8f, 0.75f, 8000.0f, 1e-7f, 1e20f,
                                                std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
                return special[below(std::size(special))];
            }
            default: {
                // any finite bit pattern
                for (;;) {
                    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
                    if (std::isfinite(f)) return f;
                }
            }
        }
    }

    template <class E>
    E pick(std::size_t count) {
        return static_cast<E>(below(static_cast<std::uint32_t>(count)));
    }

    std::string text() {
        static const char* pieces[] = {"Default", "Racing", " ", "\t", "\"", "\\", "'", "C:\\Games\\x.exe", "caf\xC3\xA9",
                                       "\xE2\x80\x94", "\xF0\x9F\x8E\xAE", "\n", "\x01", "\x7F", "#", "=", "[a]", "\xC2\xA0"};
        std::string s;
        const auto n = below(5);
        for (std::uint32_t i = 0; i < n; ++i) s += pieces[below(std::size(pieces))];
        return s;
    }

    MacroStep step() { return MacroStep{u16(), u8(), u16()}; }

    ButtonAction action() {
        switch (below(4)) {
            case 0: return ButtonAction{};
            case 1: return ButtonAction::Key{u16(), u8(), coin()};
            case 2: return ButtonAction::Media{pick<MediaKey>(kMediaKeyNames.size())};
            default: {
                ButtonAction::Macro m;
                for (auto& s : m.steps) s = coin() ? step() : MacroStep{};
                m.len = u8();
                return m;
            }
        }
    }

    StickTuning stick() {
        return StickTuning{f32(), f32(), f32(), pick<DeadzoneShape>(3), coin(), coin(), pick<ResponseCurve>(4)};
    }

    CustomTriggerConfig custom() { return CustomTriggerConfig{pick<CustomTriggerMode>(7), u8(), u8(), u8(), u8(), u8()}; }

    ControllerProfile profile() {
        ControllerProfile p;
        if (below(5) == 0) return p;  // some profiles keep the defaults
        p.emulation = pick<EmulationMode>(4);
        p.override_lightbar = coin();
        p.lightbar_rgb = {u8(), u8(), u8()};
        p.lightbar_mode = pick<LightbarMode>(5);
        p.lightbar_brightness = f32();
        p.lightbar_speed = f32();
        p.player_leds = u8();
        p.player_led_brightness = pick<PlayerLedBrightness>(3);
        p.mic_mute_led = pick<MicMuteLedMode>(4);
        p.low_battery_alert = coin();
        p.low_battery_threshold = u8();
        p.idle_dim_secs = u16();
        p.enable_rumble = coin();
        p.rumble_strength = f32();
        p.override_triggers = coin();
        p.left_trigger_preset = pick<TriggerPreset>(10);
        p.right_trigger_preset = pick<TriggerPreset>(10);
        p.left_custom_trigger = custom();
        p.right_custom_trigger = custom();
        p.link_triggers = coin();
        p.left_stick = stick();
        p.right_stick = stick();
        p.swap_sticks = coin();
        p.triggers = TriggerTuning{u8(), u8()};
        p.right_trigger_tuning = TriggerTuning{u8(), u8()};
        for (std::size_t i = 0; i < kButtonCount; ++i) {
            p.button_map[i] = pick<PadButton>(19);
            p.action_map[i] = below(3) == 0 ? action() : ButtonAction{};
        }
        p.mic_button_controls_windows_mic = coin();
        p.touchpad_mouse = coin();
        p.touchpad_sensitivity = f32();
        p.touchpad_scroll = coin();
        p.touchpad_tap_to_click = coin();
        p.touchpad_split_click = coin();
        p.gyro_mode = pick<GyroActivation>(7);
        p.gyro_output = pick<GyroOutput>(2);
        p.gyro_sensitivity = f32();
        p.gyro_deadzone = f32();
        p.gyro_use_yaw = coin();
        p.gyro_use_roll = coin();
        p.gyro_invert_x = coin();
        p.gyro_invert_y = coin();
        p.flick_stick_enabled = coin();
        p.flick_stick_pixels_per_turn = f32();
        p.flick_stick_threshold = f32();
        p.flick_stick_flick_ms = u16();
        p.turbo = TurboConfig{coin(), pick<PadButton>(19), u8()};
        p.bt_speaker_enabled = coin();
        p.bt_speaker_volume = f32();
        p.bt_audio_route = pick<BtAudioRoute>(3);
        p.bt_haptics_enabled = coin();
        p.bt_haptics_gain = f32();
        p.virtual_audio_device = coin();
        p.virtual_speaker_device = coin();
        p.virtual_mic_device = coin();
        p.bt_mic_enabled = coin();
        p.bt_mic_gain = f32();
        p.bt_mic_route = pick<BtMicRoute>(3);
        return p;
    }

    AppConfig config() {
        AppConfig c;
        c.cloak_physical = coin();
        c.auto_switch_profiles = coin();
        c.work_in_background = coin();
        c.start_minimized = coin();
        c.auto_check_updates = coin();
        c.notifications_enabled = coin();
        c.notify_connect_disconnect = coin();
        c.notify_low_battery = coin();
        c.bt_idle_disconnect_mins = u16();
        c.dsu_enabled = coin();
        c.dsu_port = u16();
        c.dsx_udp_enabled = coin();
        c.dsx_udp_port = u16();
        c.profiles.clear();
        const auto n = below(4);
        for (std::uint32_t i = 0; i < n; ++i) {
            NamedProfile p{text(), std::nullopt, profile()};
            if (coin()) p.linked_exe = text();
            c.profiles.push_back(std::move(p));
        }
        c.active_profile = (!c.profiles.empty() && coin()) ? c.profiles[below(n)].name : text();
        return c;
    }

private:
    std::mt19937 rng_;
};

// JSON dump of the model, written by hand so it shares nothing with the TOML writer.
class Json {
public:
    std::string out;

    void str(const std::string& s) {
        out += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                out += fmt::format("\\u{:04x}", c);
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    void key(const char* k) {
        sep();
        str(k);
        out += ':';
        pending_value_ = true;  // the value follows without a comma
    }
    void raw(const std::string& v) {
        sep();
        out += v;
    }
    void b(const char* k, bool v) { key(k), raw(v ? "true" : "false"); }
    void i(const char* k, long v) { key(k), raw(std::to_string(v)); }
    void f(const char* k, float v) { key(k), raw(fmt::format("\"0x{:08x}\"", std::bit_cast<std::uint32_t>(v))); }
    void s(const char* k, const std::string& v) { key(k), sep(), str(v); }
    void open(char c) {
        sep();
        out += c;
        first_ = true;
    }
    void close(char c) {
        out += c;
        first_ = false;
    }

private:
    void sep() {
        if (pending_value_) {
            pending_value_ = false;
            return;
        }
        if (!first_) out += ',';
        first_ = false;
    }
    bool first_ = true;
    bool pending_value_ = false;
};

void dump_stick(Json& j, const char* k, const StickTuning& s) {
    j.key(k), j.open('{');
    j.f("deadzone", s.deadzone), j.f("anti_deadzone", s.anti_deadzone), j.f("outer_deadzone", s.outer_deadzone);
    j.i("shape", static_cast<long>(s.shape)), j.b("invert_x", s.invert_x), j.b("invert_y", s.invert_y);
    j.i("curve", static_cast<long>(s.curve));
    j.close('}');
}

void dump_custom(Json& j, const char* k, const CustomTriggerConfig& c) {
    j.key(k), j.open('{');
    j.i("mode", static_cast<long>(c.mode)), j.i("start_position", c.start_position), j.i("end_position", c.end_position);
    j.i("strength", c.strength), j.i("secondary_strength", c.secondary_strength), j.i("frequency", c.frequency);
    j.close('}');
}

void dump_trigger(Json& j, const char* k, const TriggerTuning& t) {
    j.key(k), j.open('{');
    j.i("deadzone", t.deadzone), j.i("hair_trigger", t.hair_trigger);
    j.close('}');
}

void dump_action(Json& j, const ButtonAction& a) {
    j.open('{');
    j.i("kind", static_cast<long>(a.kind()));
    if (const auto* k = a.as_key()) j.i("vk", k->vk), j.i("modifiers", k->modifiers), j.b("hold", k->hold);
    if (const auto* m = a.as_media()) j.i("media", static_cast<long>(m->key));
    if (const auto* m = a.as_macro()) {
        j.i("len", m->len);
        j.key("steps"), j.open('[');
        for (const auto& s : m->steps) {
            j.open('{');
            j.i("vk", s.vk), j.i("modifiers", s.modifiers), j.i("delay_ms", s.delay_ms);
            j.close('}');
        }
        j.close(']');
    }
    j.close('}');
}

void dump_profile(Json& j, const ControllerProfile& p) {
    j.open('{');
    j.i("emulation", static_cast<long>(p.emulation));
    j.b("override_lightbar", p.override_lightbar);
    j.key("lightbar_rgb"), j.open('[');
    for (auto c : p.lightbar_rgb) j.raw(std::to_string(c));
    j.close(']');
    j.i("lightbar_mode", static_cast<long>(p.lightbar_mode));
    j.f("lightbar_brightness", p.lightbar_brightness);
    j.f("lightbar_speed", p.lightbar_speed);
    j.i("player_leds", p.player_leds);
    j.i("player_led_brightness", static_cast<long>(p.player_led_brightness));
    j.i("mic_mute_led", static_cast<long>(p.mic_mute_led));
    j.b("low_battery_alert", p.low_battery_alert);
    j.i("low_battery_threshold", p.low_battery_threshold);
    j.i("idle_dim_secs", p.idle_dim_secs);
    j.b("enable_rumble", p.enable_rumble);
    j.f("rumble_strength", p.rumble_strength);
    j.b("override_triggers", p.override_triggers);
    j.i("left_trigger_preset", static_cast<long>(p.left_trigger_preset));
    j.i("right_trigger_preset", static_cast<long>(p.right_trigger_preset));
    dump_custom(j, "left_custom_trigger", p.left_custom_trigger);
    dump_custom(j, "right_custom_trigger", p.right_custom_trigger);
    j.b("link_triggers", p.link_triggers);
    dump_stick(j, "left_stick", p.left_stick);
    dump_stick(j, "right_stick", p.right_stick);
    j.b("swap_sticks", p.swap_sticks);
    dump_trigger(j, "triggers", p.triggers);
    dump_trigger(j, "right_trigger_tuning", p.right_trigger_tuning);
    j.key("button_map"), j.open('[');
    for (std::size_t i = 0; i < kButtonCount; ++i) j.raw(std::to_string(static_cast<int>(p.button_map[i])));
    j.close(']');
    j.key("action_map"), j.open('[');
    for (std::size_t i = 0; i < kButtonCount; ++i) dump_action(j, p.action_map[i]);
    j.close(']');
    j.b("mic_button_controls_windows_mic", p.mic_button_controls_windows_mic);
    j.b("touchpad_mouse", p.touchpad_mouse);
    j.f("touchpad_sensitivity", p.touchpad_sensitivity);
    j.b("touchpad_scroll", p.touchpad_scroll);
    j.b("touchpad_tap_to_click", p.touchpad_tap_to_click);
    j.b("touchpad_split_click", p.touchpad_split_click);
    j.i("gyro_mode", static_cast<long>(p.gyro_mode));
    j.i("gyro_output", static_cast<long>(p.gyro_output));
    j.f("gyro_sensitivity", p.gyro_sensitivity);
    j.f("gyro_deadzone", p.gyro_deadzone);
    j.b("gyro_use_yaw", p.gyro_use_yaw);
    j.b("gyro_use_roll", p.gyro_use_roll);
    j.b("gyro_invert_x", p.gyro_invert_x);
    j.b("gyro_invert_y", p.gyro_invert_y);
    j.b("flick_stick_enabled", p.flick_stick_enabled);
    j.f("flick_stick_pixels_per_turn", p.flick_stick_pixels_per_turn);
    j.f("flick_stick_threshold", p.flick_stick_threshold);
    j.i("flick_stick_flick_ms", p.flick_stick_flick_ms);
    j.key("turbo"), j.open('{');
    j.b("enabled", p.turbo.enabled), j.i("target", static_cast<long>(p.turbo.target)), j.i("rate_hz", p.turbo.rate_hz);
    j.close('}');
    j.b("bt_speaker_enabled", p.bt_speaker_enabled);
    j.f("bt_speaker_volume", p.bt_speaker_volume);
    j.i("bt_audio_route", static_cast<long>(p.bt_audio_route));
    j.b("bt_haptics_enabled", p.bt_haptics_enabled);
    j.f("bt_haptics_gain", p.bt_haptics_gain);
    j.b("virtual_audio_device", p.virtual_audio_device);
    j.b("virtual_speaker_device", p.virtual_speaker_device);
    j.b("virtual_mic_device", p.virtual_mic_device);
    j.b("bt_mic_enabled", p.bt_mic_enabled);
    j.f("bt_mic_gain", p.bt_mic_gain);
    j.i("bt_mic_route", static_cast<long>(p.bt_mic_route));
    j.close('}');
}

std::string dump(const AppConfig& c) {
    Json j;
    j.open('{');
    j.s("active_profile", c.active_profile);
    j.b("cloak_physical", c.cloak_physical);
    j.b("auto_switch_profiles", c.auto_switch_profiles);
    j.b("work_in_background", c.work_in_background);
    j.b("start_minimized", c.start_minimized);
    j.b("auto_check_updates", c.auto_check_updates);
    j.b("notifications_enabled", c.notifications_enabled);
    j.b("notify_connect_disconnect", c.notify_connect_disconnect);
    j.b("notify_low_battery", c.notify_low_battery);
    j.i("bt_idle_disconnect_mins", c.bt_idle_disconnect_mins);
    j.b("dsu_enabled", c.dsu_enabled);
    j.i("dsu_port", c.dsu_port);
    j.b("dsx_udp_enabled", c.dsx_udp_enabled);
    j.i("dsx_udp_port", c.dsx_udp_port);
    j.key("profiles"), j.open('[');
    for (const auto& p : c.profiles) {
        j.open('{');
        j.s("name", p.name);
        if (p.linked_exe) j.s("linked_exe", *p.linked_exe);
        else j.key("linked_exe"), j.raw("null");
        j.key("settings"), dump_profile(j, p.settings);
        j.close('}');
    }
    j.close(']');
    j.close('}');
    return j.out + "\n";
}

bool write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: config_gen <count> <dir> [seed]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const std::filesystem::path dir = argv[2];
    const auto seed = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1u;
    std::filesystem::create_directories(dir);
    Gen gen(seed);
    int failures = 0;
    for (long n = 0; n < count; ++n) {
        const AppConfig c = gen.config();
        auto text = settings_to_toml(c);
        if (!text) {
            std::fprintf(stderr, "config %ld: writer failed: %s\n", n, text.error().text.c_str());
            ++failures;
            continue;
        }
        const auto base = dir / fmt::format("config_{}", n);
        if (!write_file(base.string() + ".toml", text.value()) || !write_file(base.string() + ".json", dump(c))) {
            std::fprintf(stderr, "config %ld: cannot write files\n", n);
            return 1;
        }
        auto back = read_app_config_text(text.value());
        if (!back) {
            std::fprintf(stderr, "config %ld: read back failed: %s\n", n, back.error().to_string().c_str());
            ++failures;
            continue;
        }
        // The model compares floats by value; the rewritten text also keeps the sign of zero.
        auto again = settings_to_toml(back.value());
        if (!(back.value() == c) || !again || again.value() != text.value()) {
            std::fprintf(stderr, "config %ld: read back differs from the original\n", n);
            ++failures;
        }
    }
    std::printf("%ld configurations written to %s, %d round-trip failures\n", count, dir.string().c_str(), failures);
    return failures == 0 ? 0 : 1;
}
