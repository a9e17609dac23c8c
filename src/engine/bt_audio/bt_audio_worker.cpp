/*
 * Runs the Bluetooth audio and haptics loop for one controller. run() seeds the timing and test
 * counters, then calls tick() until the stop flag is set. Each tick drains microphone packets and
 * picks a mode from the profile, the stream flags and the test signals. It then either idles,
 * clearing the shared rings and sleeping, or fills four blocks (loopback, virtual speaker, game
 * haptics, mixed speaker), encodes Opus, derives haptic bytes and writes one report on the second
 * HID handle. The free run(), thread_main() and spawn_worker() check the arguments, open the
 * writer and codecs, and host the loop on its own thread.
 */
#include "engine/bt_audio/bt_audio_worker.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/saturate.h"
#include "engine/bt_audio/bt_audio_codec.h"
#include "engine/session/bt_audio_setup.h"
#include "hid/device.h"
#include "platform/com_apartment.h"
#include "platform/pacing_timer.h"
#include "platform/worker_thread.h"
#include "protocol/bt_audio.h"

namespace tindrale::engine::bt_audio {

namespace {

using namespace std::chrono_literals;
using protocol::bt_audio::ReportState;
using Status = BtAudioStatusByte;

// The most samples one microphone packet may decode to; mic_samples_ is sized to it and the
// decoder is given it as its limit.
constexpr int kMicFrameSize = 480;
// The upper bound passed with the profile's microphone gain, giving an allowed range of 0 to 2.
constexpr float kMaxMicGain = 2.0f;

// The audio-setup values last sent, compared before sending the next.
struct SetupValues {
    OutputRoute route = OutputRoute::Speaker;
    config::BtMicRoute mic_route = config::BtMicRoute::Auto;
    Volumes volumes;
    // The defaulted equality compares all three fields, so a change in route, microphone route or
    // volumes sends a new setup report.
    bool operator==(const SetupValues&) const = default;
};

// How a tick runs, from the profile, the stream flags and the tests.
enum class TickMode : std::uint8_t { Idle, Active, ActiveWithLoopback };

// Holds all per-tick state for one controller. It is built with an open writer, a zeroed buffer
// sized to the output report, and ready codecs, and is driven only through run().
class Worker {
public:
    Worker(BtAudioWorkerArgs args, WorkerSystem& system, std::unique_ptr<ReportWriter> writer,
           std::vector<std::uint8_t> buffer, SpeakerEncoder encoder, MicDecoder decoder)
        : args_(std::move(args)),
          system_(system),
          writer_(std::move(writer)),
          buffer_(std::move(buffer)),
          encoder_(std::move(encoder)),
          decoder_(std::move(decoder)) {}

    void run() {
        const Clock::time_point start = system_.now();
        // Backdating by 5 s, which is more than the 2 s of kLoopbackRetry, lets the first
        // ActiveWithLoopback tick try to open the loopback at once.
        last_loopback_attempt_ = start - 5s;
        // Taking the current test counters as already seen means only requests made after start
        // play a chime or haptics test.
        last_speaker_test_ = args_.audio_test->speaker_test.load(std::memory_order_relaxed);
        last_haptics_test_ = args_.audio_test->haptics_test.load(std::memory_order_relaxed);
        deadline_ = start + kTickPeriod;
        log::info(kLogTarget, "Bluetooth audio/haptics worker started");
        while (!args_.stop->load(std::memory_order_acquire)) tick();
        exit();
    }

private:
    void tick() {
        const auto profile = args_.profile->load();
        const Clock::time_point now = system_.now();
        // Test requests are taken before choose_mode, so a chime or haptics test restarted this
        // tick already keeps the tick out of Idle.
        const bool chime_requested = take_test_requests();
        // Forwarding needs all three conditions: a virtual microphone device, an active microphone
        // stream and the cloak enabled.
        const bool forwarding = profile->virtual_mic_device && args_.shared->mic_stream_active.get() &&
                                args_.cloak_enabled->load(std::memory_order_relaxed);
        microphone_packets(*profile, forwarding, now);
        microphone_status(forwarding, now);

        const TickMode mode = choose_mode(*profile);
        // Idle skips pace(); idle_tick sleeps on its own and resets the deadline.
        if (mode == TickMode::Idle) {
            idle_tick(*profile, forwarding, now);
            return;
        }
        active_tick(*profile, mode, forwarding, chime_requested, now);
        pace();
    }

