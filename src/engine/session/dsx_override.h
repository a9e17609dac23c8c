#pragma once
// What a game mod asked for over DSX UDP: trigger effects, the mute LED, the lightbar colour and
// the player LEDs. The mod server publishes a whole new record for every change; sessions load
// the current one once per report and when they publish their snapshot.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "common/atomic_shared.h"
#include "protocol/trigger_effect.h"

namespace tindrale::engine {

// Mute-LED values of a mod request; kMuteUnset means "not set by the mod".
inline constexpr std::uint8_t kMuteUnset = 255;
inline constexpr std::uint8_t kMuteOff = 0;
inline constexpr std::uint8_t kMuteOn = 1;
inline constexpr std::uint8_t kMutePulse = 2;

struct DsxOverride {
    std::uint64_t generation = 0;  // +1 on every publish
    bool override_active = false;
    protocol::TriggerEffect left_trigger = protocol::TriggerEffect::unset();
    protocol::TriggerEffect right_trigger = protocol::TriggerEffect::unset();
    std::uint8_t mute_led = kMuteUnset;
    bool colour_present = false;
    std::array<std::uint8_t, 3> colour{};  // red, green, blue
    bool player_leds_present = false;
    std::uint8_t player_leds = 0;  // only the low 5 bits are lit

    bool left_set() const { return left_trigger.kind != protocol::TriggerEffectKind::Unset; }
    bool right_set() const { return right_trigger.kind != protocol::TriggerEffectKind::Unset; }
    bool mute_set() const { return mute_led != kMuteUnset; }
    std::uint8_t player_mask() const { return player_leds & 0x1F; }

    // The record that clears every override: the next generation, both effects and the mute
    // value unset, no colour, no player LEDs, inactive.
    static DsxOverride cleared(std::uint64_t previous_generation);

    bool operator==(const DsxOverride&) const = default;
};

// The slot through which the mod server hands its record to every session. Loads never wait;
// publishing numbers each new record with the next generation, so readers can tell it is new.
class DsxOverrideSlot {
public:
    DsxOverrideSlot();
    DsxOverrideSlot(const DsxOverrideSlot&) = delete;
    DsxOverrideSlot& operator=(const DsxOverrideSlot&) = delete;

    // The current record; it stays valid for the holder after later publishes.
    std::shared_ptr<const DsxOverride> load() const { return current_.load(); }

    // Publishes `next` with the generation after the current one; returns that generation.
    std::uint64_t publish(DsxOverride next);

    // Publishes `next` only while the current record still has `expected_generation`, so a
    // record derived from an older one never replaces a newer publish; returns the new
    // generation, or nothing when another publish came first.
    std::optional<std::uint64_t> publish_if_current(std::uint64_t expected_generation, DsxOverride next);

    // Publishes DsxOverride::cleared; returns the new generation.
    std::uint64_t clear();

private:
    // Stores `next` as the record after `generation`; the caller holds publish_mutex_.
    std::uint64_t store_after(std::uint64_t generation, DsxOverride next);

    std::mutex publish_mutex_;  // publishers only: keeps generations strictly increasing
    common::AtomicShared<DsxOverride> current_;
};

}  // namespace tindrale::engine
