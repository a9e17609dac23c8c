/*
 * Checks the DsxOverride record and the DsxOverrideSlot that holds it. A fresh record has every
 * part unset, and cleared(n) carries generation n+1. The slot gives each record its own generation
 * on publish or clear, whatever generation the caller filled in. A record a reader has already
 * loaded keeps its values after later publishes. Concurrent writers still give increasing
 * generations, and publish_if_current refuses a change made from a record that has since been
 * replaced.
 */
#include "engine/session/dsx_override.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tindrale::engine {
namespace {

using protocol::TriggerEffect;
using protocol::TriggerEffectKind;

// Builds a record with every optional part marked present or set, for use as the payload of
// publish calls. Its generation stays at the default because the slot numbers records itself.
DsxOverride everything_set() {
    DsxOverride d;
    d.override_active = true;
    d.left_trigger = TriggerEffect::weapon(2, 6, 7);
    d.right_trigger = TriggerEffect::feedback(1, 8);
    d.mute_led = kMutePulse;
    d.colour_present = true;
    d.colour = {255, 0, 128};
    d.player_leds_present = true;
    d.player_leds = 0xFF;
    return d;
}

// A default record stores 255 in both trigger kinds and in mute_led, and the *_set predicates
// report each of these as unset.
TEST(DsxOverride, StartsWithNothingSet) {
    const DsxOverride d;
    EXPECT_EQ(d.generation, 0u);
    EXPECT_FALSE(d.override_active);
    EXPECT_EQ(static_cast<int>(d.left_trigger.kind), 255);
    EXPECT_EQ(static_cast<int>(d.right_trigger.kind), 255);
    EXPECT_EQ(d.mute_led, 255);
    EXPECT_FALSE(d.left_set());
    EXPECT_FALSE(d.right_set());
    EXPECT_FALSE(d.mute_set());
    EXPECT_FALSE(d.colour_present);
    EXPECT_FALSE(d.player_leds_present);
}

TEST(DsxOverride, SetMarkersAndPlayerMask) {
    const DsxOverride d = everything_set();
    EXPECT_TRUE(d.left_set());
    EXPECT_TRUE(d.right_set());
    EXPECT_TRUE(d.mute_set());
    EXPECT_EQ(d.player_mask(), 0x1F);
    // Set-ness follows the marker, not whether the effect does anything: an Off trigger and
    // kMuteOff both still count as set.
    DsxOverride off = d;
    off.left_trigger = TriggerEffect::off();
    off.mute_led = kMuteOff;
    // The 0xFF stored in everything_set reads back as 0x1F through player_mask.
    EXPECT_TRUE(off.left_set());  // Off is an effect, not "unset"
    EXPECT_TRUE(off.mute_set());
}

TEST(DsxOverride, ClearedRecordDropsEverythingWithTheNextGeneration) {
    // The argument is the previous generation, so cleared(41) is stamped 42 and has every part
    // unset.
    const DsxOverride c = DsxOverride::cleared(41);
    EXPECT_EQ(c.generation, 42u);
    EXPECT_FALSE(c.override_active);
    EXPECT_EQ(c.left_trigger.kind, TriggerEffectKind::Unset);
    EXPECT_EQ(c.right_trigger.kind, TriggerEffectKind::Unset);
    EXPECT_EQ(c.mute_led, kMuteUnset);
    EXPECT_FALSE(c.colour_present);
    EXPECT_FALSE(c.player_leds_present);
}

TEST(DsxOverrideSlot, PublishNumbersGenerationsAndKeepsOldRecordsAlive) {
    DsxOverrideSlot slot;
    const auto first = slot.load();
    EXPECT_EQ(first->generation, 0u);

    DsxOverride next = everything_set();
    // publish ignores this 999 and returns the next generation after 0, which is 1.
    next.generation = 999;  // the slot numbers records itself
    EXPECT_EQ(slot.publish(next), 1u);
    const auto held = slot.load();
    EXPECT_EQ(held->generation, 1u);
    EXPECT_TRUE(held->override_active);
    EXPECT_EQ(held->colour, (std::array<std::uint8_t, 3>{255, 0, 128}));

    // clear returns 2, and the stored record equals cleared(1), the cleared record that follows
    // generation 1.
    EXPECT_EQ(slot.clear(), 2u);
    const auto cleared = slot.load();
    EXPECT_EQ(*cleared, DsxOverride::cleared(1));
    // A record loaded before stays intact for its holder.
    EXPECT_TRUE(held->override_active);
    EXPECT_EQ(held->generation, 1u);
    EXPECT_EQ(first->generation, 0u);

    // Clearing twice still gives a new generation, so sessions assert the profile again.
    EXPECT_EQ(slot.clear(), 3u);
}

// Three threads each make 500 writes, mixing clear and publish, while a reader checks that
// generations never go down. Each write adds exactly one to the generation, so the final value is
// 3 × 500 = 1500.
TEST(DsxOverrideSlot, ConcurrentPublishersAndReadersSeeIncreasingGenerations) {
    DsxOverrideSlot slot;
    constexpr int kPublishers = 3;
    constexpr int kEach = 500;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::uint64_t last = 0;
        while (!done.load()) {
            const auto r = slot.load();
            EXPECT_GE(r->generation, last);
            last = r->generation;
        }
    });
    std::vector<std::thread> publishers;
    for (int t = 0; t < kPublishers; ++t) {
        publishers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The offset t makes each thread clear at different iterations, so clears and
                // publishes interleave across threads.
                if ((i + t) % 7 == 0) {
                    slot.clear();
                } else {
                    slot.publish(everything_set());
                }
            }
        });
    }
    for (auto& p : publishers) p.join();
    done = true;
    reader.join();
    EXPECT_EQ(slot.load()->generation, static_cast<std::uint64_t>(kPublishers * kEach));
}

// publish_if_current takes the generation the change was derived from. It publishes only if that
// generation is still current, and otherwise returns nullopt and leaves the stored record alone.
TEST(DsxOverrideSlot, PublishIfCurrentLosesToANewerRecord) {
    DsxOverrideSlot slot;
    const std::uint64_t read_at = slot.load()->generation;
    // A reset lands between reading the record and publishing the change derived from it.
    EXPECT_EQ(slot.clear(), 1u);
    EXPECT_FALSE(slot.publish_if_current(read_at, everything_set()).has_value());
    EXPECT_FALSE(slot.load()->override_active);
    EXPECT_EQ(slot.load()->generation, 1u);

    // With the current generation 1 passed in, the publish goes through and returns the next
    // generation, 2.
    EXPECT_EQ(slot.publish_if_current(1, everything_set()), std::optional<std::uint64_t>(2));
    EXPECT_TRUE(slot.load()->override_active);
}

}  // namespace
}  // namespace tindrale::engine
