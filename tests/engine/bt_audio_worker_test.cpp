#include "engine/bt_audio/bt_audio_worker.h"

#include <gtest/gtest.h>
#include <opus.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "fakes/fake_loopback.h"
#include "test_support/spectrum.h"

namespace tindrale::engine::bt_audio {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const Clock::time_point kStart = Clock::time_point{} + 1000s;

// Samples per second of the speaker stream: 480 per 10.667 ms tick.
constexpr double kTickSampleRate = 45000;

struct Written {
    milliseconds at;
    std::vector<std::uint8_t> bytes;
};

// The system a worker runs against in tests: a clock that only the worker's own waits advance,
// a writer that records every report with its time, and a scripted loopback capture. The run
// ends when the clock passes `stop_at`; `on_time` runs after every advance (to click a test,
// feed a ring or change the profile at a given time).
class FakeSystem final : public WorkerSystem {
public:
    Clock::time_point now() override { return now_; }

    Result<std::unique_ptr<ReportWriter>, hid::HidError> open_writer(const std::string& path) override {
        opened_path = path;
        if (open_error) return err(*open_error);
        return std::unique_ptr<ReportWriter>(std::make_unique<Writer>(*this));
    }

    bool timer_wait(std::chrono::nanoseconds due, milliseconds limit) override {
        if (!has_timer) return false;
        timer_waits.push_back(due);
        advance(std::min<std::chrono::nanoseconds>(due, limit));
        return true;
    }

    void sleep(std::chrono::nanoseconds d) override {
        sleeps.push_back(d);
        advance(d);
    }

    Result<std::unique_ptr<platform::LoopbackEndpoint>, platform::LoopbackError> open_loopback() override {
        loopback_opens.push_back(elapsed());
        if (loopback_open_error) return err(*loopback_open_error);
        return fakes::open_fake_loopback(loopback);
    }

    milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(now_ - kStart); }

    std::vector<Written> of_id(std::uint8_t id) const {
        std::vector<Written> out;
        for (const Written& w : writes)
            if (!w.bytes.empty() && w.bytes[0] == id) out.push_back(w);
        return out;
    }

    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    milliseconds stop_at{3000};
    std::function<void(milliseconds)> on_time;
    bool has_timer = true;
    std::optional<hid::HidError> open_error;
    std::function<Result<void, hid::HidError>(const std::vector<std::uint8_t>&)> write_result;
    std::optional<platform::LoopbackError> loopback_open_error;
    std::shared_ptr<fakes::FakeLoopbackScript> loopback = std::make_shared<fakes::FakeLoopbackScript>();

    std::string opened_path;
    std::vector<Written> writes;
    std::vector<std::chrono::nanoseconds> timer_waits;
    std::vector<std::chrono::nanoseconds> sleeps;
    std::vector<milliseconds> loopback_opens;

private:
    class Writer final : public ReportWriter {
    public:
        explicit Writer(FakeSystem& s) : s_(s) {}
        Result<void, hid::HidError> write(std::span<const std::uint8_t> report) override {
            s_.writes.push_back({s_.elapsed(), {report.begin(), report.end()}});
            if (s_.write_result) return s_.write_result(s_.writes.back().bytes);
            return {};
        }

    private:
        FakeSystem& s_;
    };

    void advance(std::chrono::nanoseconds d) {
        now_ += std::chrono::duration_cast<Clock::duration>(d);
        if (on_time) on_time(elapsed());
        if (elapsed() >= stop_at) stop->store(true);
    }

    Clock::time_point now_ = kStart;
};

std::uint32_t zlib_crc(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &seed, 1);
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t stored_crc(const std::vector<std::uint8_t>& r, std::size_t at) {
    return r[at] | (r[at + 1] << 8) | (r[at + 2] << 16) | (static_cast<std::uint32_t>(r[at + 3]) << 24);
}

