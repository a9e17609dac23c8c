/*
 * Checks the per-tick audio helpers: block levels, the speaker mix with its chime, the speaker and
 * haptics activity holds, the encoder input and its resampler, the haptics low-pass, and
 * derive_haptics with its haptics test signal. Each test builds 512-frame blocks, either constant
 * or silent with a few frames set, runs one or more calls, and compares the output with expected
 * values, many of them computed independently in single precision. A TestSignal keeps a position
 * that mix_speaker and derive_haptics advance once per call. Tests therefore tick the same object
 * repeatedly and check where it stops. HapticsRun keeps the derive_haptics inputs and filter state
 * together so that several ticks carry state over.
 */
#include "engine/bt_audio/audio_processing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tindrale::engine::bt_audio {
namespace {

using namespace std::chrono_literals;

// Fed in as a sample, a volume and a gain to check that each helper rejects it or skips it rather
// than passing it on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every frame of the returned block is the same left/right pair.
Block constant(float left, float right) {
    Block b;
    b.fill(StereoFrame{left, right});
    return b;
}

// Reference all-zero block: cases copy it as a clean start and compare outputs against it.
const Block kSilent = constant(0.0f, 0.0f);

TEST(BlockLevel, PeakOfBothChannels) {
    struct Case {
        float left, right;
        std::uint8_t level;
    };
    // The level is the larger channel magnitude times 255, rounded and capped at 255. For example
    // 1.4/255 gives 1.4 and so 1, 0.5 gives 127.5 and so 128, and -0.25 gives 63.75 and so 64, so
    // the sign is ignored. 2.0 caps at 255. A NaN left channel is skipped, so the 0.25 right
    // channel alone gives 64.
    const Case cases[] = {
        {0.0f, 0.0f, 0},   {1.4f / 255, 0.0f, 1}, {0.0f, 1.6f / 255, 2}, {0.5f, 0.1f, 128}, {-0.25f, 0.1f, 64},
        {0.0f, -1.0f, 255}, {2.0f, 0.0f, 255},    {kNaN, 0.25f, 64},
    };
    for (const Case& c : cases) {
        Block b = kSilent;
        b[300] = {c.left, c.right};
        EXPECT_EQ(block_level(b), c.level) << c.left << " " << c.right;
    }
    // The mono overload uses the same rule: the peak of 0.6 gives 0.6 * 255 = 153.
    const std::vector<float> mono{0.1f, -0.6f, 0.2f};
    EXPECT_EQ(block_level(mono), 153);
}

TEST(MixSpeaker, SpeakerBlockFollowsRingAndVolume) {
    struct Case {
        bool ring_read;
        float volume;
        bool passes;
    };
    // The speaker block passes only when the ring was read and the volume is at or above some
    // threshold between 0.0005 and 0.0011. NaN fails. Because the chime is never restarted here,
    // the return value follows ring_read alone.
    const Case cases[] = {{true, 0.8f, true},  {true, 1.5f, true},   {true, 0.0011f, true}, {true, 0.0005f, false},
                          {true, 0.0f, false}, {true, kNaN, false},  {false, 0.8f, false}};
    Block b = kSilent;
    // Frame 0 is out of range so that clamping to [-1, 1] shows. Frame 1 is in range and must come
    // through unchanged.
    b[0] = {1.5f, -2.0f};
    b[1] = {0.3f, -0.3f};
    for (const Case& c : cases) {
        TestSignal chime(kChimeSamples);
        // The destination starts at 9 everywhere, so a case that wrote nothing would fail the
        // silence check.
        Block d = constant(9, 9);
        EXPECT_EQ(mix_speaker(b, c.ring_read, c.volume, chime, d), c.ring_read);
        if (c.passes) {
            EXPECT_EQ(d[0], (StereoFrame{1.0f, -1.0f}));  // clamped; the volume is not applied here
            EXPECT_EQ(d[1], (StereoFrame{0.3f, -0.3f}));
        } else {
            EXPECT_EQ(d, kSilent) << c.ring_read << " " << c.volume;
        }
    }
}

// The chime is 21600 samples long. Ticks 0 to 41 fill 42 * 512 = 21504 frames, and tick 42 fills
// the last 96 frames, so the chime needs 43 ticks. It keeps the return true even though the ring
// is never read.
TEST(MixSpeaker, ChimeAloneLastsFortyThreeTicks) {
    TestSignal chime(kChimeSamples);
    chime.restart();
    std::vector<float> left;
    for (int tick = 0; tick < 43; ++tick) {
        Block d;
        EXPECT_TRUE(mix_speaker(kSilent, false, 0.8f, chime, d)) << tick;
        for (const StereoFrame& f : d) {
            // The chime is mono: it is written to both channels equally.
            ASSERT_EQ(f.left, f.right);
            left.push_back(f.left);
        }
    }
    EXPECT_FALSE(chime.running());
    EXPECT_EQ(chime.position, 21600u);
    // The last tick fills 21600 - 42 * 512 = 96 frames; the rest is silent.
    for (std::size_t n = 21600; n < left.size(); ++n) ASSERT_EQ(left[n], 0.0f) << n;

    // Reference values computed independently in single precision.
    struct Ref {
        std::size_t n;
        float value;
    };
    // Sample 9600 is exactly zero and the ramp restarts after it, so the first note covers samples
    // 0 to 9599 and the second note starts at 9600.
    const Ref refs[] = {{0, 0.0f},          {1, 3.3269342e-05f},  {360, -0.080056444f},   {719, -0.29759988f},
                        {720, -0.28475353f}, {5000, -0.011574336f}, {9599, -0.00037300694f}, {9600, 0.0f},
                        {9960, -0.16824242f}, {10320, -0.34912673f}, {15000, 0.034298379f}, {20880, -0.34610775f},
                        {21240, -0.17149885f}, {21599, -0.00039104556f}};
    for (const Ref& r : refs) EXPECT_NEAR(left[r.n], r.value, 2e-6) << r.n;

    // The ramps: quiet at both ends of each note, full 0.35 in between.
    auto peak = [&](std::size_t from, std::size_t to) {
        float p = 0;
        for (std::size_t n = from; n < to; ++n) p = std::max(p, std::fabs(left[n]));
        return p;
    };
    // The 72-sample windows at the start and end of each note stay quiet, while the middle of each
    // note reaches the full 0.35.
    EXPECT_LT(peak(0, 72), 0.036f);
    EXPECT_NEAR(peak(1000, 8000), 0.35f, 0.001f);
    EXPECT_LT(peak(9600, 9672), 0.036f);
    EXPECT_NEAR(peak(11000, 20000), 0.35f, 0.001f);
    EXPECT_LT(peak(21528, 21600), 0.036f);

    // Once the chime has finished and no ring was read, the call returns false and writes silence.
    Block d;
    EXPECT_FALSE(mix_speaker(kSilent, false, 0.8f, chime, d));
    EXPECT_EQ(d, kSilent);
}

// With the speaker block at ±0.9, a chime of up to 0.35 pushes the sum past full scale, which is
// why the clamp is reached.
TEST(MixSpeaker, ChimeAddsToSpeakerSoundAndClamps) {
    TestSignal chime(kChimeSamples);
    chime.position = 5000;  // mid note 1, where the envelope is full
    Block d;
    mix_speaker(constant(0.9f, -0.9f), true, 0.8f, chime, d);
    float max_l = -2, min_r = 2;
    for (const StereoFrame& f : d) {
        max_l = std::max(max_l, f.left);
        min_r = std::min(min_r, f.right);
        ASSERT_LE(f.left, 1.0f);
        ASSERT_GE(f.right, -1.0f);
    }
    EXPECT_EQ(max_l, 1.0f);
    EXPECT_EQ(min_r, -1.0f);
    // The chime advances by exactly one block per call: 5000 + 512 = 5512.
    EXPECT_EQ(chime.position, 5512u);
}

TEST(SpeakerActivity, HoldsTwoSecondsAfterLastAudibleLevel) {
    const Clock::time_point t0 = Clock::time_point{} + 100s;
    std::optional<Clock::time_point> last;
    struct Step {
        std::uint8_t level;
        bool present;
        Clock::duration at;
        bool active;
    };
    // Level 1 is not audible and level 2 is. Last is stamped even when present is false: 2030 ms
    // is active because 2030 - 2020 = 10 ms, while 10 ms as the last stamp would give 2020 ms,
    // which is past the hold. At 4021 ms the gap from 2020 ms is 2001 ms, which is more than 2 s.
    const Step steps[] = {
        {1, true, 0ms, false},        // never audible yet
        {2, true, 10ms, true},        {0, true, 2010ms, true},  // exactly 2 s counts
        {0, true, 2010ms + 1ns, false}, {5, false, 2020ms, false},  // not present
        {0, true, 2030ms, true},       {0, true, 4021ms, false},
    };
    for (const Step& s : steps)
        EXPECT_EQ(speaker_activity(s.level, s.present, last, t0 + s.at), s.active) << s.at.count();
}

TEST(EncoderInput, RouteDecidesMonoMix) {
    // The speaker route averages the two channels into both slots: (0.8 + 0) / 2 = 0.4. The
    // headphones route keeps left and right interleaved.
    const Block d = constant(0.8f, 0.0f);
    OpusFrameInput out;
    encoder_input(d, OutputRoute::Speaker, out);
    for (float v : out) ASSERT_EQ(v, 0.4f);
    encoder_input(d, OutputRoute::Headphones, out);
    for (std::size_t i = 0; i < kOpusFrames; ++i) {
        ASSERT_EQ(out[2 * i], 0.8f);
        ASSERT_EQ(out[2 * i + 1], 0.0f);
    }
    encoder_input(constant(0.9f, 0.8f), OutputRoute::Speaker, out);  // (0.9 + 0.8) / 2 stays in range
    EXPECT_FLOAT_EQ(out[0], 0.85f);
}

TEST(ResampleToOpusFrame, LinearInterpolationOverTheBlock) {
    // The 512 block frames map onto kOpusFrames outputs, with output i at block position x = i *
    // 512 / 480. For example i = 1 gives x = 1.0667 and a value of 1.0667 / 512 = 0.0020833, and i
    // = 240 gives x = 256 and a value of 0.5.
    Block ramp;
    for (std::size_t j = 0; j < kBlockFrames; ++j)
        ramp[j] = {static_cast<float>(j) / 512.0f, -static_cast<float>(j) / 512.0f};
    OpusFrameInput out;
    resample_to_opus_frame(ramp, out);
    struct Ref {
        std::size_t i;
        float value;
    };
    const Ref refs[] = {{0, 0.0f},        {1, 0.0020833334f}, {2, 0.0041666669f}, {15, 0.03125f},
                        {240, 0.5f},      {478, 0.99583334f}, {479, 0.99791664f}};
    for (const Ref& r : refs) {
        EXPECT_FLOAT_EQ(out[2 * r.i], r.value) << r.i;
        EXPECT_FLOAT_EQ(out[2 * r.i + 1], -r.value) << r.i;
    }
    // Frame 479 sits at x = 510.93: between frames 510 and 511 only.
    Block edge = kSilent;
    // Only frame 511 is nonzero. Output 479 (x = 510.93) weights it by 0.933, and output 478 (x =
    // 509.87) only touches frames 509 and 510.
    edge[511] = {1.0f, 1.0f};
    resample_to_opus_frame(edge, out);
    EXPECT_NEAR(out[2 * 479], 0.93333f, 1e-5f);
    EXPECT_EQ(out[2 * 478], 0.0f);  // x = 509.87
}

TEST(LowPass, GainAtReferenceFrequencies) {
    struct Case {
        float hz;
        float gain;  // |H| of the biquad, computed independently
    };
    // At 48 kHz the gain is near 1 at 50 Hz, about -3 dB (0.707) at 220 Hz, and below 0.05 at 1000
    // Hz.
    for (const Case c : {Case{50, 0.99946f}, Case{150, 0.90713f}, Case{220, 0.70707f}, Case{1000, 0.04821f}}) {
        HapticsFilter filter;
        float peak = 0;
        for (int n = 0; n < 48000; ++n) {
            const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * c.hz * n / 48000.0));
            const float y = low_pass(filter, 0, x);
            // Only the last 0.2 s (samples 38400 onward) are measured, after the filter's start-up
            // transient.
            if (n >= 38400) peak = std::max(peak, std::fabs(y));
        }
        EXPECT_NEAR(peak, c.gain, 0.002f) << c.hz;
        // The filter is run on channel 0 only, so the state of channel 1 must stay zero.
        EXPECT_EQ(filter.s1[1], 0.0f);  // the other channel is untouched
    }
}

