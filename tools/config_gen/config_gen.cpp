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
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "config/fields.h"
#include "config/model.h"
#include "config/reader.h"
#include "config/store.h"

using namespace tindrale::config;

namespace {

// Every value comes from rng_ in call order, so one seed always yields the same sequence of
// configurations; adding, removing or reordering a draw in profile() or config() changes every
// later draw and so what each seed produces.
class Gen {
public:
    explicit Gen(std::uint32_t seed) : rng_(seed) {}

    // Uniform over 0..n-1; callers pass n of at least 1, since for 0 the n - 1 wraps to the full
    // 32-bit range.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 1; }
    std::uint8_t u8() { return static_cast<std::uint8_t>(below(256)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(below(65536)); }

    // Draws one of eight branches: 1 in 8 a thousandths value in [0, 2], 1 in 8 a whole number
    // below 100, 1 in 8 a listed edge value (signed zeros, the smallest denormal, the maximum,
    // both infinities), and 5 in 8 a random finite bit pattern. Infinities come only from the
    // list.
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
                    // NaN and infinite patterns have all exponent bits set, 1 pattern in 256, so
                    // the loop rejects them and almost always returns on an early draw.
                    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
                    if (std::isfinite(f)) return f;
                }
            }
        }
    }

    // The drawn index becomes the enumerator, so count must equal the number of enumerators and
    // they must run from 0 without gaps.
    template <class E>
    E pick(std::size_t count) {
        return static_cast<E>(below(static_cast<std::uint32_t>(count)));
    }

    // Joins 0 to 4 pieces, so empty strings are common; the pieces mix quotes, backslashes,
    // whitespace, control bytes, non-ASCII bytes and TOML punctuation to stress the writer's
    // escaping and the reader's parsing.
    std::string text() {
        static const char* pieces[] = {"Default", "Racing", " ", "\t", "\"", "\\", "'", "C:\\Games\\x.exe", "caf\xC3\xA9",
                                       "\xE2\x80\x94", "\xF0\x9F\x8E\xAE", "\n", "\x01", "\x7F", "#", "=", "[a]", "\xC2\xA0"};
        std::string s;
        const auto n = below(5);
        for (std::uint32_t i = 0; i < n; ++i) s += pieces[below(std::size(pieces))];
        return s;
    }

    MacroStep step() { return MacroStep{u16(), u8(), u16()}; }

    // Empty, key, media and macro actions each come up 1 in 4. A macro's len is any byte, drawn
    // apart from which steps are filled, so the two vary independently.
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
        // One profile in five is returned untouched so that the defaults are written and read back
        // too; the rest overwrite each field below.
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
            // About one button in three gets an action; the rest keep the empty one.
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
        // Cleared so the list holds exactly the n profiles drawn below, whatever the default
        // AppConfig contains.
        c.profiles.clear();
        const auto n = below(4);
        for (std::uint32_t i = 0; i < n; ++i) {
            NamedProfile p{text(), std::nullopt, profile()};
            if (coin()) p.linked_exe = text();
            c.profiles.push_back(std::move(p));
        }
        // below(n) is in range because a non-empty list means n is at least 1. The other branch
        // gives random text, which need not name any profile, so an unmatched active name is
        // written and read back as well.
        c.active_profile = (!c.profiles.empty() && coin()) ? c.profiles[below(n)].name : text();
        return c;
    }

private:
    std::mt19937 rng_;
};

// JSON dump of the model by its field tables, written by hand so that it shares no code with
// the TOML writer; check_tomllib.py holds its own list of the keys. Button maps and action maps
// are dumped as arrays in key order, floats as their single-precision bits.
class Json {
public:
    std::string out;

