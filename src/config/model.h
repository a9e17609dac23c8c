#pragma once
// The user's configuration as plain values: application settings, named profiles and the
// per-profile controller settings, with their built-in defaults. Every holder (window, engine,
// sessions) works on its own copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tindrale::config {

// ---------------------------------------------------------------------------------------------
// Enumerations. Each is numbered by the order of its variants from 0 and spelt in the settings
// file by its variant name.

enum class EmulationMode : std::uint8_t { None, Xbox360, DualShock4, DualSense };
enum class LightbarMode : std::uint8_t { Static, Breathing, Rainbow, BatteryIndicator, TriggerReactive };
enum class PlayerLedBrightness : std::uint8_t { High, Medium, Low };
enum class MicMuteLedMode : std::uint8_t { Native, Off, Solid, Pulse };
enum class TriggerPreset : std::uint8_t { Off, Soft, Rigid, Weapon, Bow, Slope, Pulse, Machine, Galloping, Custom };
enum class CustomTriggerMode : std::uint8_t { Feedback, Weapon, Bow, Slope, Vibration, Machine, Galloping };
enum class DeadzoneShape : std::uint8_t { Radial, Axial, Passthrough };
enum class ResponseCurve : std::uint8_t { Linear, Quadratic, Cubic, Aggressive };
// A controller button or none. Value n (1..18) is also field n-1 of ButtonMap and ActionMap.
enum class PadButton : std::uint8_t {
    None, Cross, Circle, Square, Triangle, L1, R1, L2, R2, L3, R3,
    Options, Create, Touchpad, MicMute, DpadUp, DpadDown, DpadLeft, DpadRight,
};
enum class MediaKey : std::uint8_t { VolumeUp, VolumeDown, VolumeMute, PlayPause, NextTrack, PrevTrack };
enum class GyroActivation : std::uint8_t { Off, HoldL2, HoldL1, HoldR2, HoldR1, TouchpadTouch, AlwaysOn };
enum class GyroOutput : std::uint8_t { Mouse, RightStick };
// The settings file also accepts "Both", read as Speaker; it is never written.
enum class BtAudioRoute : std::uint8_t { Auto, Speaker, Headphones };
enum class BtMicRoute : std::uint8_t { Auto, Internal, Headset };

inline constexpr std::array<std::string_view, 4> kEmulationModeNames{"None", "Xbox360", "DualShock4", "DualSense"};
inline constexpr std::array<std::string_view, 5> kLightbarModeNames{"Static", "Breathing", "Rainbow", "BatteryIndicator",
                                                                    "TriggerReactive"};
inline constexpr std::array<std::string_view, 3> kPlayerLedBrightnessNames{"High", "Medium", "Low"};
inline constexpr std::array<std::string_view, 4> kMicMuteLedModeNames{"Native", "Off", "Solid", "Pulse"};
inline constexpr std::array<std::string_view, 10> kTriggerPresetNames{"Off",   "Soft",  "Rigid",   "Weapon",    "Bow",
                                                                      "Slope", "Pulse", "Machine", "Galloping", "Custom"};
inline constexpr std::array<std::string_view, 7> kCustomTriggerModeNames{"Feedback",  "Weapon",  "Bow",      "Slope",
                                                                         "Vibration", "Machine", "Galloping"};