// Holds every derive_haptics input and carries filter and test state from one tick to the next.
// Here a is the loopback, b is the speaker and c is the game block. Only the game flag or the
// enabled flag lets anything through by default.
struct HapticsRun {
    Block a = kSilent, b = kSilent, c = kSilent;
    bool game = false, ring_read = false, stream = false, enabled = false;
    float gain = 1.0f;
    HapticsFilter filter;
    TestSignal test{kHapticsTestSamples};

    // Returns the haptic bytes together with derive_haptics's flag, which the tests below tie to
    // the haptics test signal.
    std::pair<HapticBytes, bool> tick() {
        HapticBytes out;
        const bool added = derive_haptics({.loopback = a,
                                           .speaker = b,
                                           .game = c,
                                           .game_haptics = game,
                                           .speaker_ring_read = ring_read,
                                           .speaker_stream_active = stream,
                                           .haptics_enabled = enabled,
                                           .haptics_gain = gain},
                                          filter, test, out);
        return {out, added};
    }
};

TEST(DeriveHaptics, GameHapticsPassUnfilteredAndDecimated) {
    HapticsRun run;
    // Game haptics bypass the low-pass, so the preset filter state must survive. With no test
    // signal running, the flag is false.
    run.c = constant(0.5f, -0.5f);
    run.game = true;
    run.filter.s1 = {0.25f, 0.5f};
    const auto [bytes, added] = run.tick();
    EXPECT_FALSE(added);
    // The 512 frames average in groups of 16 into kHapticFrames byte pairs, interleaved as left
    // then right.
    for (std::size_t k = 0; k < kHapticFrames; ++k) {
        ASSERT_EQ(bytes[2 * k], 64);  // round(127 * 16 * 0.5 * 0.0625) = round(63.5)
        ASSERT_EQ(bytes[2 * k + 1], -64);
    }
    EXPECT_EQ(run.filter.s1[0], 0.25f);  // not filtered, state kept
    EXPECT_EQ(run.filter.s1[1], 0.5f);
}