    // Returns whether the chime was asked for this tick.
    bool take_test_requests() {
        const std::uint32_t speaker = args_.audio_test->speaker_test.load(std::memory_order_relaxed);
        const std::uint32_t haptics = args_.audio_test->haptics_test.load(std::memory_order_relaxed);
        // Any change of the counter counts, not only an increase. Several changes between two
        // ticks still restart the signal only once.
        const bool chime_requested = speaker != last_speaker_test_;
        if (chime_requested) chime_.restart();
        if (haptics != last_haptics_test_) haptics_test_.restart();
        last_speaker_test_ = speaker;
        last_haptics_test_ = haptics;
        args_.status->set_flag(Status::ChimeRunning, chime_.running());
        args_.status->set_flag(Status::HapticsTestRunning, haptics_test_.running());
        return chime_requested;
    }

    void microphone_packets(const ProfileSnapshot& profile, bool forwarding, Clock::time_point now) {
        decoded_this_tick_ = false;
        tick_mic_level_ = 0;
        // With gain 1.5, a sample of 0.8 becomes 1.2 and is then clamped to 1.0.
        const float gain = common::limit_setting(profile.bt_mic_gain, 0.0f, kMaxMicGain);
        // Drains every queued packet, so packets that piled up during an idle sleep are all
        // decoded in one tick. Failed or empty decodes are skipped and leave the tick unmarked.
        while (auto packet = args_.shared->mic_rx.try_recv()) {
            auto decoded = decoder_.decode(*packet, mic_samples_, kMicFrameSize);
            if (!decoded || *decoded == 0) continue;
            const std::span<float> samples(mic_samples_.data(), *decoded);
            for (float& s : samples) s = std::clamp(s * gain, -1.0f, 1.0f);
            // The tick's level is that of its loudest decoded packet, not the last one.
            tick_mic_level_ = std::max(tick_mic_level_, block_level(std::span<const float>(samples)));
            decoded_this_tick_ = true;
            last_mic_packet_ = now;
            // Samples reach the shared ring only while forwarding. Decoding, level and packet time
            // are still updated without forwarding.
            if (forwarding) args_.shared->mic_ring.push_bounded(samples, kMicRingLimit, kMicRingKeep);
        }
    }

    bool mic_recent(bool forwarding, Clock::time_point now) const {
        // With the last packet at 1.2 s, the microphone is recent at 1.6 s but not at 1.8 s.
        return forwarding && last_mic_packet_ && now - *last_mic_packet_ <= kMicRecent;
    }

    void microphone_status(bool forwarding, Clock::time_point now) {
        const bool recent = mic_recent(forwarding, now);
        args_.status->set_flag(Status::MicActive, recent);
        // While the microphone is recent but this tick brought no packet, the previous level stays
        // shown instead of dropping to 0 between packets.
        if (!recent || decoded_this_tick_) args_.status->set(Status::MicLevel, tick_mic_level_);
    }

    TickMode choose_mode(const ProfileSnapshot& profile) const {
        const bool speaker_stream = args_.shared->speaker_stream_active.get();
        // With haptics enabled the tick is never Idle. It uses loopback unless a virtual speaker
        // device has an active stream. Without haptics, the virtual speaker or a running test
        // keeps it Active.
        if (profile.bt_haptics_enabled)
            return profile.virtual_speaker_device && speaker_stream ? TickMode::Active : TickMode::ActiveWithLoopback;
        if (profile.virtual_speaker_device || chime_.running() || haptics_test_.running()) return TickMode::Active;
        return TickMode::Idle;
    }

