// The whole per-report path of a session, from the bytes read to the output report built:
// decode, shape sticks and triggers, remap, turbo, mouse, button actions, build the output report
// and publish the snapshot, timed through the session's own step (BM_SessionReport). A ring of
// precomputed reports keeps every input moving; the injector only counts events, so no system
// call is timed. The stage benchmarks split the figure.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "common/atomic_shared.h"
#include "common/byte_order.h"
#include "config/model.h"
#include "engine/session/actions.h"
#include "engine/session/bt_audio_state.h"
#include "engine/session/mouse.h"
#include "engine/session/session.h"
#include "engine/session/shaping.h"
#include "engine/session/snapshot.h"
#include "engine/session/trigger_presets.h"
#include "hid/device.h"
#include "platform/hid_transport.h"
#include "platform/input_injection.h"
#include "protocol/calibration.h"
#include "protocol/crc.h"
#include "protocol/input.h"
#include "protocol/output.h"
#include "protocol/trigger_effect.h"

namespace {

using namespace tindrale;
using engine::Instant;
using hid::Transport;

// A power of two, long enough for every gesture below to start and end inside it.
constexpr std::size_t kRingSize = 64;
// The controller's report interval over USB (250 reports per second).
constexpr std::chrono::milliseconds kReportInterval{4};

// Stands in for system input. It counts batches and events and reports the whole batch as sent, so
// the session sees every event accepted.
class CountingInjector final : public platform::InputInjector {
public:
    std::uint32_t send(std::span<const platform::InputEvent> batch) override {
        ++batches;
        events += batch.size();
        return static_cast<std::uint32_t>(batch.size());
    }