TEST(DeriveHaptics, DecimationAveragesSixteenFramesInOrder) {
    HapticsRun run;
    run.game = true;
    // Left is 1 only in group 0 (frames 0 to 15), so bytes[0] = 127. Right is -1 only in group 31
    // (frames 496 to 511), so bytes[63] = -127.
    for (std::size_t f = 0; f < kBlockFrames; ++f) run.c[f] = {f < 16 ? 1.0f : 0.0f, f >= 496 ? -1.0f : 0.0f};
    run.c[16] = {0.5f, 0.0f};  // one frame of 0.5 in frame group 1: 127 * 0.5 / 16 = 3.97 -> 4
    const auto [bytes, added] = run.tick();
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 4);
    EXPECT_EQ(bytes[62], 0);
    EXPECT_EQ(bytes[63], -127);
}

TEST(DeriveHaptics, GainClampedWhenEnabledIgnoredWhenDisabled) {
    struct Case {
        bool enabled;
        float gain;
        std::int8_t byte;
    };
    // When haptics are enabled the gain is clamped to [0, 1]: 1.5 acts as 1, -0.2 and NaN act as
    // 0, and 0.5 gives round(63.5) = 64. When haptics are disabled, game haptics still pass at
    // full scale and the gain is ignored.
    const Case cases[] = {{true, 1.0f, 127},  {true, 1.5f, 127}, {true, 0.5f, 64}, {true, -0.2f, 0},
                          {true, kNaN, 0},    {false, 0.0f, 127}, {false, -0.2f, 127}};
    for (const Case& c : cases) {
        HapticsRun run;
        run.c = constant(1.0f, 1.0f);
        run.game = true;
        run.enabled = c.enabled;
        run.gain = c.gain;
        EXPECT_EQ(run.tick().first[5], c.byte) << c.enabled << " " << c.gain;
    }
}