// A worker's arguments around one profile; the test edits the cells while the worker runs.
struct Rig {
    explicit Rig(std::size_t report_len = 547) : report_len(report_len) {}

    void set_profile(const std::function<void(config::ControllerProfile&)>& edit) {
        auto p = *profile->load();
        edit(p);
        profile->store(std::make_shared<const ProfileSnapshot>(p));
    }

    void run() {
        run_worker(BtAudioWorkerArgs{"\\\\?\\hid#fake", report_len, profile, audio_test, shared, cloak, status,
                                     system.stop},
                   system);
    }

    static void run_worker(BtAudioWorkerArgs args, WorkerSystem& system) { bt_audio::run(std::move(args), system); }

    std::size_t report_len;
    std::shared_ptr<ProfileCell> profile =
        std::make_shared<ProfileCell>(std::make_shared<const ProfileSnapshot>(config::ControllerProfile{}));
    std::shared_ptr<AudioTestRequests> audio_test = std::make_shared<AudioTestRequests>();
    std::shared_ptr<BtAudioShared> shared = make_bt_audio_shared();
    std::shared_ptr<std::atomic<bool>> cloak = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<BtAudioStatus> status = std::make_shared<BtAudioStatus>();
    FakeSystem system;
};

// Clicks a test once, at the first clock advance at or after `at`.
std::function<void(milliseconds)> click_at(milliseconds at, std::atomic<std::uint32_t>& counter) {
    auto done = std::make_shared<bool>(false);
    return [at, &counter, done](milliseconds now) {
        if (!*done && now >= at) {
            counter.fetch_add(1);
            *done = true;
        }
    };
}

void expect_sealed(const std::vector<std::uint8_t>& r, std::size_t crc_at) {
    EXPECT_EQ(stored_crc(r, crc_at), zlib_crc(0xA2, std::span(r).first(crc_at)));
    for (std::size_t i = crc_at + 4; i < r.size(); ++i) ASSERT_EQ(r[i], 0) << "byte " << i;
}

// The speaker-test run of one case, checked report by report; returns the audio reports.
std::vector<Written> check_speaker_test_run(Rig& rig, std::size_t min_reports, std::size_t max_reports,
                                            milliseconds last_after, milliseconds last_before) {
    rig.system.on_time = click_at(20ms, rig.audio_test->speaker_test);
    rig.run();

    const auto& w = rig.system.writes;
    EXPECT_EQ(rig.system.opened_path, "\\\\?\\hid#fake");
    // One audio setup, first, followed by the 8 ms pause.
    EXPECT_EQ(rig.system.of_id(0x31).size(), 1u);
    if (w.empty()) return {};
    const auto& setup = w[0].bytes;
    EXPECT_EQ(setup[0], 0x31);
    EXPECT_EQ(setup.size(), 547u);
    EXPECT_EQ(setup[1], 0x00);  // the worker's own setup sequence starts at 0
    EXPECT_EQ(setup[3], 0xF0);
    EXPECT_EQ(setup[4], 0x02);
    EXPECT_EQ(setup[7], 0);                                                      // headphone volume
    EXPECT_EQ(setup[8], static_cast<std::uint8_t>(std::lround(0.8 * 39 + 61)));  // speaker volume
    EXPECT_EQ(setup[9], 0x40);
    EXPECT_EQ(setup[10], 0x30);  // microphone Auto, output to the speaker
    expect_sealed(setup, 74);
    EXPECT_NE(std::find(rig.system.timer_waits.begin(), rig.system.timer_waits.end(), 8ms),
              rig.system.timer_waits.end());

    // Then only audio reports without haptics, one per tick.
    const auto audio = rig.system.of_id(0x35);
    EXPECT_EQ(audio.size() + 1, w.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const auto& r = audio[i].bytes;
        EXPECT_EQ(r.size(), 547u);
        EXPECT_EQ(r[1], static_cast<std::uint8_t>((i % 16) << 4));
        EXPECT_EQ(r[2], 0x91);
        EXPECT_EQ(r[4], 0xFE);  // no microphone stream wanted
        EXPECT_EQ(r[10], static_cast<std::uint8_t>(i));
        EXPECT_EQ(r[11], 0x93);  // Auto without headphones: the speaker
        EXPECT_EQ(r[12], 0xC8);
        expect_sealed(r, 330);
    }
    EXPECT_GE(audio.size(), min_reports);
    EXPECT_LE(audio.size(), max_reports);
    if (audio.size() < 3) return audio;
    EXPECT_EQ(audio.front().at, w[0].at + 8ms);
    // The first tick lost 8 ms to the setup pause; from then on one report per 10.667 ms.
    for (std::size_t i = 2; i < audio.size(); ++i) {
        const auto gap = audio[i].at - audio[i - 1].at;
        EXPECT_TRUE(gap == 10ms || gap == 11ms) << i << ": " << gap.count();
    }
    EXPECT_GT(audio.back().at, last_after);
    EXPECT_LT(audio.back().at, last_before);
    // The status word is all zero after the run.
    EXPECT_EQ(rig.status->word(), 0u);
    return audio;
}