inline constexpr std::array<std::string_view, 3> kDeadzoneShapeNames{"Radial", "Axial", "Passthrough"};
inline constexpr std::array<std::string_view, 4> kResponseCurveNames{"Linear", "Quadratic", "Cubic", "Aggressive"};
inline constexpr std::array<std::string_view, 19> kPadButtonNames{
    "None", "Cross",   "Circle", "Square",   "Triangle", "L1",     "R1",       "L2",       "R2",       "L3",
    "R3",   "Options", "Create", "Touchpad", "MicMute",  "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
inline constexpr std::array<std::string_view, 6> kMediaKeyNames{"VolumeUp",  "VolumeDown", "VolumeMute",
                                                                "PlayPause", "NextTrack",  "PrevTrack"};
inline constexpr std::array<std::string_view, 7> kGyroActivationNames{"Off",    "HoldL2",        "HoldL1",  "HoldR2",
                                                                      "HoldR1", "TouchpadTouch", "AlwaysOn"};
inline constexpr std::array<std::string_view, 2> kGyroOutputNames{"Mouse", "RightStick"};
inline constexpr std::array<std::string_view, 3> kBtAudioRouteNames{"Auto", "Speaker", "Headphones"};
inline constexpr std::array<std::string_view, 3> kBtMicRouteNames{"Auto", "Internal", "Headset"};

// The variant's name as written in the settings file and shown in log fields ("Xbox360").
// A value outside the enumeration gives "".
std::string_view variant_name(EmulationMode v);
std::string_view variant_name(LightbarMode v);
std::string_view variant_name(PlayerLedBrightness v);
std::string_view variant_name(MicMuteLedMode v);
std::string_view variant_name(TriggerPreset v);
std::string_view variant_name(CustomTriggerMode v);
std::string_view variant_name(DeadzoneShape v);
std::string_view variant_name(ResponseCurve v);
std::string_view variant_name(PadButton v);
std::string_view variant_name(MediaKey v);
std::string_view variant_name(GyroActivation v);
std::string_view variant_name(GyroOutput v);
std::string_view variant_name(BtAudioRoute v);
std::string_view variant_name(BtMicRoute v);

// The 18 remappable buttons in field order, as settings keys.
inline constexpr std::size_t kButtonCount = 18;
inline constexpr std::array<std::string_view, kButtonCount> kButtonKeys{
    "cross", "circle", "square",   "triangle", "l1",      "r1",        "l2",       "r2",        "l3",
    "r3",    "options", "create",  "touchpad", "mic_mute", "dpad_up", "dpad_down", "dpad_left", "dpad_right"};

// Modifier bits of a key binding or macro step.
inline constexpr std::uint8_t kModCtrl = 0x01;
inline constexpr std::uint8_t kModShift = 0x02;
inline constexpr std::uint8_t kModAlt = 0x04;
inline constexpr std::uint8_t kModWin = 0x08;

// ---------------------------------------------------------------------------------------------
// Records.

struct StickTuning {
    float deadzone = 0.05f;  // inner deadzone, fraction of full deflection
    float anti_deadzone = 0.0f;
    float outer_deadzone = 0.0f;
    DeadzoneShape shape = DeadzoneShape::Radial;
    bool invert_x = false;
    bool invert_y = false;
    ResponseCurve curve = ResponseCurve::Linear;

    bool operator==(const StickTuning&) const = default;
};

struct TriggerTuning {
    std::uint8_t deadzone = 0;        // raw value at or below which the trigger reads 0
    std::uint8_t hair_trigger = 255;  // raw value from which the trigger reads fully pressed

    bool operator==(const TriggerTuning&) const = default;
};

// Parameters of a trigger's `Custom` preset.
struct CustomTriggerConfig {
    CustomTriggerMode mode = CustomTriggerMode::Feedback;
    std::uint8_t start_position = 1;      // trigger zone 0..8
    std::uint8_t end_position = 6;        // trigger zone 1..9
    std::uint8_t strength = 5;            // 1..8
    std::uint8_t secondary_strength = 7;  // 1..8
    std::uint8_t frequency = 30;          // Hz, 1..100

    bool operator==(const CustomTriggerConfig&) const = default;
};

// What each physical button reports as; the default is the identity.
struct ButtonMap {
    PadButton cross = PadButton::Cross;
    PadButton circle = PadButton::Circle;
    PadButton square = PadButton::Square;
    PadButton triangle = PadButton::Triangle;
    PadButton l1 = PadButton::L1;
    PadButton r1 = PadButton::R1;
    PadButton l2 = PadButton::L2;
    PadButton r2 = PadButton::R2;
    PadButton l3 = PadButton::L3;
    PadButton r3 = PadButton::R3;
    PadButton options = PadButton::Options;
    PadButton create = PadButton::Create;
    PadButton touchpad = PadButton::Touchpad;
    PadButton mic_mute = PadButton::MicMute;
    PadButton dpad_up = PadButton::DpadUp;
    PadButton dpad_down = PadButton::DpadDown;
    PadButton dpad_left = PadButton::DpadLeft;
    PadButton dpad_right = PadButton::DpadRight;

    // Field by index in key order (0 = cross .. 17 = dpad_right); index < kButtonCount.
    PadButton& operator[](std::size_t index);
    PadButton operator[](std::size_t index) const;

    bool operator==(const ButtonMap&) const = default;
};

struct MacroStep {
    std::uint16_t vk = 0;  // virtual-key code; 0 = no key
    std::uint8_t modifiers = 0;
    std::uint16_t delay_ms = 0;  // before the next step

    bool operator==(const MacroStep&) const = default;
};

inline constexpr std::size_t kMacroSlots = 8;

// What a physical button does besides reaching the game: nothing, a key, a media key or a macro.
struct ButtonAction {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Key {
        std::uint16_t vk = 0;
        std::uint8_t modifiers = 0;
        bool hold = false;  // hold while the button is held instead of tapping
        bool operator==(const Key&) const = default;
    };
    struct Media {
        MediaKey key = MediaKey::VolumeUp;
        bool operator==(const Media&) const = default;
    };
    struct Macro {
        std::array<MacroStep, kMacroSlots> steps{};
        std::uint8_t len = 0;  // slots in use from the first; above 8 acts as 8
        bool operator==(const Macro&) const = default;
    };
    enum class Kind : std::uint8_t { None, Key, Media, Macro };

    std::variant<None, Key, Media, Macro> value;

    ButtonAction() = default;
    ButtonAction(None v) : value(v) {}
    ButtonAction(Key v) : value(v) {}
    ButtonAction(Media v) : value(v) {}
    ButtonAction(Macro v) : value(v) {}

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool is_none() const { return value.index() == 0; }
    const Key* as_key() const { return std::get_if<Key>(&value); }
    const Media* as_media() const { return std::get_if<Media>(&value); }
    const Macro* as_macro() const { return std::get_if<Macro>(&value); }
    Key* as_key() { return std::get_if<Key>(&value); }
    Media* as_media() { return std::get_if<Media>(&value); }
    Macro* as_macro() { return std::get_if<Macro>(&value); }

    bool operator==(const ButtonAction&) const = default;
};

inline constexpr std::array<std::string_view, 4> kButtonActionNames{"None", "Key", "Media", "Macro"};

// The action bound to each physical button, same field order as ButtonMap; default all None.
struct ActionMap {
    ButtonAction cross;
    ButtonAction circle;
    ButtonAction square;
    ButtonAction triangle;
    ButtonAction l1;
    ButtonAction r1;
    ButtonAction l2;
    ButtonAction r2;
    ButtonAction l3;
    ButtonAction r3;
    ButtonAction options;
    ButtonAction create;
    ButtonAction touchpad;
    ButtonAction mic_mute;
    ButtonAction dpad_up;
    ButtonAction dpad_down;
    ButtonAction dpad_left;
    ButtonAction dpad_right;

    ButtonAction& operator[](std::size_t index);
    const ButtonAction& operator[](std::size_t index) const;

    bool operator==(const ActionMap&) const = default;
};

struct TurboConfig {
    bool enabled = false;
    PadButton target = PadButton::Cross;
    std::uint8_t rate_hz = 12;  // pulses per second

    bool operator==(const TurboConfig&) const = default;
};

// A `turbo` table read from a file fills its absent keys from this, not from TurboConfig{}.
inline constexpr std::uint8_t kTurboRateWhenAbsent = 10;

// The 57 per-profile settings; default member values are the built-in defaults.
struct ControllerProfile {
    EmulationMode emulation = EmulationMode::Xbox360;
    bool override_lightbar = false;
    std::array<std::uint8_t, 3> lightbar_rgb{0, 96, 255};
    LightbarMode lightbar_mode = LightbarMode::Static;
    float lightbar_brightness = 1.0f;
    float lightbar_speed = 1.0f;
    std::uint8_t player_leds = 4;  // bits 0..4
    PlayerLedBrightness player_led_brightness = PlayerLedBrightness::High;
    MicMuteLedMode mic_mute_led = MicMuteLedMode::Native;
    bool low_battery_alert = true;
    std::uint8_t low_battery_threshold = 20;  // percent
    std::uint16_t idle_dim_secs = 0;          // 0 = never
    bool enable_rumble = true;
    float rumble_strength = 1.0f;
    bool override_triggers = false;
    TriggerPreset left_trigger_preset = TriggerPreset::Off;
    TriggerPreset right_trigger_preset = TriggerPreset::Off;
    CustomTriggerConfig left_custom_trigger{};
    CustomTriggerConfig right_custom_trigger{};
    bool link_triggers = true;
    StickTuning left_stick{};
    StickTuning right_stick{};
    bool swap_sticks = false;
    TriggerTuning triggers{};  // L2, and R2 while link_triggers is set
    TriggerTuning right_trigger_tuning{};
    ButtonMap button_map{};
    ActionMap action_map{};
    bool mic_button_controls_windows_mic = false;
    bool touchpad_mouse = false;
    float touchpad_sensitivity = 1.0f;
    bool touchpad_scroll = true;
    bool touchpad_tap_to_click = false;
    bool touchpad_split_click = true;
    GyroActivation gyro_mode = GyroActivation::Off;
    GyroOutput gyro_output = GyroOutput::Mouse;
    float gyro_sensitivity = 1.0f;
    float gyro_deadzone = 1.0f;  // degrees per second
    bool gyro_use_yaw = true;
    bool gyro_use_roll = false;
    bool gyro_invert_x = false;
    bool gyro_invert_y = false;
    bool flick_stick_enabled = false;
    float flick_stick_pixels_per_turn = 8000.0f;
    float flick_stick_threshold = 0.8f;
    std::uint16_t flick_stick_flick_ms = 80;
    TurboConfig turbo{};
    bool bt_speaker_enabled = false;
    float bt_speaker_volume = 0.8f;
    BtAudioRoute bt_audio_route = BtAudioRoute::Auto;
    bool bt_haptics_enabled = false;
    float bt_haptics_gain = 0.75f;
    bool virtual_audio_device = false;
    bool virtual_speaker_device = false;
    bool virtual_mic_device = false;
    bool bt_mic_enabled = true;
    float bt_mic_gain = 1.0f;  // 0..2
    BtMicRoute bt_mic_route = BtMicRoute::Auto;

    // The built-in settings (the same as a value-initialised ControllerProfile).
    static ControllerProfile defaults() { return ControllerProfile{}; }

    bool operator==(const ControllerProfile&) const = default;
};

inline constexpr std::size_t kControllerProfileKeyCount = 57;

struct NamedProfile {
    std::string name;
    std::optional<std::string> linked_exe;  // executable file name; may be present and empty
    ControllerProfile settings{};

    bool operator==(const NamedProfile&) const = default;
};

inline constexpr std::string_view kDefaultProfileName = "Default";

// Failure of AppConfig::save, carrying its display text.
struct SaveError {
    // TooLarge: the text would be larger than the loader accepts, so nothing was written.
    enum class Kind : std::uint8_t { Failed, TooLarge };
    std::string text;
    Kind kind = Kind::Failed;
    const std::string& to_string() const { return text; }
    bool too_large() const { return kind == Kind::TooLarge; }
    bool operator==(const SaveError&) const = default;
};

struct AppConfig {
    std::string active_profile{kDefaultProfileName};
    bool cloak_physical = false;
    bool auto_switch_profiles = true;
    bool work_in_background = true;
    bool start_minimized = false;
    bool auto_check_updates = true;
    bool notifications_enabled = true;
    bool notify_connect_disconnect = true;
    bool notify_low_battery = true;
    std::uint16_t bt_idle_disconnect_mins = 0;  // 0 = never
    bool dsu_enabled = false;
    std::uint16_t dsu_port = 26760;
    bool dsx_udp_enabled = false;
    std::uint16_t dsx_udp_port = 6969;
    std::vector<NamedProfile> profiles{NamedProfile{std::string(kDefaultProfileName), std::nullopt, {}}};

    // The built-in configuration: one profile "Default" with the default settings.
    static AppConfig defaults() { return AppConfig{}; }

    // An independent deep copy.
    AppConfig clone() const { return *this; }

    // The settings of the active profile, inside this configuration: the first profile whose
    // name equals active_profile byte for byte, else the first profile. An empty list first
    // gets a "Default" profile and active_profile becomes "Default".
    ControllerProfile& active_profile_mut();

    // The same choice without changing anything; nullptr when there is no profile.
    const NamedProfile* active_named_profile() const;

    // Reads the settings file; never fails (any failure gives the defaults). Defined in store.cpp.
    static AppConfig load();
    // Writes the whole settings file. Defined in store.cpp.
    Result<void, SaveError> save() const;

    bool operator==(const AppConfig&) const = default;
};

}  // namespace tindrale::config