TEST(DeriveHaptics, SoundSourceIsSpeakerWhenStreamingElseLoopback) {
    struct Case {
        bool ring_read, stream;
        int sign;  // loopback is +0.5, speaker -0.5
    };
    // The speaker block is used only when the ring was read and the stream is active. Every other
    // case falls back to the loopback.
    for (const Case c : {Case{true, true, -1}, Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 1}}) {
        HapticsRun run;
        run.enabled = true;
        run.a = constant(0.5f, 0.5f);
        run.b = constant(-0.5f, -0.5f);
        run.ring_read = c.ring_read;
        run.stream = c.stream;
        HapticBytes bytes{};
        // At DC the low-pass gain is about 1, so the level of 0.5 settles at round(127 * 0.5) =
        // 64, with the sign of the chosen source.
        for (int i = 0; i < 40; ++i) bytes = run.tick().first;  // let the filter settle on the DC level
        EXPECT_EQ(bytes[63], 64 * c.sign) << c.ring_read << c.stream;
    }
}

TEST(DeriveHaptics, LevelOneRingBlockIsNotGameHaptics) {
    HapticsRun run;
    run.c = constant(1.4f / 255, 0.0f);
    EXPECT_EQ(block_level(run.c), 1);
    // Level 1 is below kAudibleLevel, so the ring block is not treated as game haptics and the
    // loopback drives the output.
    run.game = block_level(run.c) >= kAudibleLevel;
    run.enabled = true;
    run.a = constant(0.5f, 0.5f);
    HapticBytes bytes{};
    for (int i = 0; i < 40; ++i) bytes = run.tick().first;
    EXPECT_EQ(bytes[0], 64);  // the loopback, not the ring block
}