TEST(BtAudioWorker, SpeakerTestHoldsTheSpeakerWhileTheVirtualSpeakerIsOn) {
    // With the virtual speaker on, the speaker is present every tick: after the chime's 43 ticks
    // it stays active (silent reports) for 2 s after its last audible block, then stops sending
    // while the ticks go on.
    Rig rig;
    rig.set_profile([](config::ControllerProfile& p) { p.virtual_speaker_device = true; });
    const auto audio = check_speaker_test_run(rig, 225, 235, 2400ms, 2600ms);
    EXPECT_GT(rig.system.timer_waits.size(), 270u);  // still ticking after the hold, to 3 s
}

TEST(BtAudioWorker, SpeakerTestSendsOneSetupThenTheChimeThenIdles) {
    // Nothing else enabled: the ticks are active only while the chime plays (43 ticks), then idle.
    Rig rig;
    const auto audio = check_speaker_test_run(rig, 43, 43, 400ms, 500ms);
    // Idle ticks sleep 30 ms each.
    EXPECT_GE(std::count(rig.system.sleeps.begin(), rig.system.sleeps.end(), std::chrono::nanoseconds(30ms)), 80);

    // The packets for the independent decoder.
    if (const char* dump = std::getenv("TINDRALE_OPUS_DUMP")) {
        std::ofstream out(dump, std::ios::binary);
        for (const auto& a : audio) out.write(reinterpret_cast<const char*>(a.bytes.data() + 13), 200);
    }
    // Decoded here as well (check_opus_chime.py decodes the dump with Python). Every tick's 512
    // frames travel as one 480-frame Opus frame, so the decoded samples stand for 480 per tick:
    // 45 000 per second of the sound.
    int code = 0;
    OpusDecoder* dec = opus_decoder_create(48000, 2, &code);
    ASSERT_EQ(code, OPUS_OK);
    std::vector<float> left;
    std::vector<float> pcm(960);
    for (const auto& a : audio) {
        const int n = opus_decode_float(dec, a.bytes.data() + 13, 200, pcm.data(), 480, 0);
        ASSERT_EQ(n, 480);
        for (int i = 0; i < n; ++i) left.push_back(pcm[2 * i]);
    }
    opus_decoder_destroy(dec);
    const std::span<const float> all(left);
    EXPECT_NEAR(test_support::peak_frequency(all.subspan(1000, 7000), kTickSampleRate, 400, 800, 1), 523, 2);
    EXPECT_NEAR(test_support::peak_frequency(all.subspan(10500, 9000), kTickSampleRate, 400, 800, 1), 659, 2);
}

