/*
 * Turns a trigger preset into an adaptive-trigger effect. Fixed presets map to fixed parameters.
 * Custom clamps the user's start, end, strength and frequency into the ranges each effect mode
 * accepts, then builds that mode's effect. Preset or mode values outside the known cases fall back
 * to the off effect.
 */
#include "engine/session/trigger_presets.h"

#include <algorithm>
#include <cstdint>

namespace tindrale::engine {

using protocol::TriggerEffect;
using u8 = std::uint8_t;

TriggerEffect trigger_effect_for_preset(config::TriggerPreset preset, const config::CustomTriggerConfig& custom) {
    using config::TriggerPreset;
    switch (preset) {
        case TriggerPreset::Off: return TriggerEffect::off();
        case TriggerPreset::Soft: return TriggerEffect::feedback(2, 3);
        case TriggerPreset::Rigid: return TriggerEffect::feedback(1, 6);
        case TriggerPreset::Weapon: return TriggerEffect::weapon(2, 6, 7);
        case TriggerPreset::Bow: return TriggerEffect::bow(1, 7, 6, 7);
        case TriggerPreset::Slope: return TriggerEffect::slope(1, 8, 2, 7);
        case TriggerPreset::Pulse: return TriggerEffect::vibration(1, 5, 35);
        case TriggerPreset::Machine: return TriggerEffect::machine(2, 8, 2, 6, 28, 2);
        case TriggerPreset::Galloping: return TriggerEffect::galloping(1, 8, 1, 5, 8);
        case TriggerPreset::Custom: break;
        // Reached only by enum values outside the listed presets.
        default: return TriggerEffect::off();
    }

    const unsigned s = custom.start_position;
    const unsigned e = custom.end_position;
    // Maps 0 to 1 and caps at 8, so 0→1, 5→5, 12→8; c100 does the same with a cap of 100.
    const auto c8 = [](unsigned x) { return static_cast<u8>(x == 0 ? 1 : std::min(x, 8u)); };
    const auto c100 = [](unsigned x) { return static_cast<u8>(x == 0 ? 1 : std::min(x, 100u)); };
    // Shifts a strength of 1..8 down to an amplitude of 0..7 and keeps 0 at 0, so 8→7 and 20→7.
    const auto machine_amp = [](unsigned x) { return static_cast<u8>(x == 0 ? 0 : std::min(x - 1, 7u)); };
    const auto zone = [](unsigned x) { return static_cast<u8>(x); };
    // Delegates to protocol::trigger_end_zone, passing the custom end position, the already
    // clamped start and a cap that differs by mode.
    const auto end_after = [e](unsigned start, unsigned cap) {
        return static_cast<u8>(protocol::trigger_end_zone(e, start, cap));
    };
    const u8 p = c8(custom.strength);
    const u8 q = c8(custom.secondary_strength);

    using config::CustomTriggerMode;
    switch (custom.mode) {
        case CustomTriggerMode::Feedback:
            return TriggerEffect::feedback(zone(std::min(s, 9u)), p);
        case CustomTriggerMode::Weapon: {
            // Weapon's start is kept within 2 to 7, so 0 becomes 2 and 9 becomes 7.
            const unsigned a = std::clamp(s, 2u, 7u);
            return TriggerEffect::weapon(zone(a), end_after(a, 8), p);
        }
        case CustomTriggerMode::Bow: {
            const unsigned a = std::min(s, 7u);
            return TriggerEffect::bow(zone(a), end_after(a, 8), p, q);
        }
        case CustomTriggerMode::Slope: {
            const unsigned a = std::min(s, 8u);
            return TriggerEffect::slope(zone(a), end_after(a, 9), p, q);
        }
        case CustomTriggerMode::Vibration:
            return TriggerEffect::vibration(zone(std::min(s, 9u)), p, c100(custom.frequency));
        case CustomTriggerMode::Machine: {
            // Machine's start is never 0: 0 becomes 1, anything above 8 becomes 8.
            const unsigned a = s == 0 ? 1 : std::min(s, 8u);
            return TriggerEffect::machine(zone(a), end_after(a, 9), machine_amp(custom.strength),
                                          machine_amp(custom.secondary_strength), c100(custom.frequency), 2);
        }
        case CustomTriggerMode::Galloping: {
            const unsigned a = std::min(s, 8u);
            // Galloping ignores both strengths and always uses 1 and 4.
            return TriggerEffect::galloping(zone(a), end_after(a, 9), 1, 4, c100(custom.frequency));
        }
    }
    // Reached when custom.mode holds a value outside the listed modes.
    return TriggerEffect::off();
}

}  // namespace tindrale::engine
