/*
 * Checks that trigger_effect_for_preset turns each fixed preset into one set effect, and that the
 * Custom preset builds its effect from the fields of a CustomTriggerConfig. Both tests are tables
 * of input and expected effect, checked in a loop.
 */
#include "engine/session/trigger_presets.h"

#include <gtest/gtest.h>

namespace tindrale::engine {
namespace {

using config::CustomTriggerConfig;
using config::CustomTriggerMode;
using config::TriggerPreset;
using protocol::TriggerEffect;

TEST(TriggerPresets, BuiltInEffects) {
    // A default configuration is passed for every row. The built-in rows expect it to be ignored,
    // and the Custom row's expectation rests on its defaults.
    const CustomTriggerConfig custom;
    struct Case {
        TriggerPreset preset;
        TriggerEffect effect;
    };
    const Case cases[] = {
        {TriggerPreset::Off, TriggerEffect::off()},
        {TriggerPreset::Soft, TriggerEffect::feedback(2, 3)},
        {TriggerPreset::Rigid, TriggerEffect::feedback(1, 6)},
        {TriggerPreset::Weapon, TriggerEffect::weapon(2, 6, 7)},
        {TriggerPreset::Bow, TriggerEffect::bow(1, 7, 6, 7)},
        {TriggerPreset::Slope, TriggerEffect::slope(1, 8, 2, 7)},
        {TriggerPreset::Pulse, TriggerEffect::vibration(1, 5, 35)},
        {TriggerPreset::Machine, TriggerEffect::machine(2, 8, 2, 6, 28, 2)},
        {TriggerPreset::Galloping, TriggerEffect::galloping(1, 8, 1, 5, 8)},
        // The default custom configuration: Feedback, start 1, strength 5.
        {TriggerPreset::Custom, TriggerEffect::feedback(1, 5)},
    };
    for (const auto& c : cases) {
        // The preset's number is streamed into the failure message, so a failing row can be told
        // apart from the others.
        EXPECT_EQ(trigger_effect_for_preset(c.preset, custom), c.effect) << static_cast<int>(c.preset);
    }
}

// The expectations show out-of-range settings pulled into range and zero settings raised.
TEST(TriggerPresets, CustomMapping) {
    struct Case {
        const char* name;
        // The braces fill these six fields in this order, so each row's numbers line up with these
        // names.
        CustomTriggerConfig config;  // mode, start, end, strength, secondary, frequency
        TriggerEffect effect;
    };
    // The rows as traced. "feedback strength 0" has start 12 and is expected as start 9 with
    // strength 1. Strength 20 is expected as 8. A 250 Hz vibration is expected at 100, and the
    // galloping frequency of 101 is also expected at 100.
    const Case cases[] = {
        {"feedback strength 0", {CustomTriggerMode::Feedback, 12, 0, 0, 0, 0}, TriggerEffect::feedback(9, 1)},
        {"feedback strength 20", {CustomTriggerMode::Feedback, 4, 0, 20, 0, 0}, TriggerEffect::feedback(4, 8)},
        {"weapon", {CustomTriggerMode::Weapon, 0, 0, 0, 0, 0}, TriggerEffect::weapon(2, 3, 1)},
        {"weapon end", {CustomTriggerMode::Weapon, 9, 12, 3, 0, 0}, TriggerEffect::weapon(7, 8, 3)},
        {"bow", {CustomTriggerMode::Bow, 8, 9, 0, 9, 0}, TriggerEffect::bow(7, 8, 1, 8)},
        {"slope", {CustomTriggerMode::Slope, 2, 5, 0, 0, 0}, TriggerEffect::slope(2, 5, 1, 1)},
        {"slope end", {CustomTriggerMode::Slope, 9, 9, 3, 4, 0}, TriggerEffect::slope(8, 9, 3, 4)},
        {"vibration", {CustomTriggerMode::Vibration, 3, 0, 0, 0, 0}, TriggerEffect::vibration(3, 1, 1)},
        {"vibration 250 Hz", {CustomTriggerMode::Vibration, 3, 0, 5, 0, 250}, TriggerEffect::vibration(3, 5, 100)},
        {"machine strength 0", {CustomTriggerMode::Machine, 0, 0, 0, 0, 0}, TriggerEffect::machine(1, 2, 0, 0, 1, 2)},
        {"machine", {CustomTriggerMode::Machine, 3, 7, 5, 20, 40}, TriggerEffect::machine(3, 7, 4, 7, 40, 2)},
        {"galloping", {CustomTriggerMode::Galloping, 9, 2, 5, 5, 101}, TriggerEffect::galloping(8, 9, 1, 4, 100)},
    };
    for (const auto& c : cases) {
        // Puts the row's name in any failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trigger_effect_for_preset(TriggerPreset::Custom, c.config), c.effect);
    }
}

}  // namespace
}  // namespace tindrale::engine