    void active_tick(const ProfileSnapshot& profile, TickMode mode, bool forwarding, bool chime_requested,
                     Clock::time_point now) {
        if (mode == TickMode::ActiveWithLoopback) {
            loopback_block(now);
        } else {
            release_loopback();
            // Without loopback, the capture is closed and the loopback block is silence.
            block_a_.fill(StereoFrame{});
        }

        // The speaker ring is read only when the profile has a virtual speaker device; this choice
        // is also passed to mixing and haptics.
        const bool speaker_ring_read = profile.virtual_speaker_device;
        if (speaker_ring_read)
            take_primed_block(args_.shared->speaker_ring, args_.shared->speaker_primed, block_b_);
        else
            block_b_.fill(StereoFrame{});

        const bool speaker_stream = args_.shared->speaker_stream_active.get();
        bool game_haptics = false;
        if (speaker_stream) {
            take_primed_block(args_.shared->haptics_ring, args_.shared->haptics_primed, block_c_);
            // Game haptics count as present only when the haptics block reaches kAudibleLevel.
            game_haptics = block_level(std::span<const StereoFrame>(block_c_)) >= kAudibleLevel;
        } else {
            block_c_.fill(StereoFrame{});
        }

        const bool speaker_present = mix_speaker(block_b_, speaker_ring_read, profile.bt_speaker_volume, chime_, block_d_);
        const std::uint8_t speaker_level = block_level(std::span<const StereoFrame>(block_d_));
        const bool speaker_active = speaker_activity(speaker_level, speaker_present, last_speaker_activity_, now);

        const HapticsInputs inputs{block_a_,     block_b_,       block_c_,
                                   game_haptics, speaker_ring_read, speaker_stream,
                                   profile.bt_haptics_enabled, profile.bt_haptics_gain};
        const bool test_added = derive_haptics(inputs, filter_, haptics_test_, haptic_bytes_);
        // Haptics count as in use when the game supplied them, the profile enables them, or the
        // haptics test added its signal this tick.
        const bool source_in_use = game_haptics || profile.bt_haptics_enabled || test_added;
        const bool haptics_active = haptics_activity(haptic_bytes_, source_in_use, last_nonzero_haptics_, now);

        args_.status->set_flag(Status::SpeakerActive, speaker_active);
        args_.status->set_flag(Status::HapticsActive, haptics_active);
        // Levels are reported as 0 whenever their output is inactive, even if the block held quiet
        // sound.
        args_.status->set(Status::SpeakerLevel, speaker_active ? speaker_level : 0);
        args_.status->set(Status::HapticsLevel, haptics_active ? haptics_level(haptic_bytes_) : 0);

        report_step(profile, speaker_active, haptics_active, forwarding, chime_requested, now);
    }

    void loopback_block(Clock::time_point now) {
        // Opening is retried at most once per kLoopbackRetry, whether the last attempt failed or
        // the capture was dropped.
        if (!capture_ && now - last_loopback_attempt_ >= kLoopbackRetry) {
            last_loopback_attempt_ = now;
            auto opened = LoopbackCapture::open([this] { return system_.open_loopback(); });
            if (opened) {
                log::debug(kLogTarget, "Opened WASAPI loopback",
                           {{"rate", opened->format().rate}, {"ch", opened->format().channels}});
                capture_.emplace(std::move(*opened));
            } else {
                log::debug(kLogTarget, "WASAPI loopback open failed; will retry", {{"error", opened.error().to_string()}});
            }
        }
        if (capture_) {
            // A failed drain drops the capture and its ring. Reopening waits for kLoopbackRetry
            // after the last attempt.
            if (auto drained = capture_->drain(loopback_ring_); !drained) {
                log::debug(kLogTarget, "WASAPI loopback invalidated; resetting", {{"error", drained.error().to_string()}});
                release_loopback();
            }
        }
        // A block is taken even with no capture, from the ring that release_loopback emptied.
        take_block(loopback_ring_, block_a_);
    }

    void release_loopback() {
        capture_.reset();
        // The ring is cleared with the capture, so audio captured before a reset is not played
        // after a reopen.
        loopback_ring_.clear();
    }

