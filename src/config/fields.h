/*
 * Each RecordFields specialisation pairs every file key with a pointer to the member that stores
 * it, so code holding a record can reach any setting by walking the table and applying the member
 * pointers. field() builds entries with both types deduced. for_each_field expands a table into
 * one call per entry in listed order. kFieldCount counts a table whether it is a std::tuple of
 * mixed Field types or a std::array of one type. Records whose members all share a type use arrays
 * so they can also be indexed at run time, and a final static_assert ties the profile table's
 * length to kControllerProfileKeyCount.
 */
#pragma once
// One descriptor table per settings record: every key in file order with the member that holds
// it. The codec of a value follows from the member's type (boolean, u8, u16, f32, string,
// enumeration by variant name, optional string, fixed array, list, button action, or a nested
// record with a table of its own). The settings reader, the settings writer and the test
// generator's dump all walk these tables, so each key is spelt here and nowhere else.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "config/model.h"

namespace tindrale::config {

// Given a record r, r.*member reaches the value; Member is the type that selects how that value is
// coded.
template <class Record, class Member>
struct Field {
    std::string_view key;
    Member Record::*member;
};

// Deduces Record and Member from the member pointer, so an entry names neither type and a
// std::tuple of mixed entries can deduce its element types from its initialisers.
template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
    return {key, member};
}

// Specialised for every record: kName (as in "struct StickTuning") and kFields (a tuple of Field,
// or an array when all members share a type).
template <class Record>
struct RecordFields;

// The primary RecordFields is declared but never defined, so for any type without a specialisation
// the requirement quietly fails and the concept is false, rather than a compile error.
template <class T>
concept SettingsRecord = requires { RecordFields<T>::kFields; };

// std::tuple_size handles both std::tuple and std::array; const is stripped because the static
// constexpr member has a const type. StickTuning gives 7, and ButtonMap gives kButtonCount.
template <SettingsRecord Record>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_const_t<decltype(RecordFields<Record>::kFields)>>;

// Calls `fn(field)` for each field of the record, in key order.
template <SettingsRecord Record, class Fn>
constexpr void for_each_field(Fn&& fn) {
    // std::apply spreads the tuple or array into a pack, and the comma fold calls fn on each
    // element left to right. With a tuple each element may have a different Field type, so fn must
    // accept all of them, typically as a generic lambda.
    std::apply([&](const auto&... f) { (fn(f), ...); }, RecordFields<Record>::kFields);
}

// Keys are visited in the order of these entries; the member order inside StickTuning itself plays
// no part.
template <>
struct RecordFields<StickTuning> {
    static constexpr std::string_view kName = "StickTuning";
    static constexpr auto kFields = std::tuple{
        field("deadzone", &StickTuning::deadzone),
        field("anti_deadzone", &StickTuning::anti_deadzone),
        field("outer_deadzone", &StickTuning::outer_deadzone),
        field("shape", &StickTuning::shape),
        field("invert_x", &StickTuning::invert_x),
        field("invert_y", &StickTuning::invert_y),
        field("curve", &StickTuning::curve),
    };
};

template <>
struct RecordFields<TriggerTuning> {
    static constexpr std::string_view kName = "TriggerTuning";
    static constexpr auto kFields = std::tuple{
        field("deadzone", &TriggerTuning::deadzone),
        field("hair_trigger", &TriggerTuning::hair_trigger),
    };
};

template <>
struct RecordFields<CustomTriggerConfig> {
    static constexpr std::string_view kName = "CustomTriggerConfig";
    static constexpr auto kFields = std::tuple{
        field("mode", &CustomTriggerConfig::mode),
        field("start_position", &CustomTriggerConfig::start_position),
        field("end_position", &CustomTriggerConfig::end_position),
        field("strength", &CustomTriggerConfig::strength),
        field("secondary_strength", &CustomTriggerConfig::secondary_strength),
        field("frequency", &CustomTriggerConfig::frequency),
    };
};

