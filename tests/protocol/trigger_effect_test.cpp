#include "protocol/trigger_effect.h"

#include <gtest/gtest.h>

#include <vector>

namespace tindrale::protocol {
namespace {

std::vector<std::uint8_t> block(const TriggerEffect& e) {
    const auto b = encode_trigger_effect(e);
    return {b.begin(), b.end()};
}

// 3-bit strength of zone z in a Feedback/Slope/Vibration block.
unsigned zone_value(const std::vector<std::uint8_t>& b, unsigned z) {
    const std::uint32_t word = b[3] | b[4] << 8 | b[5] << 16 | static_cast<std::uint32_t>(b[6]) << 24;
    return word >> (3 * z) & 7;
}

TEST(TriggerEffect, BlocksOfTheDocumentedExamples) {
    struct Case {
        const char* name;
        TriggerEffect effect;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"off", TriggerEffect::off(), {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"feedback 0 8", TriggerEffect::feedback(0, 8), {0x21, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0}},
        {"weapon 0 0 0", TriggerEffect::weapon(0, 0, 0), {0x25, 0x0C, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0}},
        // zones 9 only, amplitude s(5)=4, frequency 0 sent as 1
        {"vibration 9 5 0", TriggerEffect::vibration(12, 5, 0), {0x26, 0x00, 0x02, 0, 0, 0, 0x20, 0, 0, 1, 0}},
        // zones 1 and 7, strength s(6)=5 + 8*s(7)=6
        {"bow 1 7 6 7", TriggerEffect::bow(1, 7, 6, 7), {0x22, 0x82, 0x00, 5 + 8 * 6, 0, 0, 0, 0, 0, 0, 0}},
        // zones 1 and 8, feet 1 and 5, frequency 8
        {"galloping", TriggerEffect::galloping(1, 8, 1, 5, 8), {0x23, 0x02, 0x01, 1 + 8 * 5, 8, 0, 0, 0, 0, 0, 0}},
        // second foot not past the first: f1 + 1
        {"galloping feet", TriggerEffect::galloping(3, 2, 9, 2, 0), {0x23, 0x18, 0x00, 6 + 8 * 7, 1, 0, 0, 0, 0, 0, 0}},
        {"machine start 0", TriggerEffect::machine(0, 0, 9, 3, 0, 7), {0x27, 0x06, 0x00, 7 + 8 * 3, 1, 7, 0, 0, 0, 0, 0}},
        {"machine start 9", TriggerEffect::machine(9, 0, 0, 0, 5, 2), {0x27, 0x00, 0x03, 0, 5, 2, 0, 0, 0, 0, 0}},
        {"raw", TriggerEffect::raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"unset", TriggerEffect::unset(), {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(block(c.effect), c.bytes);
    }
}

TEST(TriggerEffect, SlopeRampsOverItsZonesOnly) {
    const auto b = block(TriggerEffect::slope(1, 8, 2, 7));
    EXPECT_EQ(b[0], 0x21);
    EXPECT_EQ(b[1] | b[2] << 8, 0x1FE);  // zones 1..8
    const unsigned expected[] = {1, 2, 2, 3, 4, 5, 5, 6};
    for (unsigned z = 1; z <= 8; ++z) EXPECT_EQ(zone_value(b, z), expected[z - 1]) << z;
    EXPECT_EQ(zone_value(b, 0), 0u);
    EXPECT_EQ(zone_value(b, 9), 0u);

    // A falling slope, and an end not past the start (one step to the next zone).
    const auto down = block(TriggerEffect::slope(8, 3, 8, 1));
    EXPECT_EQ(down[1] | down[2] << 8, 0x300);
    EXPECT_EQ(zone_value(down, 8), 7u);
    EXPECT_EQ(zone_value(down, 9), 0u);
}

TEST(TriggerEffect, EqualityLooksAtTheUsedParameters) {
    auto a = TriggerEffect::feedback(2, 3);
    auto b = a;
    b.params[5] = 9;  // not used by Feedback
    EXPECT_EQ(a, b);
    b.params[1] = 4;
    EXPECT_NE(a, b);
    EXPECT_NE(TriggerEffect::off(), TriggerEffect::unset());
}

TEST(TriggerEffect, EncoderDoesNotCapFrequency) {
    // The custom mapping caps the frequency at 100; the encoder sends what it is given.
    EXPECT_EQ(block(TriggerEffect::vibration(0, 1, 250))[9], 250);
    EXPECT_EQ(block(TriggerEffect::galloping(0, 9, 0, 0, 0))[4], 1);
}

}  // namespace
}  // namespace tindrale::protocol
