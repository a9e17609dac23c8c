/*
 * Runs one controller's session on its own thread. run calls start once, then loops over timed HID
 * reads: reports go to on_report, which filters by transport and feeds full_report's pipeline
 * (decode, shape, turbo, mouse, actions, emulation backend, output composition, snapshot
 * publishing), and timeouts go to on_timeout, which keeps taps, motors, audio and turbo moving
 * without input. finish runs once, from run or the destructor, and undoes outputs in a fixed
 * order. SessionHandle owns the thread, a stop flag and a stop event; start_session and
 * open_session create it.
 */
#include "engine/session/session.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "engine/session/keyboard.h"
#include "hid/bt_power.h"
#include "platform/session_thread.h"
#include "platform/thread_name.h"
#include "protocol/crc.h"

namespace tindrale::engine {

namespace session {

// Nothing happens over USB, with a zero MAC, or when the timeout is 0 minutes. last_attempt is set
// before disconnect is called and never cleared, so a disconnect that fails is tried again only
// after kBtIdleRetry.
void check_bt_idle(bool is_bluetooth, std::uint64_t mac, const std::atomic<std::uint16_t>& idle_mins,
                   Instant last_activity, Instant now, std::optional<Instant>& last_attempt,
                   const std::function<void(std::uint64_t)>& disconnect) {
    if (!is_bluetooth || mac == 0) return;
    const std::uint16_t m = idle_mins.load(std::memory_order_relaxed);
    if (m == 0) return;
    // A clock reading before last_activity counts as no idle time. Idle time is truncated to whole
    // seconds: with a 10-minute timeout, 599.9 s becomes 599 s, below 600 s, so nothing happens
    // yet.
    const auto idle = now > last_activity ? now - last_activity : Instant::duration::zero();
    if (std::chrono::duration_cast<std::chrono::seconds>(idle) < std::chrono::minutes(m)) return;
    // A last attempt later than now (the clock moved back) also counts as too recent.
    if (last_attempt && (now < *last_attempt ||
                         std::chrono::duration_cast<std::chrono::seconds>(now - *last_attempt) < kBtIdleRetry))
        return;
    last_attempt = now;
    log::info(kLogTarget, "Bluetooth controller idle timeout reached; disconnecting", {{"idle_mins", m}});
    if (disconnect) disconnect(mac);
}

// last changes only when activity is seen, so axes are compared with their values at the last
// activity rather than the previous report, and slow drift adds up until it reaches
// kActivityAxisDelta. Any touch held down counts as activity.
bool is_active(const protocol::DecodedInput& in, const ActiveInput& last) {
    if (in.buttons != last.buttons || in.hat != last.hat) return true;
    if (in.touch[1].active || in.touch[0].active) return true;
    // Widening to int keeps the difference signed: a=10, b=200 gives abs(-190) = 190.
    const auto moved = [](std::uint8_t a, std::uint8_t b) { return std::abs(int{a} - int{b}) >= kActivityAxisDelta; };
    for (std::size_t i = 0; i < 4; ++i)
        if (moved(in.sticks[i], last.sticks[i])) return true;
    return moved(in.l2, last.l2) || moved(in.r2, last.r2);
}

}  // namespace session

namespace {

using namespace std::chrono_literals;
using session::kLogTarget;
// Opening a controller is the engine's business and logs under its target.
constexpr const char* kEngineLogTarget = "tindrale::engine";

// Smallest buffers for the pairing and firmware reads; a larger feature_report_len wins.
constexpr std::size_t kPairingReportMin = 20;
constexpr std::size_t kFirmwareReportMin = 64;
constexpr std::size_t kMicPacketOffset = 3;

// Zero-filled, with the report id in byte 0. Pairing id, min_len 20, feature length 64 gives 64
// bytes; a feature length of 0 gives 20.
std::vector<std::uint8_t> feature_buffer(std::uint8_t id, std::size_t min_len, std::size_t feature_len) {
    std::vector<std::uint8_t> buffer(std::max(min_len, feature_len), 0);
    buffer[0] = id;
    return buffer;
}

}  // namespace

// bluetooth_ is fixed from the transport here and never changes. Without a supplied injector the
// system injector is used.
Session::Session(SessionArgs args, SessionServices services)
    : args_(std::move(args)),
      services_(std::move(services)),
      injector_(services_.injector != nullptr ? *services_.injector : platform::system_input_injector()),
      bluetooth_(args_.device.info().transport == hid::Transport::Bluetooth),
      actions_(injector_) {
    // Missing services get platform defaults, so services_.capture_mute can be called later
    // without a check.
    if (!services_.capture_mute) services_.capture_mute = platform::open_capture_mute;
    // The disconnect logs its own failures; the next idle check tries again.
    if (!services_.bt_disconnect)
        services_.bt_disconnect = [](std::uint64_t mac) { (void)hid::bt_power::disconnect(mac); };
}

// finish guards itself, so after run has already finished the session this does nothing.
Session::~Session() { finish(); }

// Order matters: Bluetooth audio state exists before apply_emulation hands audio_shared_ to the
// backend, and the tracker is built first because apply_emulation writes outputs_.mode_requested.
// A failed or invalid calibration leaves calibration_ unchanged; a failed or mismatched pairing or
// firmware read leaves mac_ or firmware_ unchanged.
void Session::start(Instant now) {
    const hid::DeviceInfo& info = args_.device.info();

    auto calibration = args_.device.read_calibration();
    if (!calibration) {
        log::warn(kLogTarget, "Failed to query calibration 0x05",
                  {{"path", info.path}, {"error", calibration.error().to_string()}});
    } else if (!*calibration) {
        log::warn(kLogTarget, "Calibration report invalid; using fallback", {{"path", info.path}});
    } else {
        calibration_ = **calibration;
        log::debug(kLogTarget, "Loaded DualSense calibration", {{"path", info.path}});
    }

    auto pairing = feature_buffer(protocol::kPairingReportId, kPairingReportMin, info.feature_report_len);
    // Byte 0 is checked again so a reply carrying another report id is not parsed.
    if (args_.device.get_feature(pairing) && pairing[0] == protocol::kPairingReportId)
        mac_ = protocol::mac_from_pairing_report(pairing);
    auto firmware = feature_buffer(protocol::kFirmwareReportId, kFirmwareReportMin, info.feature_report_len);
    if (args_.device.get_feature(firmware) && firmware[0] == protocol::kFirmwareReportId)
        firmware_ = protocol::parse_firmware_report(firmware);
    last_calibration_query_ = now;

    if (bluetooth_) start_bt_audio();
    if (services_.targets.virtual_audio) virtual_audio_ = services_.targets.virtual_audio();

    const auto profile = args_.cells.profile->load();
    outputs_ = session::make_output_tracker(*profile, now, args_.cells.dsx_override->load()->generation);
    apply_emulation(profile->emulation);
    // Records the current rumble request id so a test requested before this session does not run
    // in it.
    rumble_test_id_ = args_.cells.rumble_test->load().request_id;

    session_start_ = now;
    last_activity_ = now;
    if (session::startup_report_due(*profile)) write(session::startup_report(*profile));
    log::info(kLogTarget, "Controller session started",
              {{"transport", hid::to_string(info.transport)},
               {"is_edge", info.is_edge},
               {"mode", config::variant_name(mode_in_effect_)}});
    polling_window_start_ = now;
}

// The busy timeout keeps on_timeout running often enough for turbo, queued taps and a motor test
// while no reports arrive.
std::chrono::milliseconds Session::wait_timeout() const {
    const bool pending = turbo_.running() || !actions_.taps.empty() || rumble_test_until_.has_value();
    return pending ? session::kBusyTimeout : session::kIdleTimeout;
}

// USB reports count only with the USB id and full length. On Bluetooth the USB id means minimal
// mode, and calibration is re-read at most once per kMinimalModeRequery. Bluetooth full reports
// also need a matching CRC; audio-flagged ones carry only microphone data and skip the input
// pipeline.
void Session::on_report(std::span<const std::uint8_t> b, Instant now) {
    const std::size_t n = b.size();
    if (n == 0) return;
    if (!bluetooth_) {
        if (b[0] == protocol::kUsbInputReportId && n >= protocol::kUsbInputReportLen)
            full_report(b.subspan(protocol::kUsbInputDataOffset), now);
        return;
    }
    if (b[0] == protocol::kUsbInputReportId) {
        // Minimal mode: reading the calibration makes the controller switch to full reports.
        if (now - last_calibration_query_ >= session::kMinimalModeRequery) {
            (void)args_.device.read_calibration();
            last_calibration_query_ = now;
        }
        return;
    }
    if (b[0] != protocol::kBluetoothInputReportId || n < protocol::kBluetoothInputReportLen) return;
    if (!protocol::bluetooth_crc_matches(b)) return;
    if ((b[protocol::kBluetoothInputFlagsOffset] & protocol::kBluetoothAudioFlag) != 0) {
        route_microphone(b);
        return;
    }
    full_report(b.subspan(protocol::kBluetoothInputDataOffset), now);
}

void Session::route_microphone(std::span<const std::uint8_t> report) {
    // Without Bluetooth audio state the packet is dropped; try_send's result is ignored, so a
    // packet it refuses is not retried.
    if (!audio_shared_) return;
    MicPacket packet;
    // The copy relies on on_report having checked kBluetoothInputReportLen first.
    std::copy_n(report.begin() + kMicPacketOffset, kMicPacketBytes, packet.begin());
    (void)audio_shared_->mic_tx.try_send(packet);
}

void Session::full_report(std::span<const std::uint8_t> data, Instant now) {
    const hid::DeviceInfo& info = args_.device.info();
    auto decoded = protocol::decode_input_data(data, info.is_edge);
    if (!decoded) return;
    const protocol::DecodedInput& input = *decoded;
    const auto profile_ptr = args_.cells.profile->load();
    const ProfileSnapshot& profile = *profile_ptr;

    PadState state = session::shape_pad_state(input, calibration_, profile);
    // Saved before turbo is applied, so on_timeout can reapply turbo to an unmodified copy.
    saved_pad_state_ = state;
    session::apply_turbo(state, profile.turbo, turbo_, now);
    session::send_mouse_output(injector_, session::update_mouse(profile, state, mouse_, now));
    // Actions read the decoded buttons, hat and triggers, not the shaped state.
    session::run_actions(actions_, profile, session::action_pressed_flags(input.buttons, input.hat, input.l2, input.r2),
                         now);
    session::send_due_taps(actions_, now);

    if (session::is_active(input, last_active_input_)) {
        last_active_input_ = {input.buttons, input.hat, input.sticks, input.l2, input.r2};
        last_activity_ = now;
    }

    // Compared with mode_requested rather than mode_in_effect_: apply_emulation records the
    // request even when another mode results, so an unavailable mode is not retried on every
    // report.
    if (profile.emulation != outputs_.mode_requested) {
        session::reset_for_mode_change(outputs_, profile,
                                       session::low_battery_active(profile, state.battery_percent, state.battery_state));
        apply_emulation(profile.emulation);
    }
    // Feedback is merged before compose_report so this report's output already reflects what the
    // game asked for.
    if (backend_) {
        (void)backend_->submit_state(state);
        if (auto feedback = backend_->take_feedback()) session::merge_feedback(outputs_, profile, *feedback);
    }
    update_virtual_audio(profile);
    update_motor_test(now);
    if (audio_shared_) audio_shared_->headphone_jack.set(state.headphones);

    const auto dsx = args_.cells.dsx_override->load();
    ReportOutputInputs in;
    in.profile = &profile;
    in.state = &state;
    in.raw_buttons = input.buttons;
    in.transport = info.transport;
    in.now = now;
    in.session_start = session_start_;
    in.last_activity = last_activity_;
    in.motor_test = running_motor_test();
    in.dsx = dsx.get();
    in.cloak_enabled = args_.cells.cloak_enabled->load(std::memory_order_relaxed);
    in.audio_shared = audio_shared_.get();
    in.audio_status = audio_status_.get();
    // The microphone control is opened on the first report that needs it and kept even if the
    // option is later turned off; when the opener returns null it is tried again on the next
    // report.
    if (profile.mic_button_controls_windows_mic && !capture_mute_) capture_mute_ = services_.capture_mute();
    in.capture_mute = capture_mute_.get();
    if (auto out = session::compose_report(outputs_, in)) write(*out);

    ++polling_count_;
    // Time before the window start counts as zero. 250 reports over 1.0025 s give secs 1 and nanos
    // 2,500,000, so the rate is 250 / 1.0025 ≈ 249.4; the count then restarts.
    const auto elapsed = now > polling_window_start_ ? now - polling_window_start_ : Instant::duration::zero();
    if (elapsed >= session::kPollingWindow) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
        polling_rate_ = static_cast<float>(polling_count_) /
                        static_cast<float>(static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9);
        polling_count_ = 0;
        polling_window_start_ = now;
    }