TEST(DeriveHaptics, SoundBelowGateGivesSilenceAndLaterInactivity) {
    HapticsRun run;
    run.enabled = true;
    // Sound below the 0.004 gate gives all-zero bytes.
    run.a = constant(0.0035f, -0.0035f);  // stays below 0.004 even with the step overshoot
    const Clock::time_point t0 = Clock::time_point{} + 10s;
    std::optional<Clock::time_point> last = t0;  // something was felt at t0
    for (int i = 0; i < 300; ++i) {
        const auto [bytes, added] = run.tick();
        for (std::int8_t b : bytes) ASSERT_EQ(b, 0) << i;
        // Each tick is 10667 µs, about 512 frames at 48 kHz. Zero bytes never refresh last, so
        // activity holds only while now - t0 ≤ 2 s.
        const Clock::time_point now = t0 + i * 10667us;
        EXPECT_EQ(haptics_activity(bytes, true, last, now), now - t0 <= 2s) << i;
    }
}

TEST(DeriveHaptics, DisabledSoundLeavesFilterUntouched) {
    HapticsRun run;
    run.a = constant(0.9f, 0.9f);
    // With haptics disabled, the sound path never runs the filter, so the preset s2 state must
    // stay exactly as it was.
    run.filter.s2 = {0.125f, -0.125f};
    const auto [bytes, added] = run.tick();
    for (std::int8_t b : bytes) ASSERT_EQ(b, 0);
    EXPECT_EQ(run.filter.s2[0], 0.125f);
    EXPECT_EQ(run.filter.s2[1], -0.125f);
}

