#pragma once
// Per-tick sound processing of the Bluetooth audio worker: block levels, the speaker block with
// the test chime, the Opus encoder input, and haptic samples derived from the game's haptic
// channels, from sound or from the haptics test. Everything works on fixed blocks; nothing here
// allocates.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/session/bt_audio_state.h"
#include "protocol/bt_audio.h"

namespace tindrale::engine::bt_audio {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kBlockFrames = 512;   // one tick at 48 kHz
inline constexpr std::size_t kOpusFrames = 480;    // one 10 ms Opus frame
inline constexpr std::size_t kHapticFrames = 32;   // 3000 frames per second
inline constexpr std::size_t kDecimation = kBlockFrames / kHapticFrames;

using Block = std::array<StereoFrame, kBlockFrames>;
// 480 stereo frames, interleaved left/right, as the Opus encoder takes them.
using OpusFrameInput = std::array<float, 2 * kOpusFrames>;
using protocol::bt_audio::HapticBytes;
using protocol::bt_audio::OutputRoute;

// A block whose level reaches this counts as audible (speaker) or as game haptics.
inline constexpr std::uint8_t kAudibleLevel = 2;
// Speaker and haptics stay active this long after their last audible block.
inline constexpr std::chrono::seconds kActivityHold{2};

inline constexpr std::uint32_t kChimeSamples = 21600;        // 0.45 s: two notes
inline constexpr std::uint32_t kHapticsTestSamples = 24000;  // 0.5 s: left, pause, right

// A test signal's sample position; it plays while the position is below its length. A request
// restarts it from the first sample.
struct TestSignal {
    explicit TestSignal(std::uint32_t length_samples) : length(length_samples), position(length_samples) {}
    void restart() { position = 0; }
    bool running() const { return position < length; }

    std::uint32_t length;
    std::uint32_t position;
};

// Second-order low-pass state per channel (left, right), carried from tick to tick.
struct HapticsFilter {
    std::array<float, 2> s1{};
    std::array<float, 2> s2{};
};

// One sample of channel 0 (left) or 1 (right) through the 220 Hz low-pass.
float low_pass(HapticsFilter& filter, std::size_t channel, float x);

// round(min(peak, 1) * 255) of the largest absolute sample (both channels); NaN samples are
// ignored.
std::uint8_t block_level(std::span<const StereoFrame> block);
std::uint8_t block_level(std::span<const float> samples);

// Speaker block D: B (clamped to -1..1) when the ring was read and the volume is above 0.001,
// else silence; then the chime, while it runs, added to both channels. Returns whether the
// speaker is present this tick (ring read, or the chime added samples). Advances the chime.
bool mix_speaker(const Block& b, bool speaker_ring_read, float bt_speaker_volume, TestSignal& chime, Block& d);

// Whether the speaker counts as active: present, and a level of at least 2 now or within the
// last 2 s. Updates the time of the last audible level.
bool speaker_activity(std::uint8_t level, bool present, std::optional<Clock::time_point>& last_audible,
                      Clock::time_point now);

// Encoder input from block D: kept as it is for the Headphones route, otherwise every frame
// becomes the clamped mono mix on both channels; then resampled to 480 frames.
void encoder_input(const Block& d, OutputRoute route, OpusFrameInput& out);

// 512 frames to 480 by linear interpolation (position in double precision, fraction in single).
void resample_to_opus_frame(std::span<const StereoFrame, kBlockFrames> in, OpusFrameInput& out);

struct HapticsInputs {
    const Block& loopback;       // A
    const Block& speaker;        // B
    const Block& game;           // C
    bool game_haptics = false;   // the level of C reached 2
    bool speaker_ring_read = false;
    bool speaker_stream_active = false;
    bool haptics_enabled = false;  // bt_haptics_enabled
    float haptics_gain = 0.0f;     // bt_haptics_gain
};

// The 64 haptic bytes (left 0, right 0, left 1, ...): the game's haptic channels unfiltered, or
// sound low-passed at 220 Hz and gated, plus the haptics test; scaled and decimated by 16.
// Returns whether the haptics test added samples. Advances the test and the filter.
bool derive_haptics(const HapticsInputs& in, HapticsFilter& filter, TestSignal& test, HapticBytes& out);

// min(255, 2 * largest absolute byte), -128 counting as 128.
std::uint8_t haptics_level(const HapticBytes& bytes);

// Whether haptics count as active: a source in use (game haptics, sound haptics enabled, or the
// test added samples) and a non-zero byte now or within the last 2 s. Updates the time of the last
// non-zero byte.
bool haptics_activity(const HapticBytes& bytes, bool source_in_use, std::optional<Clock::time_point>& last_nonzero,
                      Clock::time_point now);

}  // namespace tindrale::engine::bt_audio
