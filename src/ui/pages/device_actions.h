#pragma once
// The click actions of the Lighting & LEDs, Audio & mic and Device info pages. Actions that edit
// the configuration always end with a save (also when the value is already stored); the audio
// tests, Copy info and Disconnect Now save nothing.

#include <cstdint>
#include <string>

#include "config/model.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

// Lighting: effect speed, player LEDs, mute LED, low-battery flash and idle dimming.
void on_set_lightbar_speed(TindraleView& view, float speed, Cx& cx);
void on_set_player_leds(TindraleView& view, std::uint8_t mask, Cx& cx);
void on_set_player_led_brightness(TindraleView& view, config::PlayerLedBrightness level, Cx& cx);
void on_set_mic_mute_led(TindraleView& view, config::MicMuteLedMode mode, Cx& cx);
void on_toggle_low_battery_alert(TindraleView& view, Cx& cx);
void on_set_low_battery_threshold(TindraleView& view, std::uint8_t percent, Cx& cx);
void on_set_idle_dim_timeout(TindraleView& view, std::uint16_t seconds, Cx& cx);
// The colour square's press (left button): starts its drag.
void on_begin_color_square_drag(TindraleView& view, gui::Point pointer, Cx& cx);

// Audio & mic.
void on_toggle_virtual_speaker(TindraleView& view, Cx& cx);
void on_toggle_virtual_mic(TindraleView& view, Cx& cx);
void on_enable_cloak_for_mic(TindraleView& view, Cx& cx);
void on_set_bt_audio_route(TindraleView& view, config::BtAudioRoute route, Cx& cx);
void on_set_bt_mic_route(TindraleView& view, config::BtMicRoute route, Cx& cx);
void on_toggle_audio_haptics(TindraleView& view, Cx& cx);
void on_test_speaker_chime(TindraleView& view, Cx& cx);
void on_test_hd_haptics(TindraleView& view, Cx& cx);

// Device info. Copy info writes through the application's clipboard; Disconnect Now through the
// view's services.
void on_copy_device_info(TindraleView& view, const std::string& text, Cx& cx);
void on_set_bt_idle_disconnect(TindraleView& view, std::uint16_t minutes, Cx& cx);
// `mac`: the six address bytes in display order, the first lowest.
void on_disconnect_bluetooth_now(TindraleView& view, std::uint64_t mac, Cx& cx);

namespace texts {
inline constexpr const char* kInfoCopied = "Device info copied to clipboard";
inline constexpr const char* kCopyFailed = "Could not copy device info: {}";
inline constexpr const char* kBtDisconnected = "Bluetooth controller disconnected";
inline constexpr const char* kBtDisconnectFailed = "Bluetooth disconnect failed: {}";
inline constexpr const char* kCloakFailed = "HidHide error: {}";
}  // namespace texts

}  // namespace tindrale::ui
