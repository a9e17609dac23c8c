#pragma once
// The Bluetooth audio and haptics worker of one controller: a thread that, every 512 frames at
// 48 kHz, feeds the controller's speaker (Opus) and haptic actuators from the virtual endpoints,
// the test signals or the PC's sound, forwards the controller's microphone, and writes its own
// audio-setup, haptics and audio reports on a second handle. The loop runs against a small system
// interface (clock, writer, timer, sleep, loopback) so that whole runs replay in tests.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "common/result.h"
#include "engine/bt_audio/audio_processing.h"
#include "engine/bt_audio/bt_audio_loopback.h"
#include "engine/session/bt_audio_worker_contract.h"
#include "hid/error.h"

namespace tindrale::engine::bt_audio {

inline constexpr const char* kLogTarget = "tindrale::engine::bt_audio";
inline constexpr const char* kThreadName = "kv-bt-audio";
inline constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;

// One tick: 512 frames at 48 kHz.
inline constexpr std::chrono::nanoseconds kTickPeriod{10'667'000};
// Waits on the timer never last longer than this, so the stop flag is seen in time.
inline constexpr std::chrono::milliseconds kTimerWaitLimit{100};
inline constexpr std::chrono::microseconds kMinTickWait{250};
// The pause after an audio-setup report before the stream reports follow.
inline constexpr std::chrono::milliseconds kSetupPause{8};
inline constexpr std::chrono::milliseconds kWriteFailurePause{20};
inline constexpr std::chrono::milliseconds kIdleSleepForwarding{5};
inline constexpr std::chrono::milliseconds kIdleSleep{30};
inline constexpr std::chrono::seconds kLoopbackRetry{2};
// A microphone without packets for longer than this is asked again to stream.
inline constexpr std::chrono::milliseconds kMicRecent{500};
inline constexpr std::size_t kOpusPacketBuffer = 216;
// The microphone ring is cut back to its newest 20 ms when it holds more than 100 ms.
inline constexpr std::size_t kMicRingLimit = 4800;
inline constexpr std::size_t kMicRingKeep = 960;

// The worker's second handle on the controller; it only writes.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    virtual Result<void, hid::HidError> write(std::span<const std::uint8_t> report) = 0;
};

// What the worker uses of the system.
class WorkerSystem {
public:
    virtual ~WorkerSystem() = default;
    virtual Clock::time_point now() = 0;
    virtual Result<std::unique_ptr<ReportWriter>, hid::HidError> open_writer(const std::string& path) = 0;
    // Waits `due` on the high-resolution timer, at most `limit`; false when there is no usable
    // timer (the worker then sleeps).
    virtual bool timer_wait(std::chrono::nanoseconds due, std::chrono::milliseconds limit) = 0;
    virtual void sleep(std::chrono::nanoseconds duration) = 0;
    virtual Result<std::unique_ptr<platform::LoopbackEndpoint>, platform::LoopbackError> open_loopback() = 0;
};

// The worker's body: start, ticks until the stop flag is set, exit. Returns at once when the start
// fails (the session carries on without sound).
void run(BtAudioWorkerArgs args, WorkerSystem& system);

// The body of the thread: the COM apartment, the system's clock, HID, timer and capture, and run.
void thread_main(BtAudioWorkerArgs args);

// Starts the worker thread; null (with an error logged) when the thread could not be started.
std::unique_ptr<BtAudioWorker> spawn_worker(BtAudioWorkerArgs args);

}  // namespace tindrale::engine::bt_audio