    idle_check(now);
    publish_full(state, now);
}

void Session::on_timeout(Instant now) {
    session::send_due_taps(actions_, now);
    idle_check(now);
    update_motor_test(now);
    const auto profile_ptr = args_.cells.profile->load();
    const ProfileSnapshot& profile = *profile_ptr;
    update_virtual_audio(profile);

    // A running test overrides the game; with no test and zero feedback on both motors they stop;
    // otherwise the last sent values stay. Example: a test ends having sent 200 and 100 while
    // feedback is 0 and 0, so 0 and 0 are written once, and nothing more until the values change.
    std::uint8_t left = outputs_.motors.last_left;
    std::uint8_t right = outputs_.motors.last_right;
    if (const auto test = running_motor_test()) {
        const MotorTest v = session::motor_test_values(profile, *test);
        left = v.left;
        right = v.right;
    } else if (outputs_.motors.feedback_left == 0 && outputs_.motors.feedback_right == 0) {
        left = right = 0;
    }
    if (left != outputs_.motors.last_left || right != outputs_.motors.last_right) {
        write(session::motors_report(left, right));
        outputs_.motors.last_left = left;
        outputs_.motors.last_right = right;
        session::publish_motors(*args_.snapshot, left, right);
    }

    // Checked only on Bluetooth with audio state, and only while some audio feature or test is in
    // use.
    if (bluetooth_ && audio_shared_ &&
        (profile.bt_haptics_enabled || profile.virtual_speaker_device || profile.virtual_mic_device ||
         audio_status_->chime_running() || audio_status_->haptics_test_running())) {
        if (auto out = session::timed_audio_report(outputs_, profile, *audio_shared_, *audio_status_)) write(*out);
    }

    // Keeps turbo toggling while the controller sends no reports, using the state saved by the
    // last full report.
    if (turbo_.running() && saved_pad_state_) {
        PadState state = *saved_pad_state_;
        session::apply_turbo(state, profile.turbo, turbo_, now);
        if (backend_) (void)backend_->submit_state(state);
        publish_full(state, now);
    }
}