    void report_step(const ProfileSnapshot& profile, bool speaker_active, bool haptics_active, bool forwarding,
                     bool chime_requested, Clock::time_point now) {
        const OutputRoute route = effective_route(profile.bt_audio_route, args_.shared->headphone_jack.get());
        // Setup is sent when the speaker is active, or when haptics are active while forwarding.
        // Haptics alone without forwarding send no setup.
        if ((speaker_active || haptics_active) && (speaker_active || forwarding))
            send_setup_if_changed(profile, route, chime_requested);

        std::size_t n = 0;
        if (speaker_active) {
            encoder_input(block_d_, route, encoder_in_);
            auto encoded = encoder_.encode(encoder_in_, static_cast<int>(kOpusFrames), opus_packet_);
            if (encoded)
                n = std::min(*encoded, protocol::bt_audio::kMaxOpusPacket);
            else
                log::debug(kLogTarget, "Opus encode failed", {{"error", encoded.error().fmt()}});
        }

        const std::span<const std::uint8_t> opus(opus_packet_.data(), n);
        const std::span<std::uint8_t> buffer(buffer_);
        // One report per tick: audio with haptics, audio alone, or haptics alone, chosen by
        // whether encoding gave bytes and whether haptics are active.
        if (n > 0 || haptics_active) {
            bool built = false;
            if (n > 0 && haptics_active)
                built = reports_.build_audio_with_haptics(buffer, opus, haptic_bytes_, route, forwarding).ok();
            else if (n > 0)
                built = reports_.build_audio(buffer, opus, route, forwarding).ok();
            else
                built = reports_.build_haptics(buffer, haptic_bytes_, forwarding).ok();
            if (built) {
                write_stream_report(now, /*checked=*/true);
                // The microphone state is recorded once the report is built, whether or not the
                // write then succeeds.
                mic_stream_on_ = forwarding;
            }
            // The stream report already carried the forwarding flag, so keep_microphone_asked is
            // not needed.
            return;
        }
        // Reached only when the speaker is active, encoding gave no bytes and haptics are
        // inactive.
        if (speaker_active || haptics_active) {
            // Sound this tick but nothing to carry it: only a change of the microphone stream.
            if (forwarding != mic_stream_on_) send_keepalive(forwarding, /*in_active_tick=*/true, now, /*checked=*/true);
            return;
        }
        // Nothing is playing, so only the microphone request may need a report.
        keep_microphone_asked(forwarding, now);
    }

    // With forwarding, asks the controller to stream its microphone when it is not streaming or
    // has gone quiet for 500 ms; without, stops a stream that was asked for. Results unchecked.
    void keep_microphone_asked(bool forwarding, Clock::time_point now) {
        if (forwarding) {
            // Quiet means no recent microphone packet and no report of any kind in the last 500
            // ms. A report sent at 0.2 s keeps it from counting as quiet until 0.7 s.
            const bool quiet = !mic_recent(forwarding, now) &&
                               (!last_report_time_ || now - *last_report_time_ >= kMicRecent);
            if (!mic_stream_on_ || quiet) send_keepalive(true, /*in_active_tick=*/false, now, /*checked=*/false);
        } else if (mic_stream_on_) {
            send_keepalive(false, /*in_active_tick=*/false, now, /*checked=*/false);
        }
    }

    void send_keepalive(bool mic_stream, bool in_active_tick, Clock::time_point now, bool checked) {
        // If building fails, nothing is written and mic_stream_on_ keeps its old value.
        if (!reports_.build_keepalive(buffer_, mic_stream, in_active_tick)) return;
        write_stream_report(now, checked);
        mic_stream_on_ = mic_stream;
    }

    void write_stream_report(Clock::time_point now, bool checked) {
        // The time is taken before writing, so a failed write still delays the next
        // quiet-microphone request.
        last_report_time_ = now;
        auto written = writer_->write(buffer_);
        // Unchecked writes leave write_failing_ unchanged and never pause.
        if (!checked) return;
        if (written) {
            write_failing_ = false;
            return;
        }
        // Only the first failure in a run is logged. Each checked failure pauses 20 ms, and a
        // success ends the run.
        if (!write_failing_)
            log::warn(kLogTarget, "DualSense BT audio HID write failed", {{"error", written.error().to_string()}});
        write_failing_ = true;
        system_.sleep(kWriteFailurePause);
    }

    void send_setup_if_changed(const ProfileSnapshot& profile, OutputRoute route, bool chime_requested) {
        const SetupValues values{route, profile.bt_mic_route, volumes_for(profile.bt_speaker_volume, route)};
        // A chime request resends the setup even when nothing has changed.
        if (last_setup_ == values && !chime_requested) return;
        const protocol::OutputState setup = audio_setup_state(profile.bt_speaker_volume, route, profile.bt_mic_route);
        if (!reports_.build_setup(buffer_, setup)) return;
        // last_setup_ is stored only after a successful write, so a failed build or write is
        // retried on the next tick, with the 8 ms pause only on success.
        if (!writer_->write(buffer_)) return;
        timer_or_sleep(kSetupPause);
        last_setup_ = values;
    }