TEST(BtAudioWorker, ShortReportBufferSendsOnlyTheSetup) {
    Rig rig(100);
    rig.system.on_time = click_at(20ms, rig.audio_test->speaker_test);
    rig.system.stop_at = 600ms;
    rig.run();
    ASSERT_EQ(rig.system.writes.size(), 1u);
    EXPECT_EQ(rig.system.writes[0].bytes[0], 0x31);
    EXPECT_EQ(rig.system.writes[0].bytes.size(), 100u);
}

// The 3000-per-second haptic samples of one channel (0 left, 1 right) over all 0x32 reports.
std::vector<float> haptic_channel(const std::vector<Written>& reports, int channel) {
    std::vector<float> out;
    for (const Written& r : reports)
        for (std::size_t k = 0; k < 32; ++k) out.push_back(static_cast<std::int8_t>(r.bytes[13 + 2 * k + channel]));
    return out;
}

TEST(BtAudioWorker, HapticsTestPlays75HzLeftThen130HzRight) {
    Rig rig;
    rig.system.on_time = click_at(20ms, rig.audio_test->haptics_test);
    rig.system.stop_at = 1000ms;
    rig.run();

    EXPECT_TRUE(rig.system.of_id(0x31).empty());  // no sound, no microphone: no audio setup
    EXPECT_TRUE(rig.system.of_id(0x35).empty());
    const auto reports = rig.system.of_id(0x32);
    ASSERT_GE(reports.size(), 47u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        ASSERT_EQ(reports[i].bytes[1], static_cast<std::uint8_t>((i % 16) << 4));
        ASSERT_EQ(reports[i].bytes[11], 0x92);
        ASSERT_EQ(reports[i].bytes[12], 0x40);
        expect_sealed(reports[i].bytes, 138);
    }
    const auto left = haptic_channel(reports, 0);
    const auto right = haptic_channel(reports, 1);
    // 10 560 samples at 48 kHz are 660 haptic frames; the right note starts at frame 840 and
    // lasts another 660.
    const std::span<const float> l(left);
    const std::span<const float> r(right);
    EXPECT_NEAR(test_support::peak_frequency(l.first(660), 3000, 20, 400, 0.5), 75, 2);
    EXPECT_NEAR(test_support::peak_frequency(r.subspan(840, 660), 3000, 20, 400, 0.5), 130, 2);
    float left_peak = 0.0f;
    for (const float s : l.first(660)) left_peak = std::max(left_peak, std::abs(s));
    EXPECT_NEAR(left_peak, 0.85 * 127, 3);  // gain 1 while sound haptics are off
    for (const float s : r.first(660)) ASSERT_EQ(s, 0.0f);
    for (const float s : l.subspan(660)) ASSERT_EQ(s, 0.0f);
    for (const float s : r.subspan(660, 180)) ASSERT_EQ(s, 0.0f);  // the 60 ms pause
}

TEST(BtAudioWorker, SecondClickRestartsTheChime) {
    Rig rig;
    auto first = click_at(20ms, rig.audio_test->speaker_test);
    auto second = click_at(200ms, rig.audio_test->speaker_test);
    rig.system.on_time = [&](milliseconds t) {
        first(t);
        second(t);
    };
    rig.system.stop_at = 400ms;
    rig.run();
    // Each click sends the audio setup again, even with unchanged values.
    const auto setups = rig.system.of_id(0x31);
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[1].bytes[1], 0x10);
    EXPECT_GE(setups[1].at, 200ms);
}

TEST(BtAudioWorker, FailingWritesWarnOnceAndBackOff) {
    Rig rig;
    rig.system.on_time = click_at(20ms, rig.audio_test->haptics_test);
    rig.system.stop_at = 300ms;
    rig.system.write_result = [](const std::vector<std::uint8_t>&) -> Result<void, hid::HidError> {
        return err(hid::HidError::os("WaitForSingleObject(WriteHandle)", 258));
    };
    rig.run();
    const auto reports = rig.system.of_id(0x32);
    ASSERT_GE(reports.size(), 5u);
    // A 20 ms pause after every failed write, so reports come one per 20 ms instead of per tick.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].at - reports[i - 1].at, 20ms);
    // Counters advance on failed writes too.
    EXPECT_EQ(reports[1].bytes[10], reports[0].bytes[10] + 1);
}

