#include "protocol/trigger_effect.h"

#include <algorithm>

#include "common/saturate.h"
#include "protocol/byte_order.h"

namespace tindrale::protocol {
namespace {

using u8 = std::uint8_t;

// User scale 1..8 (0 reads as 1) to the controller's 3-bit scale.
unsigned s3(unsigned x) { return x == 0 ? 0 : std::min(x - 1, 7u); }

// Zone mask a..b inclusive.
unsigned zone_range(unsigned a, unsigned b) {
    unsigned mask = 0;
    for (unsigned z = a; z <= b; ++z) mask |= 1u << z;
    return mask;
}

// 3-bit value v in every zone of the mask.
std::uint32_t strength_word(unsigned mask, unsigned v) {
    std::uint32_t word = 0;
    for (unsigned z = 0; z < 10; ++z)
        if (mask & (1u << z)) word |= std::uint32_t{v & 7} << (3 * z);
    return word;
}

// End zone: min(end, cap) when it lies past the start, else the zone after the start.
unsigned end_zone(unsigned end, unsigned a, unsigned cap) { return end > a ? std::min(end, cap) : a + 1; }

void put_mask(std::span<u8, kTriggerBlockLen> b, unsigned mask) {
    b[1] = static_cast<u8>(mask);
    b[2] = static_cast<u8>(mask >> 8);
}

void put_word(std::span<u8, kTriggerBlockLen> b, std::uint32_t word) { store_le32(b.subspan<3, 4>(), word); }

// Zones `position`..9 (position capped at 9), each with the 3-bit value v.
void put_zones_from(std::span<u8, kTriggerBlockLen> b, unsigned position, unsigned v) {
    const unsigned mask = zone_range(std::min(position, 9u), 9);
    put_mask(b, mask);
    put_word(b, strength_word(mask, v));
}

}  // namespace

void encode_trigger_effect(const TriggerEffect& e, std::span<u8, kTriggerBlockLen> b) {
    std::fill(b.begin(), b.end(), u8{0});
    const auto& p = e.params;
    switch (e.kind) {
        case TriggerEffectKind::Feedback:
            b[0] = 0x21;
            put_zones_from(b, p[0], s3(p[1]));
            return;
        case TriggerEffectKind::Weapon: {
            const unsigned a = std::clamp<unsigned>(p[0], 2, 7);
            const unsigned z = end_zone(p[1], a, 8);
            b[0] = 0x25;
            put_mask(b, 1u << a | 1u << z);
            b[3] = static_cast<u8>(s3(p[2]));
            return;
        }
        case TriggerEffectKind::Vibration:
            b[0] = 0x26;
            put_zones_from(b, p[0], s3(p[1]));
            b[9] = std::max<u8>(p[2], 1);
            return;
        case TriggerEffectKind::Slope: {
            const unsigned a = std::min<unsigned>(p[0], 8);
            const unsigned z_end = end_zone(p[1], a, 9);
            const int t = static_cast<int>(s3(p[2]));
            const int d = static_cast<int>(s3(p[3])) - t;
            unsigned mask = 0;
            std::uint32_t word = 0;
            for (unsigned z = a; z <= z_end; ++z) {
                // Single precision, in this order: (z - a) / (b - a) * d + t.
                const float f = static_cast<float>(z - a) / static_cast<float>(z_end - a) * static_cast<float>(d) +
                                static_cast<float>(t);
                const int v = std::clamp(common::saturate_round<int>(f), 0, 7);
                mask |= 1u << z;
                word |= static_cast<std::uint32_t>(v) << (3 * z);
            }
            b[0] = 0x21;
            put_mask(b, mask & 0x3FF);
            put_word(b, word);
            return;
        }
        case TriggerEffectKind::Bow: {
            const unsigned a = std::min<unsigned>(p[0], 7);
            const unsigned z = end_zone(p[1], a, 8);
            b[0] = 0x22;
            put_mask(b, 1u << a | 1u << z);
            b[3] = static_cast<u8>(s3(p[2]) + 8 * s3(p[3]));
            return;
        }
        case TriggerEffectKind::Galloping: {
            const unsigned a = std::min<unsigned>(p[0], 8);
            const unsigned z = end_zone(p[1], a, 9);
            const unsigned f1 = std::min<unsigned>(p[2], 6);
            const unsigned f2 = p[3] > f1 ? std::min<unsigned>(p[3], 7) : f1 + 1;
            b[0] = 0x23;
            put_mask(b, 1u << a | 1u << z);
            b[3] = static_cast<u8>(f1 + 8 * f2);
            b[4] = std::max<u8>(p[4], 1);
            return;
        }
        case TriggerEffectKind::Machine: {
            const unsigned a = p[0] == 0 ? 1 : std::min<unsigned>(p[0], 8);
            const unsigned z = end_zone(p[1], a, 9);
            b[0] = 0x27;
            put_mask(b, 1u << a | 1u << z);
            b[3] = static_cast<u8>(std::min<unsigned>(p[2], 7) + 8 * std::min<unsigned>(p[3], 7));
            b[4] = std::max<u8>(p[4], 1);
            b[5] = p[5];
            return;
        }
        case TriggerEffectKind::Raw:
            std::copy(p.begin(), p.end(), b.begin());
            return;
        case TriggerEffectKind::Off:
        default:
            b[0] = 0x05;
            return;
    }
}

TriggerBlock encode_trigger_effect(const TriggerEffect& effect) {
    TriggerBlock block{};
    encode_trigger_effect(effect, block);
    return block;
}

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
        default: return TriggerEffect::off();
    }

    const unsigned s = custom.start_position;
    const unsigned e = custom.end_position;
    const auto c8 = [](unsigned x) { return static_cast<u8>(x == 0 ? 1 : std::min(x, 8u)); };
    const auto c100 = [](unsigned x) { return static_cast<u8>(x == 0 ? 1 : std::min(x, 100u)); };
    const auto machine_amp = [](unsigned x) { return static_cast<u8>(x == 0 ? 0 : std::min(x - 1, 7u)); };
    const auto zone = [](unsigned x) { return static_cast<u8>(x); };
    const u8 p = c8(custom.strength);
    const u8 q = c8(custom.secondary_strength);

    using config::CustomTriggerMode;
    switch (custom.mode) {
        case CustomTriggerMode::Feedback:
            return TriggerEffect::feedback(zone(std::min(s, 9u)), p);
        case CustomTriggerMode::Weapon: {
            const unsigned a = std::clamp(s, 2u, 7u);
            return TriggerEffect::weapon(zone(a), zone(end_zone(e, a, 8)), p);
        }
        case CustomTriggerMode::Bow: {
            const unsigned a = std::min(s, 7u);
            return TriggerEffect::bow(zone(a), zone(end_zone(e, a, 8)), p, q);
        }
        case CustomTriggerMode::Slope: {
            const unsigned a = std::min(s, 8u);
            return TriggerEffect::slope(zone(a), zone(end_zone(e, a, 9)), p, q);
        }
        case CustomTriggerMode::Vibration:
            return TriggerEffect::vibration(zone(std::min(s, 9u)), p, c100(custom.frequency));
        case CustomTriggerMode::Machine: {
            const unsigned a = s == 0 ? 1 : std::min(s, 8u);
            return TriggerEffect::machine(zone(a), zone(end_zone(e, a, 9)), machine_amp(custom.strength),
                                          machine_amp(custom.secondary_strength), c100(custom.frequency), 2);
        }
        case CustomTriggerMode::Galloping: {
            const unsigned a = std::min(s, 8u);
            return TriggerEffect::galloping(zone(a), zone(end_zone(e, a, 9)), 1, 4, c100(custom.frequency));
        }
    }
    return TriggerEffect::off();
}

}  // namespace tindrale::protocol