// Held keys and a held touch button are released first; the exit report goes out after Bluetooth
// audio stops and before the backend is dropped; the generation counter moves only after the
// disconnected snapshot is published.
void Session::finish() {
    if (finished_) return;
    finished_ = true;
    keyboard::release_all(actions_);
    if (auto release = session::release_touch_button(mouse_)) {
        const platform::InputEvent event = *release;
        injector_.send(std::span(&event, 1));
    }
    // The audio device goes before the worker that feeds it, the pad after the last report.
    virtual_audio_.reset();
    stop_bt_audio();
    if (auto out = session::exit_report(outputs_)) write(*out);
    backend_.reset();
    session::publish_disconnected(*args_.snapshot);
    args_.cells.generation->fetch_add(1, std::memory_order_acq_rel);
    log::info(kLogTarget, "Controller session stopped", {{"path", args_.device.info().path}});
}

// The stop flag is checked before each read. Any status other than a report or a timeout ends the
// loop; only a Failed read with an error is logged.
void Session::run() {
    start(services_.clock());
    for (;;) {
        if (stop_requested()) break;
        const hid::HidRead read = args_.device.read(wait_timeout());
        const Instant now = services_.clock();
        using Status = hid::HidRead::Status;
        if (read.status == Status::Report) {
            on_report(read.report, now);
        } else if (read.status == Status::Timeout) {
            on_timeout(now);
        } else {
            if (read.status == Status::Failed && read.error)
                log::warn(kLogTarget, "HID read error; ending session", {{"error", read.error->to_string()}});
            break;
        }
    }
    finish();
}