TEST(BtAudioWorker, StartFailuresEndTheWorkerAtOnce) {
    {
        Rig rig(0);
        rig.run();
        EXPECT_TRUE(rig.system.opened_path.empty());  // the length is checked before the open
        EXPECT_TRUE(rig.system.writes.empty());
    }
    {
        Rig rig;
        rig.system.open_error = hid::HidError::win32_from_code("CreateFileW(WriteHandle)", 5);
        rig.audio_test->speaker_test = 1;
        rig.run();
        EXPECT_TRUE(rig.system.writes.empty());
        EXPECT_TRUE(rig.system.sleeps.empty());
    }
}

// Microphone packets as the controller sends them: mono Opus at 48 kHz, 10 ms, 71 bytes.
std::vector<MicPacket> mic_packets(int count, float amplitude) {
    int code = 0;
    OpusEncoder* enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &code);
    EXPECT_EQ(code, OPUS_OK);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(71 * 8 * 100));
    opus_encoder_ctl(enc, OPUS_SET_VBR(0));
    std::vector<MicPacket> out;
    std::vector<float> pcm(480);
    for (int p = 0; p < count; ++p) {
        for (int i = 0; i < 480; ++i)
            pcm[static_cast<std::size_t>(i)] =
                amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * (p * 480 + i) / 48000.0));
        MicPacket packet{};
        const int n = opus_encode_float(enc, pcm.data(), 480, packet.data(), static_cast<opus_int32>(packet.size()));
        EXPECT_GT(n, 0);
        out.push_back(packet);
    }
    opus_encoder_destroy(enc);
    return out;
}

TEST(BtAudioWorker, MicrophoneIsDecodedAndForwardedOnlyWhenAllThreeAreOn) {
    struct Case {
        const char* name;
        bool virtual_mic;
        bool stream;
        bool cloak;
    };
    const Case cases[] = {
        {"forwarding", true, true, true},
        {"no cloak", true, true, false},
        {"no virtual microphone", false, true, true},
    };
    const auto packets = mic_packets(20, 0.7f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.set_profile([&](config::ControllerProfile& p) {
            p.virtual_mic_device = c.virtual_mic;
            p.bt_mic_gain = 2.0f;
        });
        rig.shared->mic_stream_active.set(c.stream);
        rig.cloak->store(c.cloak);
        const bool forwarding = c.virtual_mic && c.stream && c.cloak;
        std::uint8_t level_seen = 0;
        std::size_t sent = 0;
        rig.system.on_time = [&](milliseconds t) {
            // Two packets every 10 ms for the first 100 ms.
            while (sent < packets.size() && t >= milliseconds(5 * static_cast<int>(sent))) {
                (void)rig.shared->mic_tx.try_send(packets[sent++]);
            }
            level_seen = std::max(level_seen, rig.status->mic_level());
        };
        rig.system.stop_at = 1200ms;
        rig.run();

        // Gain 2 on a 0.7 tone reaches full scale: level 255, forwarded or not.
        EXPECT_EQ(level_seen, 255);
        // Forwarded samples are clamped to -1..1; the ring is cut back above 4800.
        const std::size_t in_ring = rig.shared->mic_ring.size();
        EXPECT_EQ(in_ring, forwarding ? 960u : 0u);  // 20 packets: cut back after the 11th and the 20th
        if (forwarding) {
            std::vector<float> samples(in_ring);
            rig.shared->mic_ring.pop(samples);
            for (const float s : samples) ASSERT_LE(std::abs(s), 1.0f);
            EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 1.0f);
        }

        // Idle with forwarding: a keep-alive 0x32 asking for the stream (byte 4 0xFF, byte 1 0),
        // then again every 500 ms once the packets stop; without forwarding nothing at all.
        const auto keepalives = rig.system.of_id(0x32);
        if (!forwarding) {
            EXPECT_TRUE(rig.system.writes.empty());
            continue;
        }
        ASSERT_GE(keepalives.size(), 2u);
        for (const auto& k : keepalives) {
            EXPECT_EQ(k.bytes[1], 0);
            EXPECT_EQ(k.bytes[4], 0xFF);
            for (std::size_t i = 13; i < 77; ++i) ASSERT_EQ(k.bytes[i], 0);
        }
        EXPECT_LT(keepalives[0].at, 20ms);
        // Packets keep the microphone recent until 95 ms + 500 ms; then one request per 500 ms.
        EXPECT_GE(keepalives[1].at, 500ms);
        for (std::size_t i = 2; i < keepalives.size(); ++i) EXPECT_GE(keepalives[i].at - keepalives[i - 1].at, 500ms);
        // The audio setup goes out first while forwarding, once.
        ASSERT_EQ(rig.system.of_id(0x31).size(), 1u);
        EXPECT_EQ(rig.system.writes[0].bytes[0], 0x31);
    }
}