    void timer_or_sleep(std::chrono::nanoseconds wait) {
        // With no usable timer, the same wait becomes a plain sleep.
        if (!system_.timer_wait(wait, kTimerWaitLimit)) system_.sleep(wait);
    }

    void idle_tick(const ProfileSnapshot& profile, bool forwarding, Clock::time_point now) {
        // Idle empties both rings, lowers their primed flags and zeroes all four speaker and
        // haptics status values, so a later active tick starts from nothing.
        release_loopback();
        args_.shared->speaker_ring.clear();
        args_.shared->speaker_primed.set(false);
        args_.shared->haptics_ring.clear();
        args_.shared->haptics_primed.set(false);
        for (const Status s : {Status::SpeakerActive, Status::HapticsActive, Status::SpeakerLevel, Status::HapticsLevel})
            args_.status->set(s, 0);

        if (forwarding) {
            const OutputRoute route = effective_route(profile.bt_audio_route, args_.shared->headphone_jack.get());
            // While idle, setup is sent only for forwarding, and never forced by a chime.
            send_setup_if_changed(profile, route, false);
        }
        keep_microphone_asked(forwarding, now);
        system_.sleep(forwarding ? kIdleSleepForwarding : kIdleSleep);
        // The deadline is taken after the sleep, so the first active tick that follows is not
        // treated as late.
        deadline_ = system_.now() + kTickPeriod;
    }

    void pace() {
        const Clock::time_point now = system_.now();
        // A late tick does not try to catch up; the schedule restarts one period from now.
        if (now >= deadline_) {
            deadline_ = now + kTickPeriod;
            return;
        }
        // If 3 ms remain, it waits 3 ms; if 100 µs remain, it waits the 250 µs minimum.
        const auto wait = std::max(std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - now), kMinTickWait);
        timer_or_sleep(wait);
        // Adding to the old deadline, rather than to the wake time, keeps ticks on a fixed 10.667
        // ms grid despite wake-up jitter.
        deadline_ += kTickPeriod;
    }

    void exit() {
        // Zeroing the whole status word clears every flag and level the worker set.
        args_.status->store_word(0);
        log::info(kLogTarget, "Bluetooth audio/haptics worker stopped");
        release_loopback();
    }

    BtAudioWorkerArgs args_;
    WorkerSystem& system_;
    std::unique_ptr<ReportWriter> writer_;
    std::vector<std::uint8_t> buffer_;
    SpeakerEncoder encoder_;
    MicDecoder decoder_;
    // Builds every report this worker writes into buffer_.
    ReportState reports_;

    std::optional<LoopbackCapture> capture_;
    LoopbackRing loopback_ring_{kLoopbackRingFrames};
    Clock::time_point last_loopback_attempt_{};
    std::uint32_t last_speaker_test_ = 0;
    std::uint32_t last_haptics_test_ = 0;
    TestSignal chime_{kChimeSamples};
    TestSignal haptics_test_{kHapticsTestSamples};
    HapticsFilter filter_;
    std::optional<Clock::time_point> last_mic_packet_;
    std::optional<Clock::time_point> last_speaker_activity_;
    std::optional<Clock::time_point> last_nonzero_haptics_;
    std::optional<Clock::time_point> last_report_time_;
    // What the last report asked of the controller's microphone stream; compared with forwarding
    // to decide when to send a keepalive.
    bool mic_stream_on_ = false;
    // Empty until the first setup write succeeds, so the first eligible tick always sends setup.
    std::optional<SetupValues> last_setup_;
    bool write_failing_ = false;
    Clock::time_point deadline_{};

    // Reset at the start of each tick by microphone_packets and read by microphone_status in the
    // same tick.
    bool decoded_this_tick_ = false;
    std::uint8_t tick_mic_level_ = 0;

    // Fixed buffers, reused every tick.
    Block block_a_{};
    // Virtual speaker samples, or silence without a virtual speaker device.
    Block block_b_{};
    // Game haptics samples, or silence without an active speaker stream.
    Block block_c_{};
    // Speaker mix that is encoded to Opus and measured for the speaker level.
    Block block_d_{};
    OpusFrameInput encoder_in_{};
    std::array<float, kMicFrameSize> mic_samples_{};
    std::array<std::uint8_t, kOpusPacketBuffer> opus_packet_{};
    HapticBytes haptic_bytes_{};
};

// Sends worker reports through its own HID write handle.
class HidReportWriter final : public ReportWriter {
public:
    explicit HidReportWriter(hid::HidWriteHandle handle) : handle_(std::move(handle)) {}
    Result<void, hid::HidError> write(std::span<const std::uint8_t> report) override { return handle_.write(report); }

private:
    hid::HidWriteHandle handle_;
};

class SystemServices final : public WorkerSystem {
public:
    Clock::time_point now() override { return Clock::now(); }