// A new request id starts a test lasting at least kMinMotorTest, so a duration_ms of 0 still runs
// for kMinMotorTest. The end is checked on every call, from reports and timeouts alike.
void Session::update_motor_test(Instant now) {
    const RumbleRequest::Value request = args_.cells.rumble_test->load();
    if (request.request_id != rumble_test_id_) {
        rumble_test_id_ = request.request_id;
        rumble_test_left_ = request.left;
        rumble_test_right_ = request.right;
        rumble_test_until_ = now + std::max(std::chrono::milliseconds(request.duration_ms), session::kMinMotorTest);
    }
    if (rumble_test_until_ && now >= *rumble_test_until_) rumble_test_until_.reset();
}

std::optional<MotorTest> Session::running_motor_test() const {
    if (!rumble_test_until_) return std::nullopt;
    return MotorTest{rumble_test_left_, rumble_test_right_};
}

// mode_requested takes the requested mode whatever mode_in_effect_ becomes.
void Session::apply_emulation(config::EmulationMode mode) {
    // The virtual DualSense brings its own audio interfaces: the audio device goes first.
    if (mode == config::EmulationMode::DualSense && virtual_audio_) virtual_audio_->update(audio_shared_, false, false, true);
    mode_in_effect_ = session::apply_emulation_target(mode, services_.targets, args_.device.info(),
                                                      args_.device.raw_calibration(), audio_shared_, backend_);
    outputs_.mode_requested = mode;
}

