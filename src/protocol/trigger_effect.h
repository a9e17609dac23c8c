#pragma once
// Adaptive-trigger effects and their 11-byte controller blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/report_layout.h"

namespace tindrale::protocol {

using TriggerBlock = std::array<std::uint8_t, kTriggerBlockLen>;

enum class TriggerEffectKind : std::uint8_t {
    Off = 0,
    Feedback = 1,   // position, strength
    Weapon = 2,     // start, end, strength
    Vibration = 3,  // position, amplitude, frequency
    Slope = 4,      // start, end, start_strength, end_strength
    Bow = 5,        // start, end, strength, snap
    Galloping = 6,  // start, end, first_foot, second_foot, frequency
    Machine = 7,    // start, end, amp_a, amp_b, frequency, period
    Raw = 8,        // an encoded block, used as it is
    Unset = 255,    // the mod server's "no effect set"; never encoded
};

// Number of parameter bytes that a kind uses.
constexpr std::size_t trigger_param_count(TriggerEffectKind kind) {
    switch (kind) {
        case TriggerEffectKind::Feedback: return 2;
        case TriggerEffectKind::Weapon:
        case TriggerEffectKind::Vibration: return 3;
        case TriggerEffectKind::Slope:
        case TriggerEffectKind::Bow: return 4;
        case TriggerEffectKind::Galloping: return 5;
        case TriggerEffectKind::Machine: return 6;
        case TriggerEffectKind::Raw: return kTriggerBlockLen;
        default: return 0;
    }
}

// One adaptive-trigger effect: a tag and up to 11 parameter bytes. Positions are trigger zones
// 0..9; strengths and amplitudes are on a 1..8 scale (0 reads as 1), except Machine's
// amplitudes, which are already on the controller's 0..7 scale.
struct TriggerEffect {
    TriggerEffectKind kind = TriggerEffectKind::Off;
    std::array<std::uint8_t, kTriggerBlockLen> params{};

    static constexpr TriggerEffect off() { return {}; }
    static constexpr TriggerEffect unset() { return {TriggerEffectKind::Unset, {}}; }
    static constexpr TriggerEffect feedback(std::uint8_t position, std::uint8_t strength) {
        return {TriggerEffectKind::Feedback, {position, strength}};
    }
    static constexpr TriggerEffect weapon(std::uint8_t start, std::uint8_t end, std::uint8_t strength) {
        return {TriggerEffectKind::Weapon, {start, end, strength}};
    }
    static constexpr TriggerEffect vibration(std::uint8_t position, std::uint8_t amplitude, std::uint8_t frequency) {
        return {TriggerEffectKind::Vibration, {position, amplitude, frequency}};
    }
    static constexpr TriggerEffect slope(std::uint8_t start, std::uint8_t end, std::uint8_t start_strength,
                                         std::uint8_t end_strength) {
        return {TriggerEffectKind::Slope, {start, end, start_strength, end_strength}};
    }
    static constexpr TriggerEffect bow(std::uint8_t start, std::uint8_t end, std::uint8_t strength, std::uint8_t snap) {
        return {TriggerEffectKind::Bow, {start, end, strength, snap}};
    }
    static constexpr TriggerEffect galloping(std::uint8_t start, std::uint8_t end, std::uint8_t first_foot,
                                             std::uint8_t second_foot, std::uint8_t frequency) {
        return {TriggerEffectKind::Galloping, {start, end, first_foot, second_foot, frequency}};
    }
    static constexpr TriggerEffect machine(std::uint8_t start, std::uint8_t end, std::uint8_t amp_a,
                                           std::uint8_t amp_b, std::uint8_t frequency, std::uint8_t period) {
        return {TriggerEffectKind::Machine, {start, end, amp_a, amp_b, frequency, period}};
    }
    static constexpr TriggerEffect raw(const TriggerBlock& block) { return {TriggerEffectKind::Raw, block}; }

    // Same kind and the same values in the parameters that the kind uses.
    constexpr bool operator==(const TriggerEffect& other) const {
        if (kind != other.kind) return false;
        for (std::size_t i = 0; i < trigger_param_count(kind); ++i)
            if (params[i] != other.params[i]) return false;
        return true;
    }
};

// Carried as 12 bytes (tag and parameters) in feedback and override records.
static_assert(sizeof(TriggerEffect) == 12);

// Writes the 11-byte effect block. Unknown tags (and Unset) are written as Off.
void encode_trigger_effect(const TriggerEffect& effect, std::span<std::uint8_t, kTriggerBlockLen> block);
TriggerBlock encode_trigger_effect(const TriggerEffect& effect);

// The end zone of an effect that runs from zone `start`: min(end, cap) when `end` lies past the
// start, else the zone right after the start.
constexpr unsigned trigger_end_zone(unsigned end, unsigned start, unsigned cap) {
    return end > start ? (end < cap ? end : cap) : start + 1;
}

}  // namespace tindrale::protocol