// The 18 buttons, keyed by kButtonKeys; index i is PadButton value i + 1.
template <>
struct RecordFields<ButtonMap> {
    static constexpr std::string_view kName = "ButtonMap";
    // A std::array rather than a tuple because every member is a PadButton, which lets
    // ButtonMap::operator[] pick a member by run-time index. For example, index 3 reaches
    // triangle, keyed by kButtonKeys[3]. The double braces initialise the array's inner C array.
    static constexpr std::array<Field<ButtonMap, PadButton>, kButtonCount> kFields{{
        {kButtonKeys[0], &ButtonMap::cross},       {kButtonKeys[1], &ButtonMap::circle},
        {kButtonKeys[2], &ButtonMap::square},      {kButtonKeys[3], &ButtonMap::triangle},
        {kButtonKeys[4], &ButtonMap::l1},          {kButtonKeys[5], &ButtonMap::r1},
        {kButtonKeys[6], &ButtonMap::l2},          {kButtonKeys[7], &ButtonMap::r2},
        {kButtonKeys[8], &ButtonMap::l3},          {kButtonKeys[9], &ButtonMap::r3},
        {kButtonKeys[10], &ButtonMap::options},    {kButtonKeys[11], &ButtonMap::create},
        {kButtonKeys[12], &ButtonMap::touchpad},   {kButtonKeys[13], &ButtonMap::mic_mute},
        {kButtonKeys[14], &ButtonMap::dpad_up},    {kButtonKeys[15], &ButtonMap::dpad_down},
        {kButtonKeys[16], &ButtonMap::dpad_left},  {kButtonKeys[17], &ButtonMap::dpad_right},
    }};
};

template <>
struct RecordFields<ActionMap> {
    static constexpr std::string_view kName = "ActionMap";
    // Same keys in the same index order as ButtonMap, so index i in both maps reaches the
    // same-named member.
    static constexpr std::array<Field<ActionMap, ButtonAction>, kButtonCount> kFields{{
        {kButtonKeys[0], &ActionMap::cross},       {kButtonKeys[1], &ActionMap::circle},
        {kButtonKeys[2], &ActionMap::square},      {kButtonKeys[3], &ActionMap::triangle},
        {kButtonKeys[4], &ActionMap::l1},          {kButtonKeys[5], &ActionMap::r1},
        {kButtonKeys[6], &ActionMap::l2},          {kButtonKeys[7], &ActionMap::r2},
        {kButtonKeys[8], &ActionMap::l3},          {kButtonKeys[9], &ActionMap::r3},
        {kButtonKeys[10], &ActionMap::options},    {kButtonKeys[11], &ActionMap::create},
        {kButtonKeys[12], &ActionMap::touchpad},   {kButtonKeys[13], &ActionMap::mic_mute},
        {kButtonKeys[14], &ActionMap::dpad_up},    {kButtonKeys[15], &ActionMap::dpad_down},
        {kButtonKeys[16], &ActionMap::dpad_left},  {kButtonKeys[17], &ActionMap::dpad_right},
    }};
};

template <>
struct RecordFields<TurboConfig> {
    static constexpr std::string_view kName = "TurboConfig";
    static constexpr auto kFields = std::tuple{
        field("enabled", &TurboConfig::enabled),
        field("target", &TurboConfig::target),
        field("rate_hz", &TurboConfig::rate_hz),
    };
};

template <>
struct RecordFields<MacroStep> {
    static constexpr std::string_view kName = "MacroStep";
    static constexpr auto kFields = std::tuple{
        field("vk", &MacroStep::vk),
        field("modifiers", &MacroStep::modifiers),
        field("delay_ms", &MacroStep::delay_ms),
    };
};

// The payloads of the Key and Macro actions.
template <>
struct RecordFields<ButtonAction::Key> {
    static constexpr std::string_view kName = "ButtonAction::Key";
    static constexpr auto kFields = std::tuple{
        field("vk", &ButtonAction::Key::vk),
        field("modifiers", &ButtonAction::Key::modifiers),
        field("hold", &ButtonAction::Key::hold),
    };
};

template <>
struct RecordFields<ButtonAction::Macro> {
    static constexpr std::string_view kName = "ButtonAction::Macro";
    static constexpr auto kFields = std::tuple{
        field("steps", &ButtonAction::Macro::steps),
        field("len", &ButtonAction::Macro::len),
    };
};