void Session::update_virtual_audio(const ProfileSnapshot& profile) {
    if (!virtual_audio_) return;
    virtual_audio_->update(audio_shared_, profile.virtual_speaker_device, profile.virtual_mic_device,
                           mode_in_effect_ == config::EmulationMode::DualSense);
}

void Session::write(const protocol::OutputState& state) { args_.device.write_output(state, output_sequence_); }

void Session::publish_full(const PadState& state, Instant now) {
    const hid::DeviceInfo& info = args_.device.info();
    // The lightbar rule reads the profile and the override as they are now.
    const auto profile = args_.cells.profile->load();
    const auto dsx = args_.cells.dsx_override->load();
    PublishInputs in;
    in.state = state;
    in.id = args_.id;
    in.firmware = firmware_;
    in.mac = mac_;
    in.product_id = info.product_id;
    in.is_edge = info.is_edge;
    in.transport = info.transport;
    in.session_start = session_start_;
    in.last_activity = last_activity_;
    in.now = now;
    in.polling_rate = polling_rate_;
    in.left_motor = outputs_.motors.last_left;
    in.right_motor = outputs_.motors.last_right;
    in.mode_in_effect = mode_in_effect_;
    in.audio_status = audio_status_.get();
    in.audio_shared = audio_shared_.get();
    in.profile = profile.get();
    in.dsx = dsx.get();
    // The lightbar fields are read from the tracker as it stands now.
    in.lightbar = {outputs_.lightbar.in_charge, outputs_.lightbar.result.shown, outputs_.lightbar.feedback_seen,
                   outputs_.lightbar.feedback};
    session::publish(*args_.snapshot, session::full_snapshot(in));
}

// Shared state, status and stop flag exist even without a spawner, so composition and publishing
// still have them to read.
void Session::start_bt_audio() {
    audio_shared_ = make_bt_audio_shared();
    audio_status_ = std::make_shared<BtAudioStatus>();
    audio_stop_ = std::make_shared<std::atomic<bool>>(false);
    if (!services_.spawn_bt_audio) return;
    const hid::DeviceInfo& info = args_.device.info();
    audio_worker_ = services_.spawn_bt_audio(BtAudioWorkerArgs{info.path, info.output_report_len, args_.cells.profile,
                                                               args_.cells.audio_test, audio_shared_,
                                                               args_.cells.cloak_enabled, audio_status_, audio_stop_});
}

void Session::stop_bt_audio() {
    // The stop flag is raised before the worker handle is released.
    if (audio_stop_) audio_stop_->store(true, std::memory_order_release);
    audio_worker_.reset();
}

void Session::idle_check(Instant now) {
    session::check_bt_idle(bluetooth_, mac_, *args_.cells.bt_idle_disconnect_mins, last_activity_, now,
                           last_bt_idle_attempt_, services_.bt_disconnect);
}

