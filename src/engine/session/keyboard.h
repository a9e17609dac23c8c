#pragma once
// Stateless keyboard operations shared by the sessions and the window: keyboard event records,
// taps and releases with modifiers, and the display text of a key with modifiers. Each operation
// sends one batch, so its events are never interleaved with another thread's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "config/model.h"
#include "platform/input_injection.h"

namespace tindrale::engine {

class ActionState;

namespace keyboard {

// Generic virtual keys used for the modifier events.
inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint16_t kVkCtrl = 0x11;
inline constexpr std::uint16_t kVkAlt = 0x12;
inline constexpr std::uint16_t kVkLeftWin = 0x5B;
// The sided modifier keys, the other Win key, the Apps key and Esc, as the held-key set reports them.
inline constexpr std::uint16_t kVkRightWin = 0x5C;
inline constexpr std::uint16_t kVkApps = 0x5D;
inline constexpr std::uint16_t kVkLeftShift = 0xA0;
inline constexpr std::uint16_t kVkRightShift = 0xA1;
inline constexpr std::uint16_t kVkLeftCtrl = 0xA2;
inline constexpr std::uint16_t kVkRightCtrl = 0xA3;
inline constexpr std::uint16_t kVkLeftAlt = 0xA4;
inline constexpr std::uint16_t kVkRightAlt = 0xA5;
inline constexpr std::uint16_t kVkEscape = 0x1B;

// A tap is at most four modifier presses, the key down and up, and four modifier releases.
inline constexpr std::size_t kMaxBatchEvents = 10;

// A batch of at most kMaxBatchEvents events, built without allocating.
class EventBatch {
public:
    void push(const platform::InputEvent& event);
    std::span<const platform::InputEvent> events() const { return {events_.data(), size_}; }
    std::size_t size() const { return size_; }

private:
    std::array<platform::InputEvent, kMaxBatchEvents> events_{};
    std::size_t size_ = 0;
};

// Keys Windows sends with the extended scan-code prefix.
bool is_extended_key(std::uint16_t vk);

// One keyboard event record for `vk`, a release when `release` is set.
platform::KeyEvent key_input(std::uint16_t vk, bool release);

// Appends the modifier presses in the order Ctrl, Shift, Alt, Win, or the releases in the order
// Win, Alt, Shift, Ctrl; only bits 0..3 count.
void push_modifiers(EventBatch& batch, std::uint8_t modifiers, bool release);

// Modifier presses, key down, key up, modifier releases, in one batch. Returns the number of
// events the system accepted; callers do not act on it.
std::uint32_t tap_key(platform::InputInjector& injector, std::uint16_t vk, std::uint8_t modifiers);
std::uint32_t tap_key(std::uint16_t vk, std::uint8_t modifiers);

// Modifier presses, then the key down, in one batch (a held key).
std::uint32_t press_key(platform::InputInjector& injector, std::uint16_t vk, std::uint8_t modifiers);

// Key up, then the modifier releases, in one batch.
std::uint32_t release_key(platform::InputInjector& injector, std::uint16_t vk, std::uint8_t modifiers);
std::uint32_t release_key(std::uint16_t vk, std::uint8_t modifiers);

// Releases every held slot of the state (in slot order, each through release_key on the state's
// injector), drops the queued taps unsent and forgets which buttons were pressed.
void release_all(ActionState& state);

// The virtual key of a media key.
std::uint16_t media_key_vk(config::MediaKey key);

// Display text of a key with modifiers, e.g. "Ctrl+Shift+M", "Alt+F10", "VK 0x5B".
std::string hotkey_text(std::uint16_t vk, std::uint8_t modifiers);

}  // namespace keyboard
}  // namespace tindrale::engine