TEST(BtAudioWorker, ForwardingSwitchedOffSendsOneStopRequest) {
    Rig rig;
    rig.set_profile([](config::ControllerProfile& p) { p.virtual_mic_device = true; });
    rig.shared->mic_stream_active.set(true);
    rig.cloak->store(true);
    rig.system.on_time = [&](milliseconds t) {
        if (t >= 300ms) rig.shared->mic_stream_active.set(false);
    };
    rig.system.stop_at = 1500ms;
    rig.run();
    const auto keepalives = rig.system.of_id(0x32);
    ASSERT_GE(keepalives.size(), 2u);
    EXPECT_EQ(keepalives.back().bytes[4], 0xFE);
    EXPECT_GE(keepalives.back().at, 300ms);
    EXPECT_EQ(std::count_if(keepalives.begin(), keepalives.end(), [](const Written& k) { return k.bytes[4] == 0xFE; }),
              1);
}

// A float stereo packet of a tone at 48 kHz.
fakes::FakeLoopbackPacket tone_packet(double hz, float amplitude, std::uint32_t first, std::uint32_t frames) {
    std::vector<float> samples;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float s = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * (first + i) / 48000.0));
        samples.push_back(s);
        samples.push_back(s);
    }
    return {fakes::sample_bytes(samples), frames};
}

TEST(BtAudioWorker, SoundHapticsFromLoopbackRetryAfterAnInvalidatedCapture) {
    Rig rig;
    rig.set_profile([](config::ControllerProfile& p) {
        p.bt_haptics_enabled = true;
        p.bt_haptics_gain = 1.0f;
    });
    auto& lb = *rig.system.loopback;
    lb.format = platform::WaveFormat{3, 2, 48000, 32, 0, {}};
    std::uint32_t produced = 0;
    rig.system.on_time = [&](milliseconds t) {
        // 80 Hz sound until 500 ms; then the device goes away until 1500 ms.
        if (t < 500ms) {
            const auto due = static_cast<std::uint32_t>(t.count() * 48);
            if (due > produced) {
                lb.packets.push_back(tone_packet(80, 0.5f, produced, due - produced));
                produced = due;
            }
        } else if (t < 1500ms) {
            lb.error_when_empty = platform::LoopbackError{"GetNextPacketSize: device invalidated"};
        } else {
            lb.error_when_empty.reset();
        }
    };
    rig.system.stop_at = 3000ms;
    rig.run();

    // Opened at once, invalidated at 500 ms, reopened 2 s after the last attempt.
    ASSERT_GE(rig.system.loopback_opens.size(), 2u);
    EXPECT_EQ(rig.system.loopback_opens[0], 0ms);
    EXPECT_GE(rig.system.loopback_opens[1], 2000ms);
    EXPECT_LT(rig.system.loopback_opens[1], 2020ms);
    EXPECT_EQ(lb.streams_alive, 0);  // released at exit

    // Haptics follow the 80 Hz sound while it plays.
    const auto reports = rig.system.of_id(0x32);
    ASSERT_GE(reports.size(), 40u);
    std::vector<float> left;
    for (const Written& r : reports) {
        if (r.at < 100ms || r.at > 450ms) continue;
        for (std::size_t k = 0; k < 32; ++k) left.push_back(static_cast<std::int8_t>(r.bytes[13 + 2 * k]));
    }
    ASSERT_GE(left.size(), 600u);
    EXPECT_NEAR(test_support::peak_frequency(left, 3000, 20, 400, 0.5), 80, 2);
}