SessionHandle::SessionHandle(std::string instance_id, std::shared_ptr<SnapshotCell> snapshot,
                             std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<platform::StopEvent> stop_event,
                             std::thread thread, std::future<void> ended)
    : instance_id_(std::move(instance_id)),
      snapshot_(std::move(snapshot)),
      stop_(std::move(stop)),
      stop_event_(std::move(stop_event)),
      thread_(std::move(thread)),
      ended_(std::move(ended)) {}

// Stops the session this handle owns first, so thread_ is joined or detached, and no longer
// joinable, when it is assigned, as std::thread assignment requires.
SessionHandle& SessionHandle::operator=(SessionHandle&& other) noexcept {
    if (this != &other) {
        stop();
        instance_id_ = std::move(other.instance_id_);
        snapshot_ = std::move(other.snapshot_);
        stop_ = std::move(other.stop_);
        stop_event_ = std::move(other.stop_event_);
        thread_ = std::move(other.thread_);
        ended_ = std::move(other.ended_);
    }
    return *this;
}

SessionHandle::~SessionHandle() { stop(); }

// Checks the future without waiting; a handle with no thread counts as ended.
bool SessionHandle::ended() const {
    if (!thread_.joinable()) return true;
    return ended_.valid() && ended_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

// Sets the flag and signals the event, which wakes a blocked read. If the future is ready within
// timeout the thread is joined; otherwise it is detached and false is returned. A moved-from
// handle has no thread and returns true.
bool SessionHandle::stop(std::chrono::milliseconds timeout) {
    if (stop_) stop_->store(true, std::memory_order_release);
    if (stop_event_) stop_event_->signal();
    if (!thread_.joinable()) return true;
    if (ended_.valid() && ended_.wait_for(timeout) != std::future_status::ready) {
        log::warn(kLogTarget, "Controller session did not stop in time; leaving it to end on its own",
                  {{"instance_id", instance_id_}});
        thread_.detach();
        return false;
    }
    thread_.join();
    return true;
}

void session::thread_main(SessionArgs args, SessionServices services) {
    platform::SessionThreadScope scope;
    Session session(std::move(args), std::move(services));
    session.run();
}

namespace {

std::atomic<std::uint64_t> g_next_session_id{1};

}  // namespace

// The session id comes from the new snapshot. The promise is set after thread_main returns, so
// ended() turns true only after the Session has been destroyed and finish has run. A thread that
// cannot be created becomes an OS error carrying the system error code.
Result<SessionHandle, hid::HidError> start_session(hid::HidDevice device, const EngineCells& cells,
                                                   SessionServices services) {
    const hid::DeviceInfo info = device.info();
    const auto profile = cells.profile->load();
    auto snapshot = make_snapshot_cell(initial_snapshot(g_next_session_id.fetch_add(1), profile->emulation,
                                                        info.is_edge, info.transport));
    const std::uint64_t id = snapshot->load().id;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto stop_event = device.stop_event();
    SessionArgs args{std::move(device), cells, snapshot, stop, id};

    std::promise<void> ended;
    std::future<void> ended_future = ended.get_future();
    const std::string name = fmt::format("kv-io-{}", info.product_id);
    std::thread thread;
    try {
        thread = std::thread([name, args = std::move(args), services = std::move(services),
                              ended = std::move(ended)]() mutable {
            platform::set_current_thread_name(name);
            session::thread_main(std::move(args), std::move(services));
            ended.set_value();
        });
    } catch (const std::system_error& e) {
        log::warn(kEngineLogTarget, "Failed to spawn controller session", {{"error", e.what()}});
        return err(hid::HidError::os("CreateThread", static_cast<std::uint32_t>(e.code().value())));
    }
    return SessionHandle(info.instance_id, std::move(snapshot), std::move(stop), std::move(stop_event),
                         std::move(thread), std::move(ended_future));
}

Result<SessionHandle, hid::HidError> open_session(const hid::DeviceInfo& info, const EngineCells& cells,
                                                  SessionServices services) {
    auto device = hid::HidDevice::open(info);
    // An open failure is logged at info level and returned unchanged.
    if (!device) {
        log::info(kEngineLogTarget, "Skipping DualSense device open",
                  {{"path", info.path}, {"error", device.error().to_string()}});
        return err(std::move(device).error());
    }
    return start_session(std::move(*device), cells, std::move(services));
}

}  // namespace tindrale::engine