    std::uint64_t batches = 0;
    std::uint64_t events = 0;
};

// Every stage has work to do: deadzones and curves on both sticks, trigger deadzones with a
// hair-trigger cap, remapped face buttons and d-pad, turbo on R1, a tapped key, a held key and a
// macro, touchpad mouse with scroll and tap, gyro mouse always on, flick stick.
config::ControllerProfile busy_profile() {
    config::ControllerProfile p;
    p.left_stick = {.deadzone = 0.08f, .anti_deadzone = 0.1f, .outer_deadzone = 0.05f,
                    .shape = config::DeadzoneShape::Radial, .curve = config::ResponseCurve::Quadratic};
    p.right_stick = {.deadzone = 0.1f, .shape = config::DeadzoneShape::Axial, .invert_y = true,
                     .curve = config::ResponseCurve::Aggressive};
    p.triggers = {.deadzone = 10, .hair_trigger = 200};
    p.right_trigger_tuning = {.deadzone = 5, .hair_trigger = 240};
    p.link_triggers = false;
    p.button_map.square = config::PadButton::Triangle;
    p.button_map.triangle = config::PadButton::Square;
    p.button_map.l3 = config::PadButton::L2;
    p.button_map.dpad_up = config::PadButton::DpadDown;
    p.button_map.dpad_down = config::PadButton::DpadUp;
    p.turbo = {.enabled = true, .target = config::PadButton::R1, .rate_hz = 15};

    p.action_map.cross = config::ButtonAction::Key{.vk = 0x41, .modifiers = config::kModCtrl | config::kModShift};
    p.action_map.l1 = config::ButtonAction::Key{.vk = 0x10, .hold = true};
    config::ButtonAction::Macro macro;
    macro.steps[0] = {.vk = 0x31, .delay_ms = 15};
    macro.steps[1] = {.vk = 0x32, .modifiers = config::kModAlt, .delay_ms = 20};
    macro.steps[2] = {.vk = 0x33};
    macro.len = 3;
    p.action_map.triangle = macro;

    p.touchpad_mouse = true;
    p.touchpad_scroll = true;
    p.touchpad_tap_to_click = true;
    p.gyro_mode = config::GyroActivation::AlwaysOn;
    p.gyro_output = config::GyroOutput::Mouse;
    p.gyro_deadzone = 0.5f;
    p.gyro_use_roll = true;
    p.flick_stick_enabled = true;

    p.override_triggers = true;
    p.left_trigger_preset = config::TriggerPreset::Slope;
    p.right_trigger_preset = config::TriggerPreset::Machine;
    return p;
}

// Packs one touch point into 4 bytes. The first byte holds the id in its low 7 bits, with 0x80 set
// when the finger is not touching. x fills byte 1 and the low nibble of byte 2; y fills the high
// nibble of byte 2 and byte 3. For x = 311 and y = 205, the bytes after the first are 0x37, 0xD1
// and 0x0C.
void put_touch(std::span<std::uint8_t> d, std::size_t at, bool active, int id, int x, int y) {
    d[at] = static_cast<std::uint8_t>((active ? 0x00 : 0x80) | (id & 0x7F));
    d[at + 1] = static_cast<std::uint8_t>(x);
    d[at + 2] = static_cast<std::uint8_t>(((x >> 8) & 0x0F) | ((y & 0x0F) << 4));
    d[at + 3] = static_cast<std::uint8_t>(y >> 4);
}

// Maps -1..1 to 1..255 with 0 at 128. For example, 0.9 gives 128 + 114.3, which rounds to 242.
std::uint8_t axis_byte(float v) { return static_cast<std::uint8_t>(std::lround(128.0f + 127.0f * v)); }

// Data bytes (the layout both transports share) of report i of the ring.
void fill_data(std::span<std::uint8_t> d, std::size_t i) {
    // The angle of report i on one full circle spread over the ring. The left stick goes round
    // once per ring and the right stick three times.
    const float turn = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kRingSize;
    // The right stick swings past the flick threshold and back in every quarter of the ring.
    const float reach = (i % 16) < 8 ? 1.0f : 0.2f;
    d[0] = axis_byte(0.9f * std::cos(turn));
    d[1] = axis_byte(0.9f * std::sin(turn));
    d[2] = axis_byte(reach * std::sin(3.0f * turn));
    d[3] = axis_byte(reach * std::cos(3.0f * turn));
    // The trigger bytes wrap modulo 256, so they jump around the range; for example, i = 7 gives
    // 259, which stores 3 in d[4].
    d[4] = static_cast<std::uint8_t>(i * 37);
    d[5] = static_cast<std::uint8_t>(i * 53 + 17);
    d[6] = static_cast<std::uint8_t>(i);

    // Each hat value 0..8 lasts four reports, so the nine values take 36 reports and then repeat.
    const unsigned hat = (i / 4) % 9;           // every direction and neutral
    const bool square = (i % 2) == 1;
    const bool cross = (i % 8) < 4;             // tapped key
    const bool triangle = (i % 32) == 0;        // macro
    // For i = 0 the hat is 0 with cross and triangle pressed, so d[7] is 0xA0.
    d[7] = static_cast<std::uint8_t>(hat | (square ? 0x10 : 0) | (cross ? 0x20 : 0) | (triangle ? 0x80 : 0));
    const bool l1 = ((i / 8) % 2) == 1;         // held key
    const bool r1 = i < 40;                     // turbo target
    const bool l3 = (i % 16) == 5;
    // Bits 0x04 and 0x08 follow the trigger bytes d[4] and d[5] reaching 32. L1 toggles every 8
    // reports, and R1 is held for the first 40 reports.
    d[8] = static_cast<std::uint8_t>((l1 ? 0x01 : 0) | (r1 ? 0x02 : 0) | (d[4] >= 32 ? 0x04 : 0) |
                                     (d[5] >= 32 ? 0x08 : 0) | (l3 ? 0x40 : 0));
    const bool touch_click = i >= 40 && i < 44;
    d[9] = static_cast<std::uint8_t>(touch_click ? 0x02 : 0);

    // Three gyro values and three more signed values are stored little-endian from offset 15. They
    // are followed by a 32-bit counter at 27 that grows by 4000 per report, written byte by byte
    // below.
    common::store_le(d, 15, static_cast<std::int16_t>(static_cast<int>(3000.0f * std::sin(turn))));       // pitch
    common::store_le(d, 17, static_cast<std::int16_t>(static_cast<int>(5000.0f * std::cos(turn))));       // yaw
    common::store_le(d, 19, static_cast<std::int16_t>(static_cast<int>(i) * 40 - 1280));                  // roll
    common::store_le(d, 21, static_cast<std::int16_t>(static_cast<int>(i) * 3));
    common::store_le(d, 23, static_cast<std::int16_t>(8192 - static_cast<int>(i)));
    common::store_le(d, 25, static_cast<std::int16_t>(-static_cast<int>(i) * 5));
    const auto timestamp = static_cast<std::uint32_t>(i * 4000);
    for (int b = 0; b < 4; ++b) d[27 + b] = static_cast<std::uint8_t>(timestamp >> (8 * b));

    // One finger moving (0..23), lifted for a tap (24..27), two fingers scrolling (28..39), a
    // click (40..47), no touch after that.
    const int k = static_cast<int>(i);
    // The touch phases of the comment above, keyed on the ring index. The slot at 32 keeps id 1
    // while lifted, and id 4 after the click, so a lift follows the same finger.
    if (i < 24) {
        put_touch(d, 32, true, 1, 300 + 11 * k, 200 + 5 * k);
        put_touch(d, 36, false, 0, 0, 0);
    } else if (i < 28) {
        put_touch(d, 32, false, 1, 0, 0);
        put_touch(d, 36, false, 0, 0, 0);
    } else if (i < 40) {
        put_touch(d, 32, true, 2, 700, 300 + 9 * k);
        put_touch(d, 36, true, 3, 900, 320 + 9 * k);
    } else if (i < 48) {
        put_touch(d, 32, true, 4, 1500, 600);
        put_touch(d, 36, false, 0, 0, 0);
    } else {
        put_touch(d, 32, false, 4, 0, 0);
        put_touch(d, 36, false, 0, 0, 0);
    }
    d[52] = 0x05;  // discharging, 55 %
}

// Builds kRingSize reports. A USB report has its id byte followed by the data. A Bluetooth report
// has its id, one byte left zero, the data from offset 2 up to the CRC offset, and then the CRC32
// of all bytes before that offset, seeded with kInputCrcSeed and stored little-endian.
std::vector<std::vector<std::uint8_t>> make_ring(Transport transport) {
    std::vector<std::vector<std::uint8_t>> ring;
    for (std::size_t i = 0; i < kRingSize; ++i) {
        if (transport == Transport::Usb) {
            std::vector<std::uint8_t> r(protocol::kUsbInputReportLen, 0);
            r[0] = protocol::kUsbInputReportId;
            fill_data(std::span(r).subspan(1), i);
            ring.push_back(std::move(r));
        } else {
            std::vector<std::uint8_t> r(protocol::kBluetoothInputReportLen, 0);
            r[0] = protocol::kBluetoothInputReportId;
            fill_data(std::span(r).subspan(2, protocol::kBluetoothCrcOffset - 2), i);
            common::store_le32(std::span(r).subspan<protocol::kBluetoothCrcOffset, 4>(),
                                 protocol::crc32_report(protocol::kInputCrcSeed,
                                                        std::span(r).first(protocol::kBluetoothCrcOffset)));
            ring.push_back(std::move(r));
        }
    }
    return ring;
}

// What a session owns and shares for one controller, as far as the per-report path touches it.
struct Session {
    // Members are initialised in declaration order, so injector exists before actions takes it.
    // Calibration dereferences the parse of the fixed report without a check. audio_shared is made
    // only for Bluetooth and is null for USB.
    explicit Session(Transport t)
        : transport(t),
          profile_cell(std::make_shared<const config::ControllerProfile>(busy_profile())),
          calibration(*protocol::calibration::parse(protocol::calibration::kFixedReport)),
          actions(injector),
          cell(engine::make_snapshot_cell(engine::initial_snapshot(1, config::EmulationMode::Xbox360, false, t))),
          audio_shared(t == Transport::Bluetooth ? engine::make_bt_audio_shared() : nullptr),
          ring(make_ring(t)) {}