template <>
struct RecordFields<ControllerProfile> {
    using P = ControllerProfile;
    static constexpr std::string_view kName = "ControllerProfile";
    // The 57 entries here must stay in step with kControllerProfileKeyCount, which the check at
    // the end of the file compares against them.
    static constexpr auto kFields = std::tuple{
        field("emulation", &P::emulation),
        field("override_lightbar", &P::override_lightbar),
        field("lightbar_rgb", &P::lightbar_rgb),
        field("lightbar_mode", &P::lightbar_mode),
        field("lightbar_brightness", &P::lightbar_brightness),
        field("lightbar_speed", &P::lightbar_speed),
        field("player_leds", &P::player_leds),
        field("player_led_brightness", &P::player_led_brightness),
        field("mic_mute_led", &P::mic_mute_led),
        field("low_battery_alert", &P::low_battery_alert),
        field("low_battery_threshold", &P::low_battery_threshold),
        field("idle_dim_secs", &P::idle_dim_secs),
        field("enable_rumble", &P::enable_rumble),
        field("rumble_strength", &P::rumble_strength),
        field("override_triggers", &P::override_triggers),
        field("left_trigger_preset", &P::left_trigger_preset),
        field("right_trigger_preset", &P::right_trigger_preset),
        field("left_custom_trigger", &P::left_custom_trigger),
        field("right_custom_trigger", &P::right_custom_trigger),
        field("link_triggers", &P::link_triggers),
        field("left_stick", &P::left_stick),
        field("right_stick", &P::right_stick),
        field("swap_sticks", &P::swap_sticks),
        field("triggers", &P::triggers),
        field("right_trigger_tuning", &P::right_trigger_tuning),
        field("button_map", &P::button_map),
        field("action_map", &P::action_map),
        field("mic_button_controls_windows_mic", &P::mic_button_controls_windows_mic),
        field("touchpad_mouse", &P::touchpad_mouse),
        field("touchpad_sensitivity", &P::touchpad_sensitivity),
        field("touchpad_scroll", &P::touchpad_scroll),
        field("touchpad_tap_to_click", &P::touchpad_tap_to_click),
        field("touchpad_split_click", &P::touchpad_split_click),
        field("gyro_mode", &P::gyro_mode),
        field("gyro_output", &P::gyro_output),
        field("gyro_sensitivity", &P::gyro_sensitivity),
        field("gyro_deadzone", &P::gyro_deadzone),
        field("gyro_use_yaw", &P::gyro_use_yaw),
        field("gyro_use_roll", &P::gyro_use_roll),
        field("gyro_invert_x", &P::gyro_invert_x),
        field("gyro_invert_y", &P::gyro_invert_y),
        field("flick_stick_enabled", &P::flick_stick_enabled),
        field("flick_stick_pixels_per_turn", &P::flick_stick_pixels_per_turn),
        field("flick_stick_threshold", &P::flick_stick_threshold),
        field("flick_stick_flick_ms", &P::flick_stick_flick_ms),
        field("turbo", &P::turbo),
        field("bt_speaker_enabled", &P::bt_speaker_enabled),
        field("bt_speaker_volume", &P::bt_speaker_volume),
        field("bt_audio_route", &P::bt_audio_route),
        field("bt_haptics_enabled", &P::bt_haptics_enabled),
        field("bt_haptics_gain", &P::bt_haptics_gain),
        field("virtual_audio_device", &P::virtual_audio_device),
        field("virtual_speaker_device", &P::virtual_speaker_device),
        field("virtual_mic_device", &P::virtual_mic_device),
        field("bt_mic_enabled", &P::bt_mic_enabled),
        field("bt_mic_gain", &P::bt_mic_gain),
        field("bt_mic_route", &P::bt_mic_route),
    };
};

template <>
struct RecordFields<NamedProfile> {
    static constexpr std::string_view kName = "NamedProfile";
    // The entries follow the order in which model.cpp passes these members when it builds a
    // NamedProfile: a name, std::nullopt for linked_exe, and a ControllerProfile for settings.
    static constexpr auto kFields = std::tuple{
        field("name", &NamedProfile::name),
        field("linked_exe", &NamedProfile::linked_exe),
        field("settings", &NamedProfile::settings),
    };
};

template <>
struct RecordFields<AppConfig> {
    static constexpr std::string_view kName = "AppConfig";
    // active_profile holds a name that AppConfig::active_profile_mut compares with each entry of
    // profiles. The two keys are coded separately, so a file may name a profile that its list
    // lacks; the lookup then falls back to the first profile.
    static constexpr auto kFields = std::tuple{
        field("active_profile", &AppConfig::active_profile),
        field("cloak_physical", &AppConfig::cloak_physical),
        field("auto_switch_profiles", &AppConfig::auto_switch_profiles),
        field("work_in_background", &AppConfig::work_in_background),
        field("start_minimized", &AppConfig::start_minimized),
        field("auto_check_updates", &AppConfig::auto_check_updates),
        field("notifications_enabled", &AppConfig::notifications_enabled),
        field("notify_connect_disconnect", &AppConfig::notify_connect_disconnect),
        field("notify_low_battery", &AppConfig::notify_low_battery),
        field("bt_idle_disconnect_mins", &AppConfig::bt_idle_disconnect_mins),
        field("dsu_enabled", &AppConfig::dsu_enabled),
        field("dsu_port", &AppConfig::dsu_port),
        field("dsx_udp_enabled", &AppConfig::dsx_udp_enabled),
        field("dsx_udp_port", &AppConfig::dsx_udp_port),
        field("profiles", &AppConfig::profiles),
    };
};

// Adding a 58th profile entry without raising the count from 57 stops compilation here.
static_assert(kFieldCount<ControllerProfile> == kControllerProfileKeyCount);

}  // namespace tindrale::config