TEST(DeriveHaptics, NaNSoundDoesNotPoisonTheFilter) {
    HapticsRun run;
    run.enabled = true;
    run.a = constant(0.5f, 0.5f);
    // The NaN appears only in the first tick. The loop restores frame 3 afterwards, and the filter
    // must settle on 64 with finite state.
    run.a[3] = {kNaN, kNaN};
    HapticBytes bytes{};
    for (int i = 0; i < 40; ++i) {
        bytes = run.tick().first;
        run.a[3] = {0.5f, 0.5f};
    }
    EXPECT_TRUE(std::isfinite(run.filter.s1[0]) && std::isfinite(run.filter.s2[1]));
    EXPECT_EQ(bytes[0], 64);
}

TEST(DeriveHaptics, LoudSoundIsFilteredUnclamped) {
    // A float mix may go past full scale; the filter takes it as it is and only the bytes saturate.
    HapticsRun run;
    run.enabled = true;
    run.gain = 0.5f;
    run.a = constant(1.5f, -1.5f);
    HapticBytes bytes{};
    for (int i = 0; i < 40; ++i) bytes = run.tick().first;  // settled on the DC level
    // The filter passes 1.5 unclamped and the gain halves it: 127 * 1.5 * 0.5 = 95.25, which
    // rounds to 95. Only the byte conversion would saturate.
    EXPECT_EQ(bytes[62], 95);  // round(63.5 * 1.5) = round(95.25)
    EXPECT_EQ(bytes[63], -95);
}