    Transport transport;
    common::AtomicShared<config::ControllerProfile> profile_cell;
    protocol::Calibration calibration;
    engine::TurboTimer turbo;
    engine::MouseState mouse;
    CountingInjector injector;
    engine::ActionState actions;  // after the injector it sends to
    std::shared_ptr<engine::SnapshotCell> cell;
    engine::BtAudioStatus audio_status;
    std::shared_ptr<engine::BtAudioShared> audio_shared;
    std::uint8_t output_sequence = 0;
    std::array<std::uint8_t, protocol::kBluetoothOutputReportLen> output_buffer{};
    Instant session_start = Instant{} + std::chrono::hours(1);
    std::vector<std::vector<std::uint8_t>> ring;
};

// The output request of one report: game rumble, a changing lightbar, the profile's trigger
// effects and player LEDs. The session writes one only when something changed; here every report
// builds one, the costlier case.
protocol::OutputState output_for(const config::ControllerProfile& profile, const engine::PadState& state) {
    // The motors and lightbar take values from the shaped state, so they change from report to
    // report. The trigger effects come from the profile's presets on every call.
    protocol::OutputState out;
    out.motors_valid = true;
    out.left_motor = state.l2;
    out.right_motor = state.r2;
    out.lightbar_valid = true;
    out.lightbar_red = state.sticks[0];
    out.lightbar_green = state.sticks[1];
    out.lightbar_blue = state.sequence;
    out.player_leds_valid = true;
    out.player_leds_flag = true;
    out.player_leds = profile.player_leds;
    out.left_trigger_valid = true;
    out.left_trigger = engine::trigger_effect_for_preset(profile.left_trigger_preset, profile.left_custom_trigger);
    out.right_trigger_valid = true;
    out.right_trigger =
        engine::trigger_effect_for_preset(profile.right_trigger_preset, profile.right_custom_trigger);
    return out;
}

// True only if every report of the ring decodes. BM_SessionReport uses it to skip the run rather
// than time rejected reports.
bool ring_decodes(const Session& s) {
    for (const auto& r : s.ring)
        if (!protocol::decode_input_report(r, s.transport, false)) return false;
    return true;
}

// Argument 0 selects USB; any other value selects Bluetooth.
Transport transport_arg(const benchmark::State& state) {
    return state.range(0) == 0 ? Transport::Usb : Transport::Bluetooth;
}

// Each iteration is one report. The events counter divides the injector's running total by the
// iteration count, giving the average number of input events per report.
void report_counters(benchmark::State& state, const CountingInjector& injector) {
    state.SetItemsProcessed(state.iterations());
    const auto n = static_cast<double>(state.iterations());
    state.counters["input_events/report"] = benchmark::Counter(static_cast<double>(injector.events) / n);
}

// Stages on their own, with the same ring and profile.

void BM_Decode(benchmark::State& state) {
    Session s(transport_arg(state));
    std::size_t i = 0;
    for (auto _ : state) {
        // Because kRingSize is a power of two, masking with kRingSize - 1 wraps the index: i = 64
        // reads report 0 again.
        auto decoded = protocol::decode_input_report(s.ring[i++ & (kRingSize - 1)], s.transport, false);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decode)->ArgName("bluetooth")->Arg(0)->Arg(1);

void BM_ShapePadState(benchmark::State& state) {
    Session s(Transport::Usb);
    std::vector<protocol::DecodedInput> inputs;
    // The whole ring is decoded before the loop, so only shaping is timed.
    for (const auto& r : s.ring) inputs.push_back(*protocol::decode_input_report(r, s.transport, false));
    const auto profile = s.profile_cell.load();
    std::size_t i = 0;
    for (auto _ : state) {
        engine::PadState shaped = engine::session::shape_pad_state(inputs[i++ & (kRingSize - 1)], s.calibration,
                                                                   *profile);
        benchmark::DoNotOptimize(shaped);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShapePadState);

void BM_MouseAndActions(benchmark::State& state) {
    Session s(Transport::Usb);
    std::vector<protocol::DecodedInput> inputs;
    std::vector<engine::PadState> shaped;
    const auto profile = s.profile_cell.load();
    for (const auto& r : s.ring) {
        inputs.push_back(*protocol::decode_input_report(r, s.transport, false));
        shaped.push_back(engine::session::shape_pad_state(inputs.back(), s.calibration, *profile));
    }
    // Time moves forward by 4 ms each iteration, so turbo, taps and the macro delays see time pass
    // as at 250 reports per second.
    Instant now = s.session_start;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & (kRingSize - 1);
        // A copy is taken so that anything turbo does to the state does not carry into the next
        // pass over the ring.
        engine::PadState pad = shaped[k];
        engine::session::apply_turbo(pad, profile->turbo, s.turbo, now);
        engine::session::send_mouse_output(s.injector, engine::session::update_mouse(*profile, pad, s.mouse, now));
        const protocol::DecodedInput& in = inputs[k];
        // The action flags come from the decoded buttons, hat and triggers, not from the shaped
        // and remapped state.
        engine::session::run_actions(s.actions, *profile,
                                     engine::session::action_pressed_flags(in.buttons, in.hat, in.l2, in.r2), now);
        // Taps due at this instant are sent after the actions have run for the same report.
        engine::session::send_due_taps(s.actions, now);
        now += kReportInterval;
    }
    report_counters(state, s.injector);
}
BENCHMARK(BM_MouseAndActions);

void BM_BuildOutput(benchmark::State& state) {
    Session s(transport_arg(state));
    const auto profile = s.profile_cell.load();
    std::vector<protocol::OutputState> outputs;
    for (const auto& r : s.ring) {
        const auto in = *protocol::decode_input_report(r, s.transport, false);
        outputs.push_back(output_for(*profile, engine::session::shape_pad_state(in, s.calibration, *profile)));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // The same sequence counter and output buffer are reused on every call, as the session
        // reuses its own.
        auto built = protocol::build_output_report(outputs[i++ & (kRingSize - 1)], s.transport, s.output_sequence,
                                                   s.output_buffer);
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(s.output_buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildOutput)->ArgName("bluetooth")->Arg(0)->Arg(1);

void BM_Publish(benchmark::State& state) {
    Session s(Transport::Bluetooth);
    const auto profile = s.profile_cell.load();
    std::vector<engine::PadState> shaped;
    for (const auto& r : s.ring)
        shaped.push_back(engine::session::shape_pad_state(*protocol::decode_input_report(r, s.transport, false),
                                                          s.calibration, *profile));
    Instant now = s.session_start;
    std::size_t i = 0;
    for (auto _ : state) {
        // The inputs are rebuilt for every report. They point at status and shared audio state
        // owned by the Session, which is non-null here because the transport is Bluetooth.
        engine::PublishInputs publish;
        publish.state = shaped[i++ & (kRingSize - 1)];
        publish.transport = s.transport;
        publish.session_start = s.session_start;
        publish.last_activity = now;
        publish.now = now;
        publish.audio_status = &s.audio_status;
        publish.audio_shared = s.audio_shared.get();
        publish.profile = profile.get();
        engine::session::publish(*s.cell, engine::session::full_snapshot(publish));
        now += kReportInterval;
    }
    // Reading the sequence after the loop keeps the published snapshots observed.
    benchmark::DoNotOptimize(s.cell->sequence());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Publish);

// The session's own step for one report, from the bytes read to the output report written and the
// snapshot published: the controller is a transport that answers the start-up feature reports and
// drops what is written, the backend is the pass-through one.
class NullControllerTransport final : public platform::HidTransport {
public:
    platform::HidReadResult read(std::span<std::uint8_t>, std::chrono::milliseconds) override {
        // Always times out, so reports reach the session only through on_report below.
        return {platform::HidReadResult::Status::Timeout};
    }
    platform::HidWriteResult write(std::span<const std::uint8_t> report, std::chrono::milliseconds) override {
        ++writes;
        benchmark::DoNotOptimize(report.data());
        return {};
    }
    Result<void, platform::OsError> get_feature(std::span<std::uint8_t> buffer) override {
        // Only the calibration request is answered, with the fixed report. Any other id returns
        // success with the buffer left as it was.
        if (buffer[0] == protocol::calibration::kReportId)
            std::copy(protocol::calibration::kFixedReport.begin(), protocol::calibration::kFixedReport.end(),
                      buffer.begin());
        return {};
    }
    std::uint64_t writes = 0;
};

void BM_SessionReport(benchmark::State& state) {
    const Transport transport = transport_arg(state);
    // The ring, injector and start time are taken from a Session built only for that purpose; its
    // own profile and cells go unused here.
    Session ring_source(transport);
    if (!ring_decodes(ring_source)) {
        state.SkipWithError("a report of the ring does not decode");
        return;
    }
    hid::DeviceInfo info;
    info.path = "bench";
    info.transport = transport;
    // Report lengths: 78 bytes each way over Bluetooth; 64 in and 48 out over USB.
    info.input_report_len = transport == Transport::Bluetooth ? 78 : 64;
    info.output_report_len = transport == Transport::Bluetooth ? 78 : 48;
    info.feature_report_len = 64;
    info.product_id = hid::kDualSenseProductId;
    auto owned = std::make_unique<NullControllerTransport>();
    // A reference is kept before ownership moves into the HidDevice, so the write count can still
    // be read after the loop.
    NullControllerTransport& controller = *owned;
    auto stop = platform::StopEvent::create();
    if (!stop) {
        state.SkipWithError("no stop event");
        return;
    }
    config::ControllerProfile profile = busy_profile();
    // No emulation target, and a trigger-reactive lightbar, so the output request follows the
    // trigger values in every report.
    profile.emulation = config::EmulationMode::None;
    profile.override_lightbar = true;
    profile.lightbar_mode = config::LightbarMode::TriggerReactive;
    auto cells = engine::EngineCells::create(profile);
    auto cell = engine::make_snapshot_cell(engine::initial_snapshot(1, profile.emulation, false, transport));
    engine::SessionServices services;
    // The session sends through the ring source's counting injector, so report_counters reads its
    // events.
    services.injector = &ring_source.injector;
    engine::Session session(engine::SessionArgs{hid::HidDevice(info, std::move(owned), *stop), cells, cell,
                                                std::make_shared<std::atomic<bool>>(false), 1},
                            std::move(services));
    Instant now = ring_source.session_start;
    // Starts once, at the session start time, before any report is handed over.
    session.start(now);
    std::size_t i = 0;
    for (auto _ : state) {
        // The clock moves forward before each report, so consecutive reports are always 4 ms
        // apart.
        now += kReportInterval;
        session.on_report(ring_source.ring[i++ & (kRingSize - 1)], now);
    }
    benchmark::DoNotOptimize(cell->sequence());
    report_counters(state, ring_source.injector);
    // Output reports written divided by reports handled. The count also includes any writes made
    // during start.
    state.counters["writes/report"] = benchmark::Counter(static_cast<double>(controller.writes) /
                                                         static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SessionReport)->ArgName("bluetooth")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