TEST(BtAudioWorker, SpawnedThreadEndsWhenItsDeviceCannotBeOpened) {
    Rig rig;
    BtAudioWorkerArgs args{"/nonexistent/tindrale/hidraw", 547, rig.profile, rig.audio_test, rig.shared, rig.cloak,
                           rig.status, rig.system.stop};
    auto worker = spawn_worker(args);
    ASSERT_NE(worker, nullptr);
    rig.system.stop->store(true);
    worker.reset();  // joins within its limit
    EXPECT_EQ(rig.status->word(), 0u);
}

}  // namespace
}  // namespace tindrale::engine::bt_audio

namespace tindrale::engine::bt_audio {
namespace {

TEST(BtAudioWorkerThreads, SessionAndEndpointsShareTheStateWhileTheWorkerRuns) {
    Rig rig;
    rig.set_profile([](config::ControllerProfile& p) {
        p.virtual_speaker_device = true;
        p.virtual_mic_device = true;
        p.bt_haptics_enabled = true;
    });
    rig.cloak->store(true);
    rig.system.stop_at = milliseconds::max();
    rig.system.loopback_open_error = platform::LoopbackError{"no playback device"};
    const auto packets = mic_packets(4, 0.3f);
    std::thread worker([&] { rig.run(); });

    // The session, the virtual endpoints and the window act while the worker ticks.
    std::vector<StereoFrame> frames(480, StereoFrame{0.2f, -0.2f});
    std::vector<float> mic(480);
    std::uint64_t words = 0;
    // At least 300 rounds, and on until the worker has shown the speaker or haptics active (the
    // tick that shows it goes on to write its report before it looks at the stop flag again).
    const auto active = [&] { return (words & 0xFFFF) != 0; };
    for (int i = 0; i < 300 || (!active() && i < 1'000'000); ++i) {
        rig.shared->speaker_ring.push_bounded(frames, 4800, 1920);
        rig.shared->haptics_ring.push_bounded(frames, 4800, 1920);
        (void)rig.shared->mic_tx.try_send(packets[static_cast<std::size_t>(i) % packets.size()]);
        rig.shared->mic_ring.pop(mic);
        rig.shared->speaker_stream_active.set(i % 3 != 0);
        rig.shared->mic_stream_active.set(i % 5 != 0);
        rig.shared->headphone_jack.set(i % 7 == 0);
        if (i % 50 == 0) rig.audio_test->speaker_test.fetch_add(1);
        if (i % 60 == 0) rig.audio_test->haptics_test.fetch_add(1);
        if (i % 40 == 0) rig.set_profile([&](config::ControllerProfile& p) { p.bt_speaker_volume = (i % 80) / 80.0f; });
        words |= rig.status->word();
        std::this_thread::yield();
    }
    rig.system.stop->store(true);
    worker.join();

    EXPECT_TRUE(active());
    EXPECT_EQ(rig.status->word(), 0u);
    EXPECT_FALSE(rig.system.writes.empty());
}

}  // namespace
}  // namespace tindrale::engine::bt_audio