TEST(DeriveHaptics, HapticsTestAloneLeftThenPauseThenRight) {
    HapticsRun run;
    run.test.restart();
    std::vector<HapticBytes> ticks;
    // 24000 test samples span 46 full blocks (23552) plus 448 samples, so the signal needs 47
    // ticks. Each of those ticks reports the test as added, and the 48th tick does not.
    for (int i = 0; i < 47; ++i) {
        const auto [bytes, added] = run.tick();
        EXPECT_TRUE(added) << i;
        ticks.push_back(bytes);
    }
    EXPECT_FALSE(run.test.running());
    EXPECT_EQ(run.test.position, 24000u);
    EXPECT_FALSE(run.tick().second);

    auto side = [&](int tick, int channel) {
        std::vector<int> v;
        for (std::size_t k = 0; k < kHapticFrames; ++k) v.push_back(ticks[tick][2 * k + channel]);
        return v;
    };
    // A full row of silent bytes for one channel, used for the channel that is off at that point
    // of the test.
    const std::vector<int> zeros(32, 0);
    // Reference bytes computed independently in single precision (scale 127).
    EXPECT_EQ(side(0, 0), (std::vector<int>{0,  0,  0,  1,  1,  2,  3,  4,  4,  5,   5,   6,   6,   6,   6,   5,
                                            4,  3,  2,  1,  -1, -3, -4, -6, -8, -10, -12, -13, -14, -15, -16, -16}));
    EXPECT_EQ(side(0, 1), zeros);
    EXPECT_EQ(side(10, 0), (std::vector<int>{8,  25,  41,  56,  70,  82,  92,  99,  105, 107, 108,
                                             105, 100, 92,  82,  70,  57,  42,  26,  9,   -8,  -25,
                                             -41, -56, -69, -81, -91, -99, -104, -107, -107, -104}));
    EXPECT_EQ(side(20, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 6, 6, 6, 5, 5, 4, 4, 3, 2, 2,
                                             1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(side(20, 1), zeros);
    EXPECT_EQ(side(26, 0), zeros);
    EXPECT_EQ(side(26, 1), (std::vector<int>{0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, -1, -1, -2, -3, -4,
                                             -4, -5, -4, -4, -2, -1, 1,  3,  6, 7, 9, 10, 10, 10, 8,  6}));
    EXPECT_EQ(side(30, 0), zeros);
    EXPECT_EQ(side(30, 1), (std::vector<int>{-40, -50, -57, -60, -58, -52, -42, -28, -13, 4,   21,
                                             36,  49,  58,  64,  64,  60,  51,  39,  23,  5,   -13,
                                             -30, -46, -58, -66, -69, -67, -60, -49, -34, -16}));
    EXPECT_EQ(side(46, 1), (std::vector<int>{-13, -11, -8, -5, -1, 2,  4,  7,  8,  9,  9, 8, 7, 5, 4, 2,
                                             0,   -1,  -3, -3, -3, -3, -3, -2, -1, -1, 0, 0, 0, 0, 0, 0}));
    // Left only in the first 10 560 samples, right only from 13 440.
    for (int t = 0; t < 47; ++t) {
        for (std::size_t k = 0; k < kHapticFrames; ++k) {
            const std::size_t first = static_cast<std::size_t>(t) * 512 + k * 16;
            if (first >= 10560) {
                ASSERT_EQ(ticks[t][2 * k], 0) << t << " " << k;
            }
            if (first + 15 < 13440) {
                ASSERT_EQ(ticks[t][2 * k + 1], 0) << t << " " << k;
            }
        }
    }
}

TEST(DeriveHaptics, TestIsAddedAfterTheFilterAndGate) {
    HapticsRun alone;
    alone.test.restart();
    HapticsRun with_quiet_sound;
    with_quiet_sound.enabled = true;
    // Sound at 0.002 is below the gate, so with gating applied before the test signal is added,
    // both runs must give identical bytes.
    with_quiet_sound.a = constant(0.002f, 0.002f);  // gated away
    with_quiet_sound.test.restart();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(alone.tick().first, with_quiet_sound.tick().first) << i;
}

TEST(HapticsLevel, TwiceTheLargestMagnitude) {
    struct Case {
        std::int8_t value;
        std::uint8_t level;
    };
    // The level is twice the largest magnitude, capped at 255: 127 gives 254, and -128 gives 256,
    // which caps at 255. bytes[3] holds half the value, so bytes[17] always sets the peak.
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{-10, 20}, Case{100, 200}, Case{127, 254}, Case{-128, 255}}) {
        HapticBytes bytes{};
        bytes[17] = c.value;
        bytes[3] = static_cast<std::int8_t>(c.value / 2);
        EXPECT_EQ(haptics_level(bytes), c.level) << int(c.value);
    }
}

TEST(HapticsActivity, NeedsASourceAndARecentNonZeroByte) {
    const Clock::time_point t0 = Clock::time_point{} + 50s;
    HapticBytes loud{};
    loud[10] = -3;
    const HapticBytes quiet{};
    std::optional<Clock::time_point> last;
    // All-zero bytes never start activity, even with a source present.
    EXPECT_FALSE(haptics_activity(quiet, true, last, t0));
    EXPECT_FALSE(haptics_activity(loud, false, last, t0));  // no source: recorded but not active
    EXPECT_EQ(last, t0);
    // The hold is inclusive at exactly 2 s after the recorded time and lapses 1 ns later.
    EXPECT_TRUE(haptics_activity(quiet, true, last, t0 + 2s));
    EXPECT_FALSE(haptics_activity(quiet, true, last, t0 + 2s + 1ns));
    EXPECT_TRUE(haptics_activity(loud, true, last, t0 + 3s));
}

}  // namespace
}  // namespace tindrale::engine::bt_audio
