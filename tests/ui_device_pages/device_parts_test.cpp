/*
 * Checks the pure helpers behind the lighting, audio and device-info pages by feeding them inputs
 * and comparing the captions, colours, flags and strings they return. Most tests loop over a local
 * Case array and stream the case name or input into the failure message, so a failing row can be
 * identified. Controller state is either default-constructed, built with lit, or copied from
 * bluetooth_edge and then edited one field at a time. NaN and both infinities recur throughout to
 * pin that these helpers never yield NaN, and that infinities either saturate or collapse to zero.
 * No test shares state with another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ui/pages/device_parts.h"
#include "ui/widgets/slider_scale.h"
#include "ui_device_pages/sample_controller.h"

namespace tindrale::ui {
namespace {

// Quiet NaN and infinity are used so that non-finite inputs run through the same tables as
// ordinary values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a snapshot whose lightbar reports as lit with the given colour; every other field keeps
// its default.
engine::ControllerSnapshot lit(Rgb colour) {
    engine::ControllerSnapshot c;
    c.lightbar_lit = true;
    c.lightbar = colour;
    return c;
}

// Each row pairs lightbar settings with an optional controller. The expected result is the caption
// text, its colour and flag, plus the swatch colour.
TEST(LightingParts, PickerStatusFirstMatchingRowWins) {
    using M = config::LightbarMode;
    const engine::ControllerSnapshot red = lit({255, 0, 0});
    const engine::ControllerSnapshot unlit{};
    struct Case {
        const char* name;
        LightbarSettings s;
        const engine::ControllerSnapshot* c;
        PickerStatus want;
    };
    // Read together, the rows show the precedence. Without an override, a lit controller's colour
    // is shown and anything else falls back to the default caption. With an override, Rainbow and
    // Battery modes show a mode caption, while other modes show the custom colour as hex even when
    // the controller is lit. Black becomes "LED off".
    const Case cases[] = {
        {"no override, no controller", {false, M::Static, {0, 96, 255}}, nullptr, {{"Native or game default", 0xA8B0BC, false}, 0x3B82F6}},
        {"no override, lightbar not lit", {false, M::Static, {0, 96, 255}}, &unlit, {{"Native or game default", 0xA8B0BC, false}, 0x3B82F6}},
        {"no override, controller lit", {false, M::Static, {0, 96, 255}}, &red, {{"#FF0000", 0xF0F2F5, true}, 0xFF0000}},
        {"rainbow shows the controller", {true, M::Rainbow, {0, 96, 255}}, &red, {{"Rainbow mode active", 0xA8B0BC, false}, 0xFF0000}},
        {"battery without controller", {true, M::BatteryIndicator, {0, 0, 0}}, nullptr, {{"Battery mode active", 0xA8B0BC, false}, 0x222428}},
        {"custom colour beats the controller", {true, M::Breathing, {0, 102, 255}}, &red, {{"#0066FF", 0xF0F2F5, true}, 0x0066FF}},
        {"custom black", {true, M::Static, {0, 0, 0}}, &red, {{"LED off", 0xA8B0BC, false}, 0x222428}},
    };
    for (const auto& k : cases) EXPECT_EQ(picker_status(k.s, k.c), k.want) << k.name;
    // A lit controller that is black is also reported as "LED off", even without an override.
    const engine::ControllerSnapshot black = lit({0, 0, 0});
    EXPECT_EQ(picker_status({false, M::Static, {1, 2, 3}}, &black), (PickerStatus{{"LED off", 0xA8B0BC, false}, 0x222428}));
}

// hue_readout rounds half away from zero, so 0.5 gives 1. percent_text multiplies by 100 first, so
// 0.005 gives 0.5 and then 1%. Negative values and NaN print 0. +inf saturates to the largest
// 32-bit unsigned value.
TEST(LightingParts, NumberTextsIncludingNonFiniteValues) {
    struct Case {
        float v;
        const char* hue;
        const char* percent;
    };
    const Case cases[] = {
        {0.0f, "Hue 0°", "0%"},
        {0.5f, "Hue 1°", "50%"},
        {0.004f, "Hue 0°", "0%"},
        {0.005f, "Hue 0°", "1%"},  // 0.5 % rounds away from zero
        {1.5f, "Hue 2°", "150%"},
        {-0.2f, "Hue 0°", "0%"},  // negative shows 0
        {359.99f, "Hue 360°", "35999%"},
        {216.4f, "Hue 216°", "21640%"},
        {kNaN, "Hue 0°", "0%"},
        {kInf, "Hue 0°", "4294967295%"},
        {-kInf, "Hue 0°", "0%"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(hue_readout(k.v), k.hue) << k.v;
        EXPECT_EQ(percent_text(k.v), k.percent) << k.v;
    }
}

// The microphone gain's share of its 0..2 track.
float mic_gain_fraction(float gain) { return widgets::slider_scale(widgets::SliderKind::MicGain).to_fraction(gain); }

TEST(LightingParts, PositionsAndFractionsNeverNaN) {
    const float in[] = {kNaN, kInf, -kInf, -1.0f, 0.25f, 2.5f};
    for (float v : in) {
        EXPECT_FALSE(std::isnan(unit_position(v))) << v;
        EXPECT_FALSE(std::isnan(mic_gain_fraction(v))) << v;
        EXPECT_GE(unit_position(v), 0.0f);
        EXPECT_LE(unit_position(v), 1.0f);
    }
    EXPECT_EQ(unit_position(0.25f), 0.25f);
    EXPECT_EQ(mic_gain_fraction(1.0f), 0.5f);
    EXPECT_EQ(mic_gain_fraction(2.0f), 1.0f);
    EXPECT_EQ(mic_gain_fraction(2.5f), 1.0f);
    EXPECT_EQ(mic_gain_fraction(kInf), 1.0f);
    EXPECT_EQ(mic_gain_fraction(kNaN), 0.0f);
}

// The rows bound the chip tolerance: 1.04 still selects 1.0x, but 1.06 does not. 0.75 sits between
// chips and selects none, and every non-finite value selects none.
TEST(LightingParts, SpeedChipSelectionIsStrictlyWithinTolerance) {
    struct Case {
        float stored;
        const char* selected;  // label of the selected chip, or ""
    };
    const Case cases[] = {{1.0f, "1.0x"}, {1.04f, "1.0x"}, {1.06f, ""}, {0.75f, ""}, {0.5f, "0.5x"},
                          {2.0f, "2.0x"}, {kNaN, ""},      {kInf, ""},  {-kInf, ""}};
    for (const auto& k : cases) {
        std::string got;
        // Labels are concatenated, so if two chips ever matched at once the result would differ
        // from the single expected label and the row would fail.
        for (const auto& c : kSpeedChips) {
            if (speed_selected(k.stored, c.speed)) got += std::string(c.label);
        }
        EXPECT_EQ(got, k.selected) << k.stored;
    }
    // Of the modes checked, only Breathing and Rainbow show the speed row.
    EXPECT_TRUE(shows_speed_row(config::LightbarMode::Breathing));
    EXPECT_TRUE(shows_speed_row(config::LightbarMode::Rainbow));
    EXPECT_FALSE(shows_speed_row(config::LightbarMode::Static));
    EXPECT_FALSE(shows_speed_row(config::LightbarMode::BatteryIndicator));
    EXPECT_FALSE(shows_speed_row(config::LightbarMode::TriggerReactive));
}

TEST(LightingParts, PatternCaptionsAndColours) {
    EXPECT_EQ(pattern_caption("Off"), "All off");
    EXPECT_EQ(pattern_caption("P1"), "Player 1");
    EXPECT_EQ(pattern_caption("P4"), "Player 4");
    EXPECT_EQ(pattern_caption("PP3"), "Player 3");  // every leading P goes
    // rgb_caption writes upper-case, two-digit hex per channel after a '#'.
    EXPECT_EQ(rgb_caption({0, 102, 255}), "#0066FF");
    EXPECT_EQ(rgb_caption({210, 224, 240}), "#D2E0F0");
    // Only pure black is swapped for the fixed dark fill; a single blue step is returned
    // unchanged.
    EXPECT_EQ(dot_fill({0, 0, 0}), 0x222428u);
    EXPECT_EQ(dot_fill({0, 0, 1}), 0x000001u);
    EXPECT_EQ(rgb_hex({0x12, 0x34, 0x56}), 0x123456u);
    // The packed value holds red in its lowest byte, so 0x563412 unpacks to red 0x12, green 0x34,
    // blue 0x56. This is the reverse of rgb_hex.
    EXPECT_EQ(rgb_from_low_red(0x563412u), (Rgb{0x12, 0x34, 0x56}));
}

TEST(AudioParts, CloakDecisionTable) {
    // mic, emulation on, hidhide, engine, cloaked → hint, button, mic switch cloaks
    struct Case {
        CloakFacts f;
        bool hint, button, cloaks;
    };
    // The rows imply these rules. The button needs emulation on and HidHide. The mic switch cloaks
    // only when the button shows, an engine exists and the device is not yet cloaked; the mic flag
    // itself does not matter. The hint needs the mic, and is suppressed only when both the engine
    // is present and the device is cloaked.
    const Case cases[] = {
        {{false, true, true, true, false}, false, true, true},
        {{true, true, true, true, false}, true, true, true},
        {{true, true, true, true, true}, false, true, false},   // already cloaked: no hint, no call
        {{true, true, true, false, false}, true, true, false},  // no engine: hint, but nothing to ask
        {{true, true, true, false, true}, true, true, false},   // a stale flag without engine still hints
        {{true, false, true, true, false}, true, false, false}, // emulation None: text only
        {{true, true, false, true, false}, true, false, false}, // no HidHide: text only
        {{true, false, false, false, false}, true, false, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(shows_cloak_hint(k.f), k.hint);
        EXPECT_EQ(shows_cloak_button(k.f), k.button);
        EXPECT_EQ(mic_switch_cloaks(k.f), k.cloaks);
    }
}

// Mute outranks the headset microphone. A null snapshot and an unmuted one without a headset
// microphone share the idle text.
TEST(AudioParts, MicStatusPrecedence) {
    struct Case {
        bool present, muted, connected;
        const char* text;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {true, true, true, "Muted on controller — press the mute button to unmute.", 0xE5A83B},
        {true, true, false, "Muted on controller — press the mute button to unmute.", 0xE5A83B},
        {true, false, true, "3.5 mm headset microphone detected.", 0x828B99},
        {true, false, false, "Opens automatically when an app records from the DualSense microphone.", 0x828B99},
        {false, false, false, "Opens automatically when an app records from the DualSense microphone.", 0x828B99},
    };
    for (const auto& k : cases) {
        engine::ControllerSnapshot c;
        c.mic_muted = k.muted;
        c.headset_mic = k.connected;
        const StatusText got = mic_status(k.present ? &c : nullptr);
        EXPECT_EQ(got.text, k.text);
        EXPECT_EQ(got.colour, k.colour);
    }
}

// Copies at most 20 bytes and zero-fills the rest. This mirrors the fixed-size build_info field,
// so strings built with embedded NULs survive.
std::array<std::uint8_t, 20> build_bytes(std::string_view s) {
    std::array<std::uint8_t, 20> out{};
    for (std::size_t i = 0; i < s.size() && i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(s[i]);
    return out;
}

TEST(DeviceInfoParts, FirmwareBuildText) {
    struct Case {
        std::string bytes;
        const char* want;
    };
    // Leading and trailing NULs and spaces are trimmed. An invalid byte, or a lead byte cut off at
    // the end, becomes U+FFFD (EF BF BD) rather than being dropped.
    const Case cases[] = {
        {"Jun 12 2024 10:20:30", "Jun 12 2024 10:20:30"},
        {std::string("Jun 12 2024", 11) + std::string(9, '\0'), "Jun 12 2024"},
        {std::string(20, '\0'), ""},
        {std::string(20, ' '), ""},
        {std::string("\0\0 ab \0", 7), "ab"},
        {"ab\xff" "cd", "ab\xEF\xBF\xBD" "cd"},
        {"\xC3", "\xEF\xBF\xBD"},
    };
    for (const auto& k : cases) EXPECT_EQ(firmware_build_text(build_bytes(k.bytes)), k.want) << k.bytes;
}

using test::bluetooth_edge;

// Extracts only the value column, in row order, so whole pages can be compared as one vector.
std::vector<std::string> values(const DeviceInfoFields& f) {
    std::vector<std::string> out;
    for (const auto& x : f) out.push_back(x.value);
    return out;
}

// Disconnected rows use a dash or "Unavailable" depending on the row. The connection and idle
// times still print 00:00:00.
TEST(DeviceInfoParts, ValuesWithAndWithoutController) {
    using V = std::vector<std::string>;
    EXPECT_EQ(values(device_info_fields(false, bluetooth_edge())),
              (V{"Disconnected", "—", "Unavailable", "—", "Unavailable", "Unavailable", "Unavailable", "—", "—",
                 "00:00:00", "00:00:00", "—"}));
    EXPECT_EQ(values(device_info_fields(true, bluetooth_edge())),
              (V{"DualSense Edge", "0x054C:0x0DF2", "A0:AB:51:01:02:0F", "Bluetooth", "0x01100A02",
                 "Jun 12 2024 10:20:30", "0x00000614", "55% (Charging)", "250 Hz", "01:02:05", "00:00:59",
                 "Jack In · Mic Muted"}));
    // Connected, but the selection is past the end: the blank record.
    EXPECT_EQ(values(device_info_fields(true, engine::ControllerSnapshot{})),
              (V{"DualSense", "—", "Unavailable", "USB", "Unavailable", "Unavailable", "Unavailable", "0% (Unknown)",
                 "0 Hz", "00:00:00", "00:00:00", "No Jack · Internal Mic"}));
    // The per-row mono flags and labels are pinned by index, so reordering the rows breaks this
    // loop as well as the value checks.
    const DeviceInfoFields f = device_info_fields(true, bluetooth_edge());
    const bool mono[] = {false, true, true, false, true, true, true, true, true, true, true, false};
    const char* labels[] = {"Controller Model", "VID : PID",    "MAC Address",  "Transport",       "Firmware Version",
                            "Firmware Build",   "Hardware Version", "Battery", "Polling Rate", "Connection Time",
                            "Idle Time",        "Audio / Mic"};
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(f[i].mono, mono[i]) << i;
        EXPECT_EQ(f[i].label, labels[i]) << i;
    }
}

TEST(DeviceInfoParts, SingleValueRules) {
    struct Case {
        const char* name;
        void (*edit)(engine::ControllerSnapshot&);
        std::size_t row;
        const char* want;
    };
    // Row indices follow the twelve-row order checked above. 360000 s gives 100 h, so hours are
    // not capped at two digits. 0xFFFFFFFF s is 1193046 h with 1695 s left over, which gives
    // 28:15. Polling rates round to the nearest hertz. An all-zero MAC, a zero product id, or a
    // build made only of spaces each becomes a placeholder.
    const Case cases[] = {
        {"360000 s", [](engine::ControllerSnapshot& c) { c.connected_secs = 360000; }, 9, "100:00:00"},
        {"max seconds", [](engine::ControllerSnapshot& c) { c.idle_secs = 0xFFFFFFFF; }, 10, "1193046:28:15"},
        {"rate 0", [](engine::ControllerSnapshot& c) { c.polling_rate = 0; }, 8, "0 Hz"},
        {"rate 249.5", [](engine::ControllerSnapshot& c) { c.polling_rate = 249.5f; }, 8, "250 Hz"},
        {"rate NaN", [](engine::ControllerSnapshot& c) { c.polling_rate = kNaN; }, 8, "0 Hz"},
        {"rate -inf", [](engine::ControllerSnapshot& c) { c.polling_rate = -kInf; }, 8, "0 Hz"},
        {"rate +inf", [](engine::ControllerSnapshot& c) { c.polling_rate = kInf; }, 8, "4294967295 Hz"},
        {"error state", [](engine::ControllerSnapshot& c) { c.battery_state = protocol::BatteryState::Error; }, 7, "55% (Temp/Volt Err)"},
        {"full", [](engine::ControllerSnapshot& c) { c.battery_state = protocol::BatteryState::Full; }, 7, "55% (Full)"},
        {"discharging", [](engine::ControllerSnapshot& c) { c.battery_state = protocol::BatteryState::Discharging; }, 7, "55% (Discharging)"},
        {"zero mac", [](engine::ControllerSnapshot& c) { c.mac = {}; }, 2, "Unavailable"},
        {"zero pid", [](engine::ControllerSnapshot& c) { c.product_id = 0; }, 1, "—"},
        {"small pid", [](engine::ControllerSnapshot& c) { c.product_id = 0xCE6; }, 1, "0x054C:0x0CE6"},
        {"usb dualsense", [](engine::ControllerSnapshot& c) { c.is_edge = false; c.transport = protocol::Transport::Usb; }, 3, "USB"},
        {"mic ready", [](engine::ControllerSnapshot& c) { c.mic_muted = false; c.headset_mic = true; }, 11, "Jack In · Mic Ready"},
        {"nothing set", [](engine::ControllerSnapshot& c) { c.mic_muted = false; c.headphones = false; }, 11, "No Jack · Internal Mic"},
        {"spaces only", [](engine::ControllerSnapshot& c) { c.build_info = build_bytes(std::string(20, ' ')); }, 5, "Unavailable"},
    };
    // Every row starts from the full sample and changes one field, so the expected strings differ
    // from the sample only in the edited row.
    for (const auto& k : cases) {
        engine::ControllerSnapshot c = bluetooth_edge();
        k.edit(c);
        EXPECT_EQ(device_info_fields(true, c)[k.row].value, k.want) << k.name;
    }
}

// The clipboard text uses its own shorter labels and joins the rows with "\n", with no trailing
// newline. The middle dot and the em dash appear as their UTF-8 bytes.
TEST(DeviceInfoParts, ClipboardTextByteForByte) {
    EXPECT_EQ(device_info_text(device_info_fields(true, bluetooth_edge())),
              "Model: DualSense Edge\nVID:PID: 0x054C:0x0DF2\nMAC: A0:AB:51:01:02:0F\nTransport: Bluetooth\n"
              "Firmware: 0x01100A02\nBuild Date: Jun 12 2024 10:20:30\nHardware: 0x00000614\nBattery: 55% (Charging)\n"
              "Polling: 250 Hz\nConnected: 01:02:05\nIdle: 00:00:59\nAudio: Jack In \xC2\xB7 Mic Muted");
    // hardware_version, polling_rate and the two time fields are left as in the sample. The audio
    // row then shows that "No Jack" follows headphones while "Mic Ready" follows the headset
    // microphone.
    engine::ControllerSnapshot usb = bluetooth_edge();
    usb.is_edge = false;
    usb.product_id = 0x0CE6;
    usb.transport = protocol::Transport::Usb;
    usb.mac = {};
    usb.firmware_version = 0;
    usb.build_info = {};
    usb.battery_state = protocol::BatteryState::Full;
    usb.battery_percent = 100;
    usb.headphones = false;
    usb.mic_muted = false;
    usb.headset_mic = true;
    EXPECT_EQ(device_info_text(device_info_fields(true, usb)),
              "Model: DualSense\nVID:PID: 0x054C:0x0CE6\nMAC: Unavailable\nTransport: USB\nFirmware: Unavailable\n"
              "Build Date: Unavailable\nHardware: 0x00000614\nBattery: 100% (Full)\nPolling: 250 Hz\n"
              "Connected: 01:02:05\nIdle: 00:00:59\nAudio: No Jack \xC2\xB7 Mic Ready");
    // With no controller, the build date reads "Unavailable" here even though firmware_build_text
    // returns an empty string for zero bytes.
    EXPECT_EQ(device_info_text(device_info_fields(false, engine::ControllerSnapshot{})),
              "Model: Disconnected\nVID:PID: \xE2\x80\x94\nMAC: Unavailable\nTransport: \xE2\x80\x94\nFirmware: Unavailable\n"
              "Build Date: Unavailable\nHardware: Unavailable\nBattery: \xE2\x80\x94\nPolling: \xE2\x80\x94\n"
              "Connected: 00:00:00\nIdle: 00:00:00\nAudio: \xE2\x80\x94");
}

// An address is returned only for a non-null Bluetooth snapshot whose MAC is not all zero.
TEST(DeviceInfoParts, DisconnectAddressOnlyForBluetoothWithAddress) {
    engine::ControllerSnapshot c = bluetooth_edge();
    // The six display-order bytes, the first lowest: the session's own packing.
    EXPECT_EQ(disconnect_address(&c), std::optional<std::uint64_t>(0x0F'02'01'51'AB'A0ull));
    EXPECT_EQ(disconnect_address(nullptr), std::nullopt);
    c.transport = protocol::Transport::Usb;
    EXPECT_EQ(disconnect_address(&c), std::nullopt);
    c.transport = protocol::Transport::Bluetooth;
    c.mac = {};
    EXPECT_EQ(disconnect_address(&c), std::nullopt);
}

}  // namespace
}  // namespace tindrale::ui
