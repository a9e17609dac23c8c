/*
 * Builds keyboard input batches for taps, holds and releases, with modifier presses and releases
 * nested symmetrically around each key, and turns a virtual key with modifiers into hotkey display
 * text. Each tap, press or release is gathered in a fixed-size EventBatch and handed to the
 * injector in one send; release_all walks an ActionState's held slots through release_key.
 */
#include "engine/session/keyboard.h"

#include <fmt/format.h>

#include <cassert>

#include "engine/session/actions.h"

namespace tindrale::engine::keyboard {

void EventBatch::push(const platform::InputEvent& event) {
    // Debug builds stop on overflow; otherwise an event beyond kMaxBatchEvents is dropped and the
    // batch keeps the first ten.
    assert(size_ < events_.size());
    if (size_ < events_.size()) events_[size_++] = event;
}

bool is_extended_key(std::uint16_t vk) {
    // The ranges match named keys below, e.g. 33..40 are PgUp through Down and 0xAD..0xB3 are the
    // volume and media keys.
    return (vk >= 0x21 && vk <= 0x28) || (vk >= 0x2C && vk <= 0x2E) || (vk >= 0x5B && vk <= 0x5D) ||
           vk == 0x6F || vk == 0x90 || vk == 0xA3 || vk == 0xA5 || (vk >= 0xAD && vk <= 0xB3);
}

platform::KeyEvent key_input(std::uint16_t vk, bool release) {
    return platform::KeyEvent{.vk = vk, .key_up = release, .extended = is_extended_key(vk)};
}

namespace {

// In press order; also the order of their names in a hotkey text.
struct Modifier {
    // A config::kMod* flag; modifier bits outside these four are ignored everywhere here.
    std::uint8_t bit;
    std::uint16_t vk;
    const char* name;
};
constexpr std::array<Modifier, 4> kModifiers{{{config::kModCtrl, kVkCtrl, "Ctrl"},
                                              {config::kModShift, kVkShift, "Shift"},
                                              {config::kModAlt, kVkAlt, "Alt"},
                                              {config::kModWin, kVkLeftWin, "Win"}}};

}  // namespace

void push_modifiers(EventBatch& batch, std::uint8_t modifiers, bool release) {
    if (!release) {
        for (const Modifier& m : kModifiers)
            if ((modifiers & m.bit) != 0) batch.push(key_input(m.vk, false));
    } else {
        // Releases walk the table backwards so modifiers come up in the reverse of their press
        // order, e.g. Ctrl+Alt gives Ctrl down, Alt down, key down and up, Alt up, Ctrl up.
        for (auto it = kModifiers.rbegin(); it != kModifiers.rend(); ++it)
            if ((modifiers & it->bit) != 0) batch.push(key_input(it->vk, true));
    }
}

// With all four modifiers this fills the batch exactly: four presses, key down and up, four
// releases, ten events.
std::uint32_t tap_key(platform::InputInjector& injector, std::uint16_t vk, std::uint8_t modifiers) {
    EventBatch batch;
    push_modifiers(batch, modifiers, false);
    batch.push(key_input(vk, false));
    batch.push(key_input(vk, true));
    push_modifiers(batch, modifiers, true);
    return injector.send(batch.events());
}

std::uint32_t tap_key(std::uint16_t vk, std::uint8_t modifiers) {
    return tap_key(platform::system_input_injector(), vk, modifiers);
}

std::uint32_t press_key(platform::InputInjector& injector, std::uint16_t vk, std::uint8_t modifiers) {
    EventBatch batch;
    push_modifiers(batch, modifiers, false);
    batch.push(key_input(vk, false));
    return injector.send(batch.events());
}

// Releasing must name the same modifiers the matching press_key used, otherwise a modifier stays
// down or one that was never pressed is sent up.
std::uint32_t release_key(platform::InputInjector& injector, std::uint16_t vk, std::uint8_t modifiers) {
    EventBatch batch;
    batch.push(key_input(vk, true));
    push_modifiers(batch, modifiers, true);
    return injector.send(batch.events());
}

std::uint32_t release_key(std::uint16_t vk, std::uint8_t modifiers) {
    return release_key(platform::system_input_injector(), vk, modifiers);
}

void release_all(ActionState& state) {
    for (HeldKey& slot : state.held) {
        if (!slot.held) continue;
        release_key(state.injector(), slot.vk, slot.modifiers);
        // Resetting the slot marks it free, so the same key is not released again on a later call.
        slot = HeldKey{};
    }
    state.taps.clear();
    state.was_pressed.fill(false);
}

std::uint16_t media_key_vk(config::MediaKey key) {
    switch (key) {
        case config::MediaKey::VolumeUp: return 0xAF;
        case config::MediaKey::VolumeDown: return 0xAE;
        case config::MediaKey::VolumeMute: return 0xAD;
        case config::MediaKey::PlayPause: return 0xB3;
        case config::MediaKey::NextTrack: return 0xB0;
        case config::MediaKey::PrevTrack: return 0xB1;
    }
    return 0;
}

namespace {

const char* named_key(std::uint16_t vk) {
    switch (vk) {
        case 8: return "Backspace";
        case 9: return "Tab";
        case 13: return "Enter";
        case 19: return "Pause";
        case 20: return "CapsLock";
        case 27: return "Esc";
        case 32: return "Space";
        case 33: return "PgUp";
        case 34: return "PgDn";
        case 35: return "End";
        case 36: return "Home";
        case 37: return "Left";
        case 38: return "Up";
        case 39: return "Right";
        case 40: return "Down";
        case 44: return "PrintScr";
        case 45: return "Insert";
        case 46: return "Delete";
        case 106: return "Num*";
        case 107: return "Num+";
        case 109: return "Num-";
        case 110: return "Num.";
        case 111: return "Num/";
        case 144: return "NumLock";
        case 145: return "ScrLock";
        case 173: return "Vol Mute";
        case 174: return "Vol -";
        case 175: return "Vol +";
        case 176: return "Next";
        case 177: return "Prev";
        case 178: return "Stop";
        case 179: return "Play/Pause";
        case 186: return ";";
        case 187: return "=";
        case 188: return ",";
        case 189: return "-";
        case 190: return ".";
        case 191: return "/";
        case 192: return "`";
        case 219: return "[";
        case 220: return "\\";
        case 221: return "]";
        case 222: return "'";
        default: return nullptr;
    }
}

std::string key_name(std::uint16_t vk) {
    if (const char* name = named_key(vk)) return name;
    // Digit and capital-letter keys print as the character with the same code, so 77 prints as
    // "M"; 96..105 print as Num0..Num9 and 112..135 as F1..F24, e.g. 121 is "F10"; anything else
    // falls to hex, such as "VK 0x5B".
    if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90)) return std::string(1, static_cast<char>(vk));
    if (vk >= 96 && vk <= 105) return fmt::format("Num{}", vk - 96);
    if (vk >= 112 && vk <= 135) return fmt::format("F{}", vk - 111);
    return fmt::format("VK 0x{:02X}", vk);
}

}  // namespace

// Names are joined with '+' in table order regardless of bit order, so the Shift and Ctrl bits
// give "Ctrl+Shift+" before the key name.
std::string hotkey_text(std::uint16_t vk, std::uint8_t modifiers) {
    std::string mods;
    for (const Modifier& m : kModifiers) {
        if ((modifiers & m.bit) == 0) continue;
        if (!mods.empty()) mods += '+';
        mods += m.name;
    }
    if (mods.empty()) return key_name(vk);
    return fmt::format("{}+{}", mods, key_name(vk));
}

}  // namespace tindrale::engine::keyboard
