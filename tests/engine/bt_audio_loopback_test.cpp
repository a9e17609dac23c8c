/*
 * Tests the loopback capture path. The first part checks which endpoint mix formats
 * read_mix_format accepts. The second part checks how LoopbackCapture drains scripted packets from
 * a fake endpoint into a LoopbackRing as stereo 48 kHz frames. Capture pairs a shared
 * FakeLoopbackScript with a ring: a test opens a capture on the script, queues packets, calls
 * drain, and then pops the ring to compare. drain converts 16-bit and float samples, keeps the
 * first two channels or duplicates mono, resamples other rates, and cuts the ring back to its
 * newest frames. Outside Windows, one more test records a real tone from a PulseAudio monitor when
 * the environment enables it.
 */
#include "engine/bt_audio/bt_audio_loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string_view>
#include <thread>
#include <vector>

#include "fakes/fake_loopback.h"
#include "test_support/spectrum.h"
#include "test_support/temp_dir.h"

namespace tindrale::engine::bt_audio {
namespace {

using fakes::FakeLoopbackPacket;
using fakes::FakeLoopbackScript;
using fakes::sample_bytes;
using platform::WaveFormat;

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

// Builds a format with no extension bytes.
WaveFormat plain(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return WaveFormat{tag, channels, rate, bits, 0, {}};
}

// Builds a 2-channel 48 kHz extensible format. Its sub-format starts with sub_tag and has a fixed
// remainder. The default extension size of 22 is the one the accepted cases use.
WaveFormat extensible(std::uint32_t sub_tag, std::uint16_t bits, std::uint16_t extension = 22) {
    WaveFormat f{kExtensible, 2, 48000, bits, extension, {}};
    f.sub_format = {sub_tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    return f;
}

TEST(LoopbackMixFormat, AcceptsFloatAndSixteenBitOnly) {
    struct Case {
        const char* name;
        std::optional<WaveFormat> format;
        Result<MixFormat, std::string> expected;
    };
    // Changing one trailing byte leaves everything equal to the accepted float case except the
    // sub-format identifier.
    WaveFormat other_guid = extensible(3, 32);
    other_guid.sub_format.data4[7] = 0x72;
    // Only 32-bit float and 16-bit PCM are accepted, either plain or extensible. Zero channels or
    // a zero rate is rejected before the tag is looked at. Errors show the tag as four hex digits
    // and the bit depth.
    const Case cases[] = {
        {"none", std::nullopt, err(std::string("GetMixFormat returned null"))},
        {"no channels", plain(kFloat, 0, 48000, 32), err(std::string("Invalid WASAPI mix format (0 channels or rate)"))},
        {"no rate", plain(kFloat, 2, 0, 32), err(std::string("Invalid WASAPI mix format (0 channels or rate)"))},
        {"float", plain(kFloat, 2, 48000, 32), MixFormat{2, 48000, SampleKind::Float32}},
        {"pcm 16", plain(kPcm, 1, 44100, 16), MixFormat{1, 44100, SampleKind::Int16}},
        {"pcm 24", plain(kPcm, 2, 48000, 24), err(std::string("Unsupported WASAPI format tag 0x0001 (24-bit)"))},
        {"other tag", plain(0x0055, 2, 48000, 16), err(std::string("Unsupported WASAPI format tag 0x0055 (16-bit)"))},
        {"extensible pcm", extensible(1, 16), MixFormat{2, 48000, SampleKind::Int16}},
        {"extensible float", extensible(3, 32), MixFormat{2, 48000, SampleKind::Float32}},
        {"extensible float 24", extensible(3, 24), err(std::string("Unsupported WASAPI extensible format (24-bit)"))},
        {"short extension", extensible(3, 32, 21), err(std::string("Unsupported WASAPI extensible format (32-bit)"))},
        {"other guid", other_guid, err(std::string("Unsupported WASAPI extensible format (32-bit)"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing format is passed as a null pointer.
        const auto got = read_mix_format(c.format ? &*c.format : nullptr);
        ASSERT_EQ(got.ok(), c.expected.ok());
        if (got)
            EXPECT_EQ(*got, *c.expected);
        else
            EXPECT_EQ(got.error().to_string(), c.expected.error());
    }
}

// A capture over a scripted endpoint, drained once.
struct Capture {
    // The format must be set before open, which reads it.
    explicit Capture(WaveFormat format) { script->format = format; }

    // The factory lambda opens the fake over the shared script, so packets pushed after opening
    // still reach the capture.
    LoopbackCapture open() {
        auto capture = LoopbackCapture::open([this] { return fakes::open_fake_loopback(script); });
        EXPECT_TRUE(capture) << (capture ? "" : capture.error().to_string());
        return std::move(*capture);
    }

    // Empties the ring under its lock into a vector sized to the ring's current count. The
    // lambda's return value is not used here.
    std::vector<StereoFrame> ring_frames() {
        std::vector<StereoFrame> out(ring.size());
        ring.with_lock([&](auto& locked) {
            locked.pop(out);
            return 0;
        });
        return out;
    }

    // Shared between the test and the fake endpoint, which reads packets from it and records
    // released frame counts in it.
    std::shared_ptr<FakeLoopbackScript> script = std::make_shared<FakeLoopbackScript>();
    LoopbackRing ring{kLoopbackRingFrames};
};

// Interleaved stereo: left rises by 0.001 per frame from start, and right is its negation.
std::vector<float> stereo_ramp(std::uint32_t frames, float start) {
    std::vector<float> v;
    for (std::uint32_t i = 0; i < frames; ++i) {
        v.push_back(start + static_cast<float>(i) * 0.001f);
        v.push_back(-(start + static_cast<float>(i) * 0.001f));
    }
    return v;
}

TEST(LoopbackCapture, FloatStereoAt48kHzGoesStraightIntoTheRing) {
    Capture c(plain(kFloat, 2, 48000, 32));
    auto capture = c.open();
    // Three packets of 480 frames each, starting at 0, 0.1 and 0.2. Each one is released with its
    // full frame count.
    for (int p = 0; p < 3; ++p) c.script->packets.push_back({sample_bytes(stereo_ramp(480, 0.1f * p)), 480});
    ASSERT_TRUE(capture.drain(c.ring));
    EXPECT_EQ(c.ring.size(), 1440u);
    EXPECT_EQ(c.script->released, (std::vector<std::uint32_t>{480, 480, 480}));

    Block block;
    // take_block removes one 512-frame block from the front of the ring.
    take_block(c.ring, block);
    EXPECT_EQ(c.ring.size(), 1440u - 512u);
    EXPECT_FLOAT_EQ(block[0].left, 0.0f);
    EXPECT_FLOAT_EQ(block[1].right, -0.001f);
    EXPECT_FLOAT_EQ(block[480].left, 0.1f);  // the second packet follows the first
}

TEST(LoopbackCapture, ConvertsSampleFormatsAndChannels) {
    struct Case {
        const char* name;
        WaveFormat format;
        std::vector<std::uint8_t> bytes;
        std::uint32_t frames;
        bool silent;
        std::vector<StereoFrame> expected;
    };
    // 16-bit samples are divided by 32768, so -32768 becomes -1 and 16384 becomes 0.5, and mono is
    // copied to both channels. With six channels only the first two are kept. The frame count is
    // limited by the bytes present: 3 floats give 1 frame. A silent flag, or no data, yields the
    // packet's frame count of silence.
    const Case cases[] = {
        {"16-bit mono", plain(kPcm, 1, 48000, 16), sample_bytes(std::vector<std::int16_t>{-32768, 16384, 32767}), 3,
         false, {{-1.0f, -1.0f}, {0.5f, 0.5f}, {32767.0f / 32768.0f, 32767.0f / 32768.0f}}},
        {"six channels", plain(kFloat, 6, 48000, 32),
         sample_bytes(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, -0.1f, -0.2f, -0.3f, -0.4f, -0.5f, -0.6f}),
         2, false, {{0.1f, 0.2f}, {-0.1f, -0.2f}}},
        {"incomplete last frame ignored", plain(kFloat, 2, 48000, 32), sample_bytes(std::vector<float>{0.1f, 0.2f, 0.3f}),
         2, false, {{0.1f, 0.2f}}},
        {"silent flag", plain(kFloat, 2, 48000, 32), sample_bytes(std::vector<float>(960, 0.5f)), 480, true,
         std::vector<StereoFrame>(480)},
        {"no data", plain(kPcm, 2, 48000, 16), {}, 4, false, std::vector<StereoFrame>(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture cap(c.format);
        auto capture = cap.open();
        cap.script->packets.push_back({c.bytes, c.frames, c.silent});
        ASSERT_TRUE(capture.drain(cap.ring));
        EXPECT_EQ(cap.ring_frames(), c.expected);
    }
}

TEST(LoopbackCapture, ResamplesFrom44100CarryingPositionAndLastFrame) {
    // 441 input frames at 44.1 kHz become exactly 480 output frames, a step of 441 / 480 = 0.91875
    // input frames per output. Position 0 is the previous packet's last frame, which is zero
    // before any capture, and input frame k sits at position k + 1.
    Capture c(plain(kFloat, 2, 44100, 32));
    auto capture = c.open();
    const std::vector<float> first = stereo_ramp(441, 0.0f);
    const std::vector<float> second = stereo_ramp(441, 0.5f);
    c.script->packets.push_back({sample_bytes(first), 441});
    ASSERT_TRUE(capture.drain(c.ring));
    auto out = c.ring_frames();
    ASSERT_EQ(out.size(), 480u);
    EXPECT_EQ(out[0], (StereoFrame{0.0f, 0.0f}));  // the last frame before the capture began
    // Output 2 sits at input position 1.8375: between input frames 0 and 1.
    EXPECT_NEAR(out[2].left, 0.0f + 0.001f * 0.8375f, 1e-6);

    c.script->packets.push_back({sample_bytes(second), 441});
    ASSERT_TRUE(capture.drain(c.ring));
    out = c.ring_frames();
    ASSERT_EQ(out.size(), 480u);  // exactly: the position does not drift
    // The first output of a packet is the previous packet's last frame (position 0 again).
    EXPECT_EQ(out[0], (StereoFrame{first[2 * 440], first[2 * 440 + 1]}));
    // Output 1 sits at position 0.91875, between the last frame of the first packet (0.44) and the
    // first frame of the second packet (0.5).
    EXPECT_NEAR(out[1].left, first[2 * 440] + (0.5f - first[2 * 440]) * 0.91875f, 1e-6);
}

TEST(LoopbackCapture, RingIsCutBackAfterADrain) {
    // Up to 2400 frames are all kept. Anything beyond that is cut back to the newest 1440, so 2401
    // and 9700 both end with 1440 frames.
    for (const std::uint32_t frames : {2400u, 2401u, 9700u}) {
        SCOPED_TRACE(frames);
        Capture c(plain(kFloat, 2, 48000, 32));
        auto capture = c.open();
        std::vector<float> samples;
        for (std::uint32_t i = 0; i < frames; ++i) {
            samples.push_back(static_cast<float>(i));
            samples.push_back(0.0f);
        }
        c.script->packets.push_back({sample_bytes(samples), frames});
        ASSERT_TRUE(capture.drain(c.ring));
        const auto out = c.ring_frames();
        const std::size_t kept = frames > 2400 ? 1440 : frames;
        ASSERT_EQ(out.size(), kept);
        EXPECT_EQ(out.back().left, static_cast<float>(frames - 1));  // the newest frames stay
        EXPECT_EQ(out.front().left, static_cast<float>(frames - kept));
    }
}

TEST(LoopbackCapture, ShortRingGivesSilenceAndKeepsItsFrames) {
    // Holds 511 frames, one short of a block.
    LoopbackRing ring{kLoopbackRingFrames};
    std::vector<StereoFrame> frames(511, StereoFrame{0.25f, 0.25f});
    ring.push(frames);
    Block block;
    block.fill(StereoFrame{1.0f, 1.0f});
    // take_block needs a whole block. Otherwise it writes silence over the prefilled ones and
    // leaves the ring as it was.
    take_block(ring, block);
    EXPECT_EQ(ring.size(), 511u);
    for (const StereoFrame& f : block) ASSERT_EQ(f, StereoFrame{});
}

TEST(LoopbackCapture, OpenAndDrainErrorsAreTexts) {
    {
        // An unsupported format fails open with the same text read_mix_format gives.
        Capture c(plain(kPcm, 2, 48000, 24));
        auto capture = LoopbackCapture::open([&] { return fakes::open_fake_loopback(c.script); });
        ASSERT_FALSE(capture);
        EXPECT_EQ(capture.error().to_string(), "Unsupported WASAPI format tag 0x0001 (24-bit)");
    }
    {
        Capture c(plain(kFloat, 2, 48000, 32));
        // A start error from the endpoint comes back from open as its text, unchanged.
        c.script->start_error = platform::LoopbackError{"IAudioClient::Initialize: 0x88890008"};
        auto capture = LoopbackCapture::open([&] { return fakes::open_fake_loopback(c.script); });
        ASSERT_FALSE(capture);
        EXPECT_EQ(capture.error().to_string(), "IAudioClient::Initialize: 0x88890008");
    }
    {
        Capture c(plain(kFloat, 2, 48000, 32));
        auto capture = c.open();
        c.script->packets.push_back({sample_bytes(stereo_ramp(480, 0.0f)), 480});
        // The error is raised only once the queue is empty, so the first packet is read before
        // drain fails with this text.
        c.script->error_when_empty = platform::LoopbackError{"GetNextPacketSize: device invalidated"};
        const auto drained = capture.drain(c.ring);
        ASSERT_FALSE(drained);
        EXPECT_EQ(drained.error().to_string(), "GetNextPacketSize: device invalidated");
    }
}

}  // namespace
}  // namespace tindrale::engine::bt_audio

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawnp so that pacat runs with the test's own environment, including the private
// server settings.
extern char** environ;

namespace tindrale::engine::bt_audio {
namespace {

// True only when TINDRALE_TEST_PULSE is exactly "1".
bool on_private_pulse() {
    const char* flag = std::getenv("TINDRALE_TEST_PULSE");
    return flag != nullptr && std::string_view(flag) == "1";
}

TEST(PulseLoopbackCapture, RecordsAToneFromTheDefaultSinksMonitor) {
    if (!on_private_pulse()) GTEST_SKIP() << "needs the private PulseAudio daemon of run_with_pulseaudio.py";
    // Opens the platform's real default loopback instead of the fake.
    auto capture = LoopbackCapture::open(platform::open_default_loopback);
    ASSERT_TRUE(capture) << capture.error().to_string();
    EXPECT_GE(capture->format().channels, 1);

    // Half a second of a 1 kHz tone at half scale, played into the default sink by the server's
    // own client tool.
    test_support::TempDir dir;
    const auto tone_file = dir.path() / "tone.raw";
    {
        // 24000 frames at 48 kHz is half a second. Each sample at amplitude 16384 is written twice
        // to make interleaved stereo s16le, matching the pacat arguments below.
        std::vector<std::int16_t> tone;
        for (int i = 0; i < 24000; ++i) {
            const auto s = static_cast<std::int16_t>(16384 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0));
            tone.push_back(s);
            tone.push_back(s);
        }
        std::ofstream(tone_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    }
    const std::string file = tone_file.string();
    const char* argv[] = {"pacat",         "--raw",         "--latency-msec=20", "--format=s16le",
                          "--rate=48000", "--channels=2", file.c_str(),        nullptr};
    pid_t player = 0;
    ASSERT_EQ(::posix_spawnp(&player, "pacat", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    // pacat lingers draining the server's buffer; it is not needed once the tone has arrived.
    struct StopPlayer {
        pid_t pid;
        ~StopPlayer() {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } stop_player{player};

    // Drain every 10 ms for at most 3 s, keeping every frame. (An idle null sink is suspended,
    // so its monitor sends nothing before the tone.)
    std::vector<float> left;
    LoopbackRing ring{kLoopbackRingFrames};
    // Stops after 300 drains or once 9600 frames of tone are kept, whichever comes first.
    for (int tick = 0; tick < 300 && left.size() < 9600; ++tick) {
        ASSERT_TRUE(capture->drain(ring));
        std::vector<StereoFrame> frames(ring.size());
        ring.pop(frames);
        for (const StereoFrame& f : frames)
            if (!left.empty() || std::abs(f.left) > 0.25f) left.push_back(f.left);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(left.size(), 9600u) << "the tone did not arrive";
    // The first 480 frames after the onset are skipped, and the next 9000 frames are analysed.
    const std::span<const float> window = std::span<const float>(left).subspan(480, 9000);
    // The strongest frequency between 500 and 1500 Hz must be within 3 Hz of the 1 kHz tone, and
    // the peak amplitude must be about half scale.
    EXPECT_NEAR(test_support::peak_frequency(window, kBlockRate, 500, 1500, 1), 1000, 3);
    float peak = 0.0f;
    for (const float s : window) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.5f, 0.05f);
}

}  // namespace
}  // namespace tindrale::engine::bt_audio
#endif
