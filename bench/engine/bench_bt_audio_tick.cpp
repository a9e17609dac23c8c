// The Bluetooth audio worker's tick with everything on: the virtual speaker's sound encoded with
// Opus, game haptics from the virtual DualSense, microphone packets decoded and forwarded, and
// one audio report written. A tick must take well under its 10.667 ms period.

#include <benchmark/benchmark.h>
#include <opus.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/bt_audio/bt_audio_worker.h"

namespace tindrale {
namespace {

using engine::bt_audio::Clock;

// Number of pacing waits after which the fake clock raises the stop flag, which ends one run of
// the worker. The per-tick counters also use it as the tick count of each iteration.
constexpr int kTicksPerRun = 100;

// Waits advance a fake clock; the run ends after kTicksPerRun pacing waits. Every tick refills
// the virtual rings and the microphone channel so that each one does the whole work.
class BenchSystem final : public engine::bt_audio::WorkerSystem {
public:
    // Precomputes 512 stereo frames of a 440 Hz sine at 48000 Hz with amplitude 0.3; the right
    // channel is the left one negated. The first refill loads the rings and the microphone channel
    // before the worker's first tick.
    BenchSystem(engine::BtAudioShared& shared, std::atomic<bool>& stop, std::vector<engine::MicPacket> mic)
        : shared_(shared), stop_(stop), mic_(std::move(mic)) {
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const auto s = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
            frames_[i] = {s, -s};
        }
        refill();
    }

    Clock::time_point now() override { return now_; }
    Result<std::unique_ptr<engine::bt_audio::ReportWriter>, hid::HidError> open_writer(const std::string&) override {
        return std::unique_ptr<engine::bt_audio::ReportWriter>(std::make_unique<Writer>(bytes_written));
    }
    // Instead of waiting, moves the fake clock forward by the due time and always reports success.
    // The wait that brings ticks_ to kTicksPerRun sets stop. Every wait refills the rings, so the
    // next tick has full input again.
    bool timer_wait(std::chrono::nanoseconds due, std::chrono::milliseconds) override {
        now_ += std::chrono::duration_cast<Clock::duration>(due);
        if (++ticks_ >= kTicksPerRun) stop_.store(true);
        refill();
        return true;
    }
    // Only moves the fake clock, so no wall time is spent sleeping.
    void sleep(std::chrono::nanoseconds d) override { now_ += std::chrono::duration_cast<Clock::duration>(d); }
    // Always fails, so the worker never gets a loopback endpoint in this benchmark.
    Result<std::unique_ptr<platform::LoopbackEndpoint>, platform::LoopbackError> open_loopback() override {
        return err(platform::LoopbackError{"no loopback in the benchmark"});
    }

    std::size_t bytes_written = 0;

private:
    // Adds each report's size to the system's bytes_written and returns success, so no report
    // leaves the process.
    class Writer final : public engine::bt_audio::ReportWriter {
    public:
        explicit Writer(std::size_t& n) : n_(n) {}
        Result<void, hid::HidError> write(std::span<const std::uint8_t> report) override {
            n_ += report.size();
            return {};
        }

    private:
        std::size_t& n_;
    };

    // The microphone packet cycles through the list by ticks_: with 8 packets, tick 10 sends
    // packet 2. A failed send (for example, a full channel) is ignored.
    void refill() {
        shared_.speaker_ring.push(frames_);
        shared_.haptics_ring.push(frames_);
        (void)shared_.mic_tx.try_send(mic_[ticks_ % mic_.size()]);
    }

    engine::BtAudioShared& shared_;
    std::atomic<bool>& stop_;
    std::vector<engine::MicPacket> mic_;
    std::array<engine::StereoFrame, 512> frames_{};
    Clock::time_point now_{};
    int ticks_ = 0;
};

// Encodes 8 microphone packets of 480 mono samples each (10 ms at 48000 Hz) of a 300 Hz sine whose
// phase runs on across packets. The bitrate of 71 * 8 * 100 = 56800 bit/s with VBR off gives 71
// bytes per 10 ms frame. Each packet's own size bounds the encoded output.
std::vector<engine::MicPacket> mic_packets() {
    int code = 0;
    OpusEncoder* enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &code);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(71 * 8 * 100));
    opus_encoder_ctl(enc, OPUS_SET_VBR(0));
    std::vector<engine::MicPacket> out(8);
    std::vector<float> pcm(480);
    for (std::size_t p = 0; p < out.size(); ++p) {
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = 0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * 300 * (p * 480 + i) / 48000.0));
        // A negative return from the encoder is an error, and that packet is zero-filled instead.
        if (opus_encode_float(enc, pcm.data(), 480, out[p].data(), static_cast<opus_int32>(out[p].size())) < 0) {
            out[p].fill(0);  // an encoder failure leaves a zero packet
        }
    }
    opus_encoder_destroy(enc);
    return out;
}

// Speaker, microphone and haptics are all enabled in the profile, so every tick has all three
// kinds of work.
void BM_BtAudioTick(benchmark::State& state) {
    config::ControllerProfile profile;
    profile.virtual_speaker_device = true;
    profile.virtual_mic_device = true;
    profile.bt_haptics_enabled = true;
    auto cell = std::make_shared<engine::ProfileCell>(std::make_shared<const engine::ProfileSnapshot>(profile));
    const auto mic = mic_packets();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The shared state, stop flag and fake system are built afresh in each iteration. Each run
        // therefore starts with stop false, full rings and the clock at zero. One iteration is
        // kTicksPerRun ticks.
        auto shared = engine::make_bt_audio_shared();
        shared->speaker_stream_active.set(true);
        shared->mic_stream_active.set(true);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        BenchSystem system(*shared, *stop, mic);
        // Runs the worker on this thread until the stop flag set by the kTicksPerRun-th pacing
        // wait ends it.
        engine::bt_audio::run(engine::BtAudioWorkerArgs{"bench", 547, cell, std::make_shared<engine::AudioTestRequests>(),
                                                        shared, std::make_shared<std::atomic<bool>>(true),
                                                        std::make_shared<engine::BtAudioStatus>(), stop},
                              system);
        // The written byte count is summed across iterations only so that DoNotOptimize can
        // observe the writes.
        bytes += system.bytes_written;
    }
    state.SetItemsProcessed(state.iterations() * kTicksPerRun);
    // kIsRate divides the total tick count by the run's time, and kInvert turns that rate into
    // time per tick.
    state.counters["ns/tick"] = benchmark::Counter(static_cast<double>(state.iterations() * kTicksPerRun),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_BtAudioTick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tindrale

BENCHMARK_MAIN();
