#pragma once
// One controller's session: a thread that reads the controller's input reports, reshapes them by
// the active profile, hands them to the emulation backend, writes the output reports and
// publishes the controller's snapshot. The work is split into deterministic steps (start-up, one
// report, one timed pass, the exit) that take the current time as an argument; the thread is a
// thin driver that reads, takes the time from its clock and calls them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "common/result.h"
#include "engine/session/actions.h"
#include "engine/session/bt_audio_state.h"
#include "engine/session/bt_audio_worker_contract.h"
#include "engine/session/mouse.h"
#include "engine/session/output_composition.h"
#include "engine/session/pad_state.h"
#include "engine/session/session_cells.h"
#include "engine/session/shaping.h"
#include "engine/session/snapshot.h"
#include "engine/session/emulation_target.h"
#include "engine/session/virtual_target.h"
#include "hid/device.h"
#include "platform/input_injection.h"
#include "protocol/calibration.h"
#include "protocol/input.h"

namespace tindrale::engine {

// What the session uses of the system, replaceable for tests.
struct SessionServices {
    std::function<Instant()> clock = [] { return std::chrono::steady_clock::now(); };
    platform::InputInjector* injector = nullptr;  // null: the system's injector
    EmulationBackends targets;  // empty: no virtual pads can be built
    CaptureMuteOpener capture_mute;                     // empty: the default capture device
    std::function<void(std::uint64_t mac)> bt_disconnect;  // empty: hid::bt_power::disconnect
    BtAudioWorkerSpawner spawn_bt_audio;  // empty: no worker
};

// The record a new session thread is given.
struct SessionArgs {
    hid::HidDevice device;
    EngineCells cells;
    std::shared_ptr<SnapshotCell> snapshot;
    std::shared_ptr<std::atomic<bool>> stop;
    std::uint64_t id = 0;
};

namespace session {

inline constexpr const char* kLogTarget = "tindrale::engine::session";
inline constexpr std::chrono::milliseconds kBusyTimeout{10};
inline constexpr std::chrono::milliseconds kIdleTimeout{250};
inline constexpr std::chrono::milliseconds kMinimalModeRequery{500};
inline constexpr std::chrono::milliseconds kPollingWindow{500};
inline constexpr std::chrono::milliseconds kMinMotorTest{50};
inline constexpr std::chrono::seconds kBtIdleRetry{10};
// A raw axis must move at least this far from its recorded value to count as activity.
inline constexpr int kActivityAxisDelta = 5;

// The Bluetooth idle disconnect: after bt_idle_disconnect_mins without activity, and again every
// 10 s while still idle. Never for USB, an unknown address (0) or 0 minutes.
void check_bt_idle(bool is_bluetooth, std::uint64_t mac, const std::atomic<std::uint16_t>& idle_mins,
                   Instant last_activity, Instant now, std::optional<Instant>& last_attempt,
                   const std::function<void(std::uint64_t)>& disconnect);

// The input of the last active report, before shaping.
struct ActiveInput {
    std::uint32_t buttons = 0;
    std::uint8_t hat = protocol::kHatNone;
    std::array<std::uint8_t, 4> sticks{kStickCentre, kStickCentre, kStickCentre, kStickCentre};
    std::uint8_t l2 = 0;
    std::uint8_t r2 = 0;
};

// Whether a decoded report shows the user at the controller, compared with the last active one.
bool is_active(const protocol::DecodedInput& input, const ActiveInput& last);

}  // namespace session

// The session's state and its deterministic steps. Owned by the session thread (or a test).
class Session {
public:
    Session(SessionArgs args, SessionServices services);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Start-up: identity, calibration, worker, backend, the start-up report.
    void start(Instant now);
    // How long the next read may wait.
    std::chrono::milliseconds wait_timeout() const;
    // One report as read (any length, any id).
    void on_report(std::span<const std::uint8_t> report, Instant now);
    // The read timed out: due taps, idle check, motor test, audio upkeep, turbo.
    void on_timeout(Instant now);
    // The ordered exit; the device is released with the session.
    void finish();

    bool stop_requested() const { return args_.stop->load(std::memory_order_acquire); }
    hid::HidDevice& device() { return args_.device; }