    Result<std::unique_ptr<ReportWriter>, hid::HidError> open_writer(const std::string& path) override {
        TINDRALE_TRY_ASSIGN(auto handle, hid::HidWriteHandle::open(path));
        return std::unique_ptr<ReportWriter>(std::make_unique<HidReportWriter>(std::move(handle)));
    }

    bool timer_wait(std::chrono::nanoseconds due, std::chrono::milliseconds limit) override {
        // False when the timer could not be created, so the caller falls back to sleep.
        return timer_ && timer_->wait(due, limit);
    }

    void sleep(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }

    Result<std::unique_ptr<platform::LoopbackEndpoint>, platform::LoopbackError> open_loopback() override {
        return platform::open_default_loopback();
    }

private:
    // May be absent: waits then become sleeps.
    std::unique_ptr<platform::PacingTimer> timer_ = platform::PacingTimer::create();
};

class ThreadWorker final : public BtAudioWorker {
public:
    explicit ThreadWorker(platform::WorkerThread thread) : thread_(std::move(thread)) {}
    // The session has set the stop flag; the worker sees it within one tick or one bounded wait.
    ~ThreadWorker() override {
        // Waits at most kJoinLimit (1000 ms), so destroying the handle cannot block for longer
        // than that.
        if (!thread_.join_for(kJoinLimit))
            log::warn(kLogTarget, "Bluetooth audio worker did not stop in time; leaving it to end on its own");
    }

private:
    static constexpr std::chrono::milliseconds kJoinLimit{1000};
    platform::WorkerThread thread_;
};

}  // namespace

void run(BtAudioWorkerArgs args, WorkerSystem& system) {
    // The report length must fit in 1 to hid::kMaxReportLen before any handle is opened. Each
    // failed start step logs and returns, which ends the thread without sound.
    if (args.output_report_len < 1 || args.output_report_len > hid::kMaxReportLen) {
        log::warn(kLogTarget, "Failed to open DualSense write handle for BT audio",
                  {{"error", hid::HidError::report_size(0, args.output_report_len).to_string()}});
        return;
    }
    auto writer = system.open_writer(args.path);
    if (!writer) {
        log::warn(kLogTarget, "Failed to open DualSense write handle for BT audio", {{"error", writer.error().to_string()}});
        return;
    }
    auto encoder = SpeakerEncoder::create();
    if (!encoder) {
        log::warn(kLogTarget, "Failed to initialize Opus encoder", {{"error", "OpusEncoder::new: " + encoder.error().fmt()}});
        return;
    }
    auto decoder = MicDecoder::create();
    if (!decoder) {
        log::warn(kLogTarget, "Failed to initialize mono Opus decoder for BT mic", {{"error", decoder.error().fmt()}});
        return;
    }
    // The buffer is sized to the controller's output report and reused for every report.
    std::vector<std::uint8_t> buffer(args.output_report_len, 0);
    auto worker = std::make_unique<Worker>(std::move(args), system, std::move(*writer), std::move(buffer),
                                           std::move(*encoder), std::move(*decoder));
    worker->run();
}

void thread_main(BtAudioWorkerArgs args) {
    // The COM apartment stays entered for the whole run, which the WASAPI loopback capture uses.
    platform::ComApartmentScope com;
    SystemServices system;
    run(std::move(args), system);
}

std::unique_ptr<BtAudioWorker> spawn_worker(BtAudioWorkerArgs args) {
    auto thread = platform::WorkerThread::start(kThreadName, kThreadStackBytes,
                                                [args = std::move(args)]() mutable { thread_main(std::move(args)); });
    if (!thread) {
        log::error(kLogTarget, "Failed to spawn Bluetooth audio worker", {{"error", thread.error().to_string()}});
        return nullptr;
    }
    return std::make_unique<ThreadWorker>(std::move(*thread));
}

}  // namespace tindrale::engine::bt_audio
