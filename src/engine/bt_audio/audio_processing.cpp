/*
 * Turns each 512-frame tick into block levels, a speaker block, Opus encoder input and haptic
 * bytes. mix_speaker builds block D from the speaker ring and the chime; encoder_input downmixes D
 * for every route but Headphones and resamples it to 480 frames; derive_haptics picks game
 * haptics, filtered sound or silence, adds the haptics test and averages groups of 16 frames into
 * bytes. The caller owns the TestSignal positions, the HapticsFilter state and the last-activity
 * times, and they carry from tick to tick, so blocks must come in playback order.
 */
#include "engine/bt_audio/audio_processing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/saturate.h"

namespace tindrale::engine::bt_audio {

namespace {

// Clamp to -1..1; NaN (a broken capture) becomes silence rather than poisoning the filter state.
float clamp_unit(float x) {
    // x == x is false only for NaN, and std::clamp would hand a NaN back unchanged.
    if (!(x == x)) return 0.0f;
    return std::clamp(x, -1.0f, 1.0f);
}

// Sound fed to the haptics filter is used as it is (a float mix may exceed 1); only a sample that
// is not finite becomes silence, since one NaN or infinity would stick in the filter state.
float finite_or_silence(float x) { return std::isfinite(x) ? x : 0.0f; }

// Peaks above 1 give 255; for example a peak of 0.2 gives 51.
std::uint8_t level_of_peak(float peak) {
    return common::saturate_round<std::uint8_t>(std::min(peak, 1.0f) * 255.0f);
}

// Chime notes: C5 then E5, with 15 ms ramps at both ends of each note.
constexpr std::uint32_t kNote1Samples = 9600;
constexpr std::uint32_t kNote2Samples = 12000;
constexpr float kNote1Omega = 3287.68f;
constexpr float kNote2Omega = 4142.19f;
constexpr float kChimeAmplitude = 0.35f;
constexpr float kRampSamples = 720.0f;

// Samples 0 to 9599 are the first note and 9600 to 21599 the second; omega is in radians per
// second, since the phase is omega times n over 48000. Each ramp factor rises linearly over 720
// samples, so u = 360 gives a gain of 0.5.
float chime_sample(std::uint32_t n) {
    const bool first = n < kNote1Samples;
    const float omega = first ? kNote1Omega : kNote2Omega;
    const float u = static_cast<float>(first ? n : n - kNote1Samples);
    const float len = static_cast<float>(first ? kNote1Samples : kNote2Samples);
    const float phase = omega * static_cast<float>(n) / 48000.0f;
    return std::sin(phase) * kChimeAmplitude * std::min(u / kRampSamples, 1.0f) *
           std::min(std::max(len - u, 0.0f) / kRampSamples, 1.0f);
}

// Haptics test: 75 Hz on the left for 0.22 s, 60 ms pause, 130 Hz on the right for 0.22 s.
constexpr std::uint32_t kTestLeftEnd = 10560;
constexpr std::uint32_t kTestRightStart = 13440;
constexpr float kTestAmplitude = 0.85f;
constexpr float kTestLeftOmega = 471.239f;
constexpr float kTestRightOmega = 816.814f;
constexpr float kPi = std::numbers::pi_v<float>;

// Low-pass at 220 Hz, Q 0.7071, 48 kHz, transposed direct form II.
constexpr float kB0 = 0.000203168f;
constexpr float kB1 = 0.000406337f;
constexpr float kB2 = 0.000203168f;
constexpr float kA1 = -1.95928f;
constexpr float kA2 = 0.960092f;
constexpr float kGate = 0.004f;

}  // namespace

// Transposed direct form II: the output uses the current input plus s1, then both states are
// updated from that output. The channel indexes two-element arrays, so it must be 0 or 1.
float low_pass(HapticsFilter& filter, std::size_t channel, float x) {
    float& s1 = filter.s1[channel];
    float& s2 = filter.s2[channel];
    const float y = kB0 * x + s1;
    s1 = kB1 * x - kA1 * y + s2;
    s2 = kB2 * x - kA2 * y;
    return y;
}

// NaN samples are skipped because fabs(NaN) > peak is false.
std::uint8_t block_level(std::span<const StereoFrame> block) {
    float peak = 0.0f;
    for (const StereoFrame& f : block) {
        const float l = std::fabs(f.left);
        const float r = std::fabs(f.right);
        if (l > peak) peak = l;
        if (r > peak) peak = r;
    }
    return level_of_peak(peak);
}

std::uint8_t block_level(std::span<const float> samples) {
    float peak = 0.0f;
    for (float s : samples) {
        const float a = std::fabs(s);
        if (a > peak) peak = a;
    }
    return level_of_peak(peak);
}

// The volume only gates the speaker samples and does not scale them. The chime is added sample by
// sample and stops partway through a block when its position reaches its length.
bool mix_speaker(const Block& b, bool speaker_ring_read, float bt_speaker_volume, TestSignal& chime, Block& d) {
    const float v = common::limit_setting(bt_speaker_volume, 0.0f, 1.0f);
    if (speaker_ring_read && v > 0.001f) {
        for (std::size_t i = 0; i < kBlockFrames; ++i) d[i] = {clamp_unit(b[i].left), clamp_unit(b[i].right)};
    } else {
        d.fill(StereoFrame{});
    }
    bool chime_added = false;
    for (std::size_t i = 0; i < kBlockFrames && chime.running(); ++i) {
        const float s = chime_sample(chime.position);
        d[i].left = clamp_unit(d[i].left + s);
        d[i].right = clamp_unit(d[i].right + s);
        ++chime.position;
        chime_added = true;
    }
    return speaker_ring_read || chime_added;
}

bool speaker_activity(std::uint8_t level, bool present, std::optional<Clock::time_point>& last_audible,
                      Clock::time_point now) {
    // The audible time is recorded even while the speaker is not present.
    if (level >= kAudibleLevel) last_audible = now;
    return present && last_audible && now - *last_audible <= kActivityHold;
}

// The step is 512/480 input frames per output frame; for example i = 479 gives x of about 510.93,
// so it blends frames 510 and 511 with a fraction of about 0.93.
void resample_to_opus_frame(std::span<const StereoFrame, kBlockFrames> in, OpusFrameInput& out) {
    for (std::size_t i = 0; i < kOpusFrames; ++i) {
        const double x = static_cast<double>(i) * 512.0 / 480.0;
        const std::size_t j = static_cast<std::size_t>(std::floor(x));
        const std::size_t j1 = std::min<std::size_t>(j + 1, kBlockFrames - 1);
        const float frac = static_cast<float>(x - static_cast<double>(j));
        out[2 * i] = in[j].left + (in[j1].left - in[j].left) * frac;
        out[2 * i + 1] = in[j].right + (in[j1].right - in[j].right) * frac;
    }
}

void encoder_input(const Block& d, OutputRoute route, OpusFrameInput& out) {
    if (route == OutputRoute::Headphones) {
        resample_to_opus_frame(d, out);
        return;
    }
    Block mono;
    for (std::size_t i = 0; i < kBlockFrames; ++i) {
        const float m = clamp_unit((d[i].left + d[i].right) * 0.5f);
        mono[i] = {m, m};
    }
    resample_to_opus_frame(mono, out);
}

// Game haptics take priority, then sound, then silence. The filter state advances only on the
// sound path, and the speaker block feeds it only when the ring was read and the stream is active.
bool derive_haptics(const HapticsInputs& in, HapticsFilter& filter, TestSignal& test, HapticBytes& out) {
    Block e;
    if (in.game_haptics) {
        e = in.game;
    } else if (in.haptics_enabled) {
        const Block& source = in.speaker_ring_read && in.speaker_stream_active ? in.speaker : in.loopback;
        for (std::size_t i = 0; i < kBlockFrames; ++i) {
            float l = low_pass(filter, 0, finite_or_silence(source[i].left));
            float r = low_pass(filter, 1, finite_or_silence(source[i].right));
            if (std::fabs(l) < kGate) l = 0.0f;
            if (std::fabs(r) < kGate) r = 0.0f;
            e[i] = {l, r};
        }
    } else {
        e.fill(StereoFrame{});
    }

    // The test goes in after the filter and the gate, so it is never filtered.
    bool test_added = false;
    for (std::size_t i = 0; i < kBlockFrames && test.running(); ++i) {
        const std::uint32_t t = test.position;
        const float tf = static_cast<float>(t);
        // The left tone's sin(pi t / 10560) window is zero at both ends. Samples 10560 to 13439
        // are the 60 ms pause. The right tone uses the same 10560-sample window and ends at sample
        // 24000.
        if (t < kTestLeftEnd) {
            const float s = kTestAmplitude * std::sin(kTestLeftOmega * tf / 48000.0f) *
                            std::sin(kPi * tf / static_cast<float>(kTestLeftEnd));
            e[i].left = clamp_unit(e[i].left + s);
        } else if (t >= kTestRightStart) {
            const float u = std::min((tf - static_cast<float>(kTestRightStart)) / static_cast<float>(kTestLeftEnd), 1.0f);
            const float s = kTestAmplitude * std::sin(kTestRightOmega * tf / 48000.0f) * std::sin(kPi * u);
            e[i].right = clamp_unit(e[i].right + s);
        }
        ++test.position;
        test_added = true;
    }

    // The gain applies whenever sound haptics are enabled, whatever the source; otherwise the
    // scale is full.
    const float g = in.haptics_enabled ? common::limit_setting(in.haptics_gain, 0.0f, 1.0f) : 1.0f;
    const float scale = 127.0f * g;
    for (std::size_t k = 0; k < kHapticFrames; ++k) {
        float sum_l = 0.0f;
        float sum_r = 0.0f;
        for (std::size_t f = k * kDecimation; f < (k + 1) * kDecimation; ++f) {
            sum_l += e[f].left;
            sum_r += e[f].right;
        }
        // Multiplying by 0.0625 averages the 16 frames; for example 16 frames at 0.5 with a gain
        // of 1 give 63.5 before rounding.
        out[2 * k] = common::saturate_round<std::int8_t>(scale * sum_l * 0.0625f);
        out[2 * k + 1] = common::saturate_round<std::int8_t>(scale * sum_r * 0.0625f);
    }
    return test_added;
}

std::uint8_t haptics_level(const HapticBytes& bytes) {
    int peak = 0;
    for (std::int8_t b : bytes) peak = std::max(peak, std::abs(static_cast<int>(b)));
    // A byte of -128 gives 256, which is capped at 255.
    return static_cast<std::uint8_t>(std::min(255, 2 * peak));
}

bool haptics_activity(const HapticBytes& bytes, bool source_in_use, std::optional<Clock::time_point>& last_nonzero,
                      Clock::time_point now) {
    // The time of the last non-zero byte is recorded even when no source is in use.
    if (std::any_of(bytes.begin(), bytes.end(), [](std::int8_t b) { return b != 0; })) last_nonzero = now;
    return source_in_use && last_nonzero && now - *last_nonzero <= kActivityHold;
}

}  // namespace tindrale::engine::bt_audio
