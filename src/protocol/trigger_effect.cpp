/*
 * Turns a TriggerEffect into the controller's 11-byte trigger block. The span overload zeroes the
 * block and writes a mode byte for the kind. It then writes either a zone mask with a 3-bit value
 * packed per zone (Feedback, Vibration, Slope), or a mask holding just the start and end zones
 * plus packed strength, frequency and period bytes (Weapon, Bow, Galloping, Machine). Out-of-range
 * parameters are clamped or replaced rather than rejected, so every parameter set yields a block,
 * and Raw copies its bytes unchanged. The array overload wraps the span one.
 */
#include "protocol/trigger_effect.h"

#include <algorithm>

#include "common/byte_order.h"
#include "common/saturate.h"

namespace tindrale::protocol {
namespace {

using u8 = std::uint8_t;

// User scale 1..8 (0 reads as 1) to the controller's 3-bit scale.
unsigned s3(unsigned x) { return x == 0 ? 0 : std::min(x - 1, 7u); }

// Zone mask a..b inclusive.
unsigned zone_range(unsigned a, unsigned b) {
    unsigned mask = 0;
    // Empty when a > b, which gives mask 0.
    for (unsigned z = a; z <= b; ++z) mask |= 1u << z;
    return mask;
}

// 3-bit value v in every zone of the mask.
std::uint32_t strength_word(unsigned mask, unsigned v) {
    std::uint32_t word = 0;
    // Zone z owns bits 3z..3z+2, so ten zones fill the low 30 bits; for example, zone 9 with v = 5
    // gives 5 << 27.
    for (unsigned z = 0; z < 10; ++z)
        if (mask & (1u << z)) word |= std::uint32_t{v & 7} << (3 * z);
    return word;
}

void put_mask(std::span<u8, kTriggerBlockLen> b, unsigned mask) {
    // The mask is stored as 16 bits, little-endian, low byte first.
    b[trigger_block::kZoneMask] = static_cast<u8>(mask);
    b[trigger_block::kZoneMask + 1] = static_cast<u8>(mask >> 8);
}

void put_word(std::span<u8, kTriggerBlockLen> b, std::uint32_t word) {
    common::store_le32(b.subspan<trigger_block::kZoneValues, 4>(), word);
}

// Zones `position`..9 (position capped at 9), each with the 3-bit value v.
void put_zones_from(std::span<u8, kTriggerBlockLen> b, unsigned position, unsigned v) {
    // Capping the position at 9 keeps the mask non-empty: position 7 with v = 3 gives mask 0x380
    // and the value 3 in zones 7, 8 and 9.
    const unsigned mask = zone_range(std::min(position, 9u), 9);
    put_mask(b, mask);
    put_word(b, strength_word(mask, v));
}

}  // namespace

void encode_trigger_effect(const TriggerEffect& e, std::span<u8, kTriggerBlockLen> b) {
    using namespace trigger_block;
    // The block is zero-filled first, so any byte a kind does not set stays 0.
    std::fill(b.begin(), b.end(), u8{0});
    const auto& p = e.params;
    switch (e.kind) {
        case TriggerEffectKind::Feedback:
            b[kMode] = kModeZones;
            put_zones_from(b, p[0], s3(p[1]));
            return;
        case TriggerEffectKind::Weapon: {
            // Example: start 0 and end 0 give a = 2 and end zone 3, so the mask is 0x0C.
            const unsigned a = std::clamp<unsigned>(p[0], 2, 7);
            const unsigned z = trigger_end_zone(p[1], a, 8);
            b[kMode] = kModeWeapon;
            put_mask(b, 1u << a | 1u << z);
            b[kStrengths] = static_cast<u8>(s3(p[2]));
            return;
        }
        case TriggerEffectKind::Vibration:
            b[kMode] = kModeVibration;
            put_zones_from(b, p[0], s3(p[1]));
            // A frequency of 0 becomes 1.
            b[kVibrationFrequency] = std::max<u8>(p[2], 1);
            return;
        case TriggerEffectKind::Slope: {
            const unsigned a = std::min<unsigned>(p[0], 8);
            // z_end is always above a, because a ≤ 8 and trigger_end_zone gives either a + 1 or an
            // end past a capped at 9; so the division below never divides by zero.
            const unsigned z_end = trigger_end_zone(p[1], a, 9);
            const int t = static_cast<int>(s3(p[2]));
            const int d = static_cast<int>(s3(p[3])) - t;
            unsigned mask = 0;
            std::uint32_t word = 0;
            for (unsigned z = a; z <= z_end; ++z) {
                // Single precision, in this order: (z - a) / (b - a) * d + t.
                const float f = static_cast<float>(z - a) / static_cast<float>(z_end - a) * static_cast<float>(d) +
                                static_cast<float>(t);
                // At z = a the value is exactly t, and at z = z_end it is exactly t + d, the end
                // strength; zones in between are interpolated and clamped to 3 bits.
                const int v = std::clamp(common::saturate_round<int>(f), 0, 7);
                mask |= 1u << z;
                word |= static_cast<std::uint32_t>(v) << (3 * z);
            }
            b[kMode] = kModeZones;
            put_mask(b, mask & 0x3FF);
            put_word(b, word);
            return;
        }
        case TriggerEffectKind::Bow: {
            const unsigned a = std::min<unsigned>(p[0], 7);
            const unsigned z = trigger_end_zone(p[1], a, 8);
            b[kMode] = kModeBow;
            put_mask(b, 1u << a | 1u << z);
            // Strength goes in bits 0..2 and snap in bits 3..5, so strength 8 and snap 2 give 7 +
            // 8*1 = 15.
            b[kStrengths] = static_cast<u8>(s3(p[2]) + 8 * s3(p[3]));
            return;
        }
        case TriggerEffectKind::Galloping: {
            const unsigned a = std::min<unsigned>(p[0], 8);
            const unsigned z = trigger_end_zone(p[1], a, 9);
            const unsigned f1 = std::min<unsigned>(p[2], 6);
            // The second foot always comes after the first and is at most 7: first 6 and second 3
            // give f1 = 6 and f2 = 7.
            const unsigned f2 = p[3] > f1 ? std::min<unsigned>(p[3], 7) : f1 + 1;
            b[kMode] = kModeGalloping;
            put_mask(b, 1u << a | 1u << z);
            b[kStrengths] = static_cast<u8>(f1 + 8 * f2);
            b[kFrequency] = std::max<u8>(p[4], 1);
            return;
        }
        case TriggerEffectKind::Machine: {
            // A start of 0 is moved to 1; Machine amplitudes are taken directly on the 0..7 scale,
            // not through s3.
            const unsigned a = p[0] == 0 ? 1 : std::min<unsigned>(p[0], 8);
            const unsigned z = trigger_end_zone(p[1], a, 9);
            b[kMode] = kModeMachine;
            put_mask(b, 1u << a | 1u << z);
            b[kStrengths] = static_cast<u8>(std::min<unsigned>(p[2], 7) + 8 * std::min<unsigned>(p[3], 7));
            b[kFrequency] = std::max<u8>(p[4], 1);
            // The period is copied unchanged, 0 included.
            b[kPeriod] = p[5];
            return;
        }
        case TriggerEffectKind::Raw:
            // Raw params are the whole block, mode byte included, so they overwrite the entire
            // zero fill.
            std::copy(p.begin(), p.end(), b.begin());
            return;
        case TriggerEffectKind::Off:
        // Unset and any unknown tag land here.
        default:
            b[kMode] = kModeOff;
            return;
    }
}

TriggerBlock encode_trigger_effect(const TriggerEffect& effect) {
    TriggerBlock block{};
    encode_trigger_effect(effect, block);
    return block;
}

}  // namespace tindrale::protocol
