#include "config/serialize.h"

namespace tindrale::config {

namespace {

TomlValue boolean(bool v) { return TomlValue{v}; }
TomlValue integer(std::int64_t v) { return TomlValue{v}; }
// Single-precision settings are widened exactly to double precision.
TomlValue real(float v) { return TomlValue{static_cast<double>(v)}; }
TomlValue text(std::string_view v) { return TomlValue{std::string(v)}; }
template <class E>
TomlValue name(E v) {
    return text(variant_name(v));
}
TomlValue table(TomlTable t) { return TomlValue{std::move(t)}; }

TomlTable macro_step(const MacroStep& s) {
    TomlTable t;
    t.add("vk", integer(s.vk));
    t.add("modifiers", integer(s.modifiers));
    t.add("delay_ms", integer(s.delay_ms));
    return t;
}

}  // namespace

TomlTable serialize_stick_tuning(const StickTuning& s) {
    TomlTable t;
    t.add("deadzone", real(s.deadzone));
    t.add("anti_deadzone", real(s.anti_deadzone));
    t.add("outer_deadzone", real(s.outer_deadzone));
    t.add("shape", name(s.shape));
    t.add("invert_x", boolean(s.invert_x));
    t.add("invert_y", boolean(s.invert_y));
    t.add("curve", name(s.curve));
    return t;
}

TomlTable serialize_trigger_tuning(const TriggerTuning& tt) {
    TomlTable t;
    t.add("deadzone", integer(tt.deadzone));
    t.add("hair_trigger", integer(tt.hair_trigger));
    return t;
}

TomlTable serialize_custom_trigger(const CustomTriggerConfig& c) {
    TomlTable t;
    t.add("mode", name(c.mode));
    t.add("start_position", integer(c.start_position));
    t.add("end_position", integer(c.end_position));
    t.add("strength", integer(c.strength));
    t.add("secondary_strength", integer(c.secondary_strength));
    t.add("frequency", integer(c.frequency));
    return t;
}

TomlTable serialize_button_map(const ButtonMap& m) {
    TomlTable t;
    for (std::size_t i = 0; i < kButtonCount; ++i) t.add(std::string(kButtonKeys[i]), name(m[i]));
    return t;
}

void serialize_button_action(TomlTable& into, std::string_view button_key, const ButtonAction& action) {
    TomlTable wrapper;
    if (const auto* k = action.as_key()) {
        TomlTable payload;
        payload.add("vk", integer(k->vk));
        payload.add("modifiers", integer(k->modifiers));
        payload.add("hold", boolean(k->hold));
        wrapper.add("Key", table(std::move(payload)));
    } else if (const auto* m = action.as_media()) {
        wrapper.add("Media", name(m->key));
    } else if (const auto* mac = action.as_macro()) {
        TomlArray steps;
        for (const auto& s : mac->steps) steps.items.push_back(table(macro_step(s)));
        TomlTable payload;
        payload.add("steps", TomlValue{std::move(steps)});
        payload.add("len", integer(mac->len));
        wrapper.add("Macro", table(std::move(payload)));
    } else {
        return;
    }
    into.add(std::string(button_key), table(std::move(wrapper)));
}

TomlTable serialize_action_map(const ActionMap& m) {
    TomlTable t;
    for (std::size_t i = 0; i < kButtonCount; ++i) serialize_button_action(t, kButtonKeys[i], m[i]);
    return t;
}

TomlTable serialize_turbo(const TurboConfig& tc) {
    TomlTable t;
    t.add("enabled", boolean(tc.enabled));
    t.add("target", name(tc.target));
    t.add("rate_hz", integer(tc.rate_hz));
    return t;
}

void serialize_controller_profile(TomlTable& into, std::string_view key, const ControllerProfile& p) {
    TomlTable t;
    t.add("emulation", name(p.emulation));
    t.add("override_lightbar", boolean(p.override_lightbar));
    TomlArray rgb;
    for (auto c : p.lightbar_rgb) rgb.items.push_back(integer(c));
    t.add("lightbar_rgb", TomlValue{std::move(rgb)});
    t.add("lightbar_mode", name(p.lightbar_mode));
    t.add("lightbar_brightness", real(p.lightbar_brightness));
    t.add("lightbar_speed", real(p.lightbar_speed));
    t.add("player_leds", integer(p.player_leds));
    t.add("player_led_brightness", name(p.player_led_brightness));
    t.add("mic_mute_led", name(p.mic_mute_led));
    t.add("low_battery_alert", boolean(p.low_battery_alert));
    t.add("low_battery_threshold", integer(p.low_battery_threshold));
    t.add("idle_dim_secs", integer(p.idle_dim_secs));
    t.add("enable_rumble", boolean(p.enable_rumble));
    t.add("rumble_strength", real(p.rumble_strength));
    t.add("override_triggers", boolean(p.override_triggers));
    t.add("left_trigger_preset", name(p.left_trigger_preset));
    t.add("right_trigger_preset", name(p.right_trigger_preset));
    t.add("left_custom_trigger", table(serialize_custom_trigger(p.left_custom_trigger)));
    t.add("right_custom_trigger", table(serialize_custom_trigger(p.right_custom_trigger)));
    t.add("link_triggers", boolean(p.link_triggers));
    t.add("left_stick", table(serialize_stick_tuning(p.left_stick)));
    t.add("right_stick", table(serialize_stick_tuning(p.right_stick)));
    t.add("swap_sticks", boolean(p.swap_sticks));
    t.add("triggers", table(serialize_trigger_tuning(p.triggers)));
    t.add("right_trigger_tuning", table(serialize_trigger_tuning(p.right_trigger_tuning)));
    t.add("button_map", table(serialize_button_map(p.button_map)));
    t.add("action_map", table(serialize_action_map(p.action_map)));
    t.add("mic_button_controls_windows_mic", boolean(p.mic_button_controls_windows_mic));
    t.add("touchpad_mouse", boolean(p.touchpad_mouse));
    t.add("touchpad_sensitivity", real(p.touchpad_sensitivity));
    t.add("touchpad_scroll", boolean(p.touchpad_scroll));
    t.add("touchpad_tap_to_click", boolean(p.touchpad_tap_to_click));
    t.add("touchpad_split_click", boolean(p.touchpad_split_click));
    t.add("gyro_mode", name(p.gyro_mode));
    t.add("gyro_output", name(p.gyro_output));
    t.add("gyro_sensitivity", real(p.gyro_sensitivity));
    t.add("gyro_deadzone", real(p.gyro_deadzone));
    t.add("gyro_use_yaw", boolean(p.gyro_use_yaw));
    t.add("gyro_use_roll", boolean(p.gyro_use_roll));
    t.add("gyro_invert_x", boolean(p.gyro_invert_x));
    t.add("gyro_invert_y", boolean(p.gyro_invert_y));
    t.add("flick_stick_enabled", boolean(p.flick_stick_enabled));
    t.add("flick_stick_pixels_per_turn", real(p.flick_stick_pixels_per_turn));
    t.add("flick_stick_threshold", real(p.flick_stick_threshold));
    t.add("flick_stick_flick_ms", integer(p.flick_stick_flick_ms));
    t.add("turbo", table(serialize_turbo(p.turbo)));
    t.add("bt_speaker_enabled", boolean(p.bt_speaker_enabled));
    t.add("bt_speaker_volume", real(p.bt_speaker_volume));
    t.add("bt_audio_route", name(p.bt_audio_route));
    t.add("bt_haptics_enabled", boolean(p.bt_haptics_enabled));
    t.add("bt_haptics_gain", real(p.bt_haptics_gain));
    t.add("virtual_audio_device", boolean(p.virtual_audio_device));
    t.add("virtual_speaker_device", boolean(p.virtual_speaker_device));
    t.add("virtual_mic_device", boolean(p.virtual_mic_device));
    t.add("bt_mic_enabled", boolean(p.bt_mic_enabled));
    t.add("bt_mic_gain", real(p.bt_mic_gain));
    t.add("bt_mic_route", name(p.bt_mic_route));
    into.add(std::string(key), table(std::move(t)));
}

TomlTable named_profile_tree(const NamedProfile& profile) {
    TomlTable t;
    t.add("name", text(profile.name));
    if (profile.linked_exe) t.add("linked_exe", text(*profile.linked_exe));
    serialize_controller_profile(t, "settings", profile.settings);
    return t;
}

void serialize_profiles(TomlTable& into, std::string_view key, const std::vector<NamedProfile>& profiles) {
    TomlArray list;
    for (const auto& p : profiles) list.items.push_back(table(named_profile_tree(p)));
    into.add(std::string(key), TomlValue{std::move(list)});
}

TomlTable app_config_tree(const AppConfig& c) {
    TomlTable t;
    t.add("active_profile", text(c.active_profile));
    t.add("cloak_physical", boolean(c.cloak_physical));
    t.add("auto_switch_profiles", boolean(c.auto_switch_profiles));
    t.add("work_in_background", boolean(c.work_in_background));
    t.add("start_minimized", boolean(c.start_minimized));
    t.add("auto_check_updates", boolean(c.auto_check_updates));
    t.add("notifications_enabled", boolean(c.notifications_enabled));
    t.add("notify_connect_disconnect", boolean(c.notify_connect_disconnect));
    t.add("notify_low_battery", boolean(c.notify_low_battery));
    t.add("bt_idle_disconnect_mins", integer(c.bt_idle_disconnect_mins));
    t.add("dsu_enabled", boolean(c.dsu_enabled));
    t.add("dsu_port", integer(c.dsu_port));
    t.add("dsx_udp_enabled", boolean(c.dsx_udp_enabled));
    t.add("dsx_udp_port", integer(c.dsx_udp_port));
    serialize_profiles(t, "profiles", c.profiles);
    return t;
}

}  // namespace tindrale::config