    // The thread body: start-up, the read loop, the exit.
    void run();

private:
    void full_report(std::span<const std::uint8_t> data, Instant now);
    void route_microphone(std::span<const std::uint8_t> report);
    void update_motor_test(Instant now);
    std::optional<MotorTest> running_motor_test() const;
    void apply_emulation(config::EmulationMode mode);
    void update_virtual_audio(const ProfileSnapshot& profile);
    void write(const protocol::OutputState& state);
    void publish_full(const PadState& state, Instant now);
    void start_bt_audio();
    void stop_bt_audio();
    void idle_check(Instant now);

    SessionArgs args_;
    SessionServices services_;
    platform::InputInjector& injector_;
    const bool bluetooth_;

    Instant session_start_{};
    Instant last_activity_{};
    session::ActiveInput last_active_input_;
    Instant last_calibration_query_{};
    std::optional<Instant> last_bt_idle_attempt_;
    Instant polling_window_start_{};
    std::uint32_t polling_count_ = 0;
    float polling_rate_ = 0.0f;
    std::uint16_t rumble_test_id_ = 0;
    std::optional<Instant> rumble_test_until_;
    std::uint8_t rumble_test_left_ = 0;
    std::uint8_t rumble_test_right_ = 0;
    config::EmulationMode mode_in_effect_ = config::EmulationMode::None;
    std::unique_ptr<VirtualAudioSlot> virtual_audio_;
    std::optional<PadState> saved_pad_state_;
    std::uint8_t output_sequence_ = 0;
    ActionState actions_;
    TurboTimer turbo_;
    MouseState mouse_;
    OutputTracker outputs_;
    std::unique_ptr<VirtualTarget> backend_;
    protocol::Calibration calibration_;
    std::uint64_t mac_ = 0;
    std::optional<protocol::FirmwareInfo> firmware_;

    std::shared_ptr<BtAudioShared> audio_shared_;
    std::shared_ptr<BtAudioStatus> audio_status_;
    std::shared_ptr<std::atomic<bool>> audio_stop_;
    std::unique_ptr<BtAudioWorker> audio_worker_;
    std::unique_ptr<platform::CaptureMute> capture_mute_;  // opened when the profile first follows it
    bool finished_ = false;
};

namespace session {

// The body of a session thread: joins the thread's scheduling class and COM apartment, runs the
// session and undoes both after the device is released.
void thread_main(SessionArgs args, SessionServices services);

}  // namespace session

// The engine's handle on one running session. Stopping sets the stop flag, signals the stop event
// and joins the thread; destroying the handle stops it.
class SessionHandle {
public:
    SessionHandle(std::string instance_id, std::shared_ptr<SnapshotCell> snapshot, std::shared_ptr<std::atomic<bool>> stop,
                  std::shared_ptr<platform::StopEvent> stop_event, std::thread thread, std::future<void> ended);
    SessionHandle(SessionHandle&&) noexcept = default;
    SessionHandle& operator=(SessionHandle&&) noexcept;
    ~SessionHandle();

    const std::string& instance_id() const { return instance_id_; }
    const std::shared_ptr<SnapshotCell>& snapshot() const { return snapshot_; }
    // True once the session thread has returned from its body, or when there is no thread.
    bool ended() const;

    // Ends the session; true when its thread was joined. Every wait on a session's way out is
    // bounded on its own (usbip.exe runs 10 s each, bus requests 1 s, controller writes 50 ms, the
    // audio worker's join 1 s), so the session ends within their sum. Only a thread that has still
    // not ended after `timeout`, a last guard above that sum, is left to finish on its own (it
    // holds everything it uses), so that nothing unforeseen can hang the program's shutdown.
    static constexpr std::chrono::milliseconds kStopTimeout{60000};
    bool stop(std::chrono::milliseconds timeout = kStopTimeout);

private:
    std::string instance_id_;
    std::shared_ptr<SnapshotCell> snapshot_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<platform::StopEvent> stop_event_;
    std::thread thread_;
    std::future<void> ended_;  // ready once the thread body has returned
};

// Starts the session of an opened device on thread "kv-io-{product id}". The snapshot cell starts
// with the active profile's emulation mode; the session id comes from a process-wide counter that
// starts at 1. Fails only when the thread cannot be started.
Result<SessionHandle, hid::HidError> start_session(hid::HidDevice device, const EngineCells& cells,
                                                   SessionServices services);

// Opens an accepted controller and starts its session. Report lengths outside 1..4096 and open
// failures are logged as "Skipping DualSense device open" and returned.
Result<SessionHandle, hid::HidError> open_session(const hid::DeviceInfo& info, const EngineCells& cells,
                                                  SessionServices services = {});

}  // namespace tindrale::engine