    // Writes the quoted key and colon and sets pending_value_, so the value's sep() adds no comma.
    // Example: open('{'), key("a"), raw("1"), key("b"), raw("2"), close('}') produces
    // {"a":1,"b":2}.
    void key(std::string_view k) {
        sep();
        str(k);
        out += ':';
        pending_value_ = true;  // the value follows without a comma
    }
    void raw(const std::string& v) {
        sep();
        out += v;
    }
    void text(std::string_view v) {
        sep();
        str(v);
    }
    // Resets first_ so the first member inside gets no leading comma; close then clears it so a
    // following sibling does get one.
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
    void str(std::string_view s) {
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
    // A value right after its key takes no comma; otherwise a comma goes before every item but the
    // first in its container.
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

void dump_value(Json& j, bool v) { j.raw(v ? "true" : "false"); }
void dump_value(Json& j, std::uint8_t v) { j.raw(std::to_string(v)); }
void dump_value(Json& j, std::uint16_t v) { j.raw(std::to_string(v)); }
// Quoted hex bits keep -0.0, denormals and infinities exact, which plain JSON numbers cannot all
// express; 1.0f becomes "0x3f800000".
void dump_value(Json& j, float v) { j.raw(fmt::format("\"0x{:08x}\"", std::bit_cast<std::uint32_t>(v))); }
void dump_value(Json& j, const std::string& v) { j.text(v); }

template <class E>
    requires std::is_enum_v<E>
void dump_value(Json& j, E v) {
    j.raw(std::to_string(static_cast<long>(v)));
}

void dump_value(Json& j, const std::optional<std::string>& v) {
    if (v) j.text(*v);
    else j.raw("null");
}

// Declared ahead so the templates below can call them: these functions sit in the unnamed
// namespace, not beside the config types, so argument-dependent lookup at instantiation would not
// find later definitions.
void dump_value(Json& j, const ButtonAction& a);
template <SettingsRecord R>
void dump_value(Json& j, const R& record);

template <class Values>
void dump_array(Json& j, const Values& values) {
    j.open('[');
    for (const auto& v : values) dump_value(j, v);
    j.close(']');
}

template <class V, std::size_t N>
void dump_value(Json& j, const std::array<V, N>& values) {
    dump_array(j, values);
}

template <class V>
void dump_value(Json& j, const std::vector<V>& values) {
    dump_array(j, values);
}

// The record's keys and values into the object being written.
template <SettingsRecord R>
void dump_fields(Json& j, const R& record) {
    // Keys come out in the order of the record's field table; each entry's member pointer selects
    // the value to dump.
    for_each_field<R>([&](const auto& f) {
        j.key(f.key);
        dump_value(j, record.*f.member);
    });
}

template <SettingsRecord R>
void dump_value(Json& j, const R& record) {
    // The two map records drop their keys; every other record becomes an object.
    if constexpr (std::is_same_v<R, ButtonMap> || std::is_same_v<R, ActionMap>) {
        j.open('[');
        for_each_field<R>([&](const auto& f) { dump_value(j, record.*f.member); });
        j.close(']');
    } else {
        j.open('{');
        dump_fields(j, record);
        j.close('}');
    }
}

// An action as {kind, then the payload's keys (or media)}.
void dump_value(Json& j, const ButtonAction& a) {
    j.open('{');
    // The kind is written before any payload fields, so an action with no payload dumps as its
    // kind alone.
    j.key("kind"), j.raw(std::to_string(static_cast<long>(a.kind())));
    if (const auto* k = a.as_key()) dump_fields(j, *k);
    if (const auto* m = a.as_media()) j.key("media"), dump_value(j, m->key);
    if (const auto* m = a.as_macro()) dump_fields(j, *m);
    j.close('}');
}

std::string dump(const AppConfig& c) {
    Json j;
    dump_value(j, c);
    return j.out + "\n";
}

// Returns the stream's state after the write, so a file that could not be opened or written
// reports false.
bool write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

}  // namespace

// Exits with 2 on a usage error and with 1 when a file cannot be written, which stops the run at
// once; otherwise every configuration is tried and the exit code is 1 if any failed. A non-numeric
// count parses as 0 and a missing seed is 1.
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
        // Both files are written before the read-back, so a configuration that then fails the
        // checks stays on disk for inspection.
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
        // A configuration fails if the model read back differs, if rewriting it fails, or if the
        // rewritten text is not byte-identical to the first; each failing configuration is counted
        // once.
        if (!(back.value() == c) || !again || again.value() != text.value()) {
            std::fprintf(stderr, "config %ld: read back differs from the original\n", n);
            ++failures;
        }
    }
    std::printf("%ld configurations written to %s, %d round-trip failures\n", count, dir.string().c_str(), failures);
    return failures == 0 ? 0 : 1;
}
