// Whole sessions replayed over a scripted controller and a fake clock: every read step sets the
// clock, so the times of the writes the session makes are exact.

#include "engine/session/session.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/session/trigger_presets.h"
#include "fakes/fake_device_io.h"
#include "fakes/fake_hid_device.h"
#include "fakes/fake_hid_transport.h"
#include "fakes/fake_virtual_target.h"
#include "fakes/recording_injector.h"
#include "vigem/bus.h"
#include "vigem/records.h"

namespace tindrale::engine {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using fakes::FakeHidStep;
using hid::Transport;

// Every scripted time and every Written::at is an offset from this instant, and run() resets the
// clock to it before the session starts.
constexpr Instant kStart = Instant{} + 1000h;

// ---- input reports ---------------------------------------------------------------------------

struct Input {
    // The defaults describe a pad at rest: lx 0x80 is the resting stick the idle tests rely on,
    // with no trigger, no buttons and no headphones.
    std::uint8_t lx = 0x80;
    std::uint8_t l2 = 0;
    std::uint8_t hat = 8;
    bool cross = false;
    bool mute = false;
    bool headphones = false;
};

// Writes the report body shared by USB and Bluetooth; the caller passes the span starting after
// the header, one byte in for USB and two for Bluetooth. Indices up to 53 are written, so the span
// must hold at least 54 bytes.
void fill_data(std::span<std::uint8_t> d, const Input& in) {
    d[0] = in.lx;
    d[1] = d[2] = d[3] = 0x80;
    d[4] = in.l2;
    // The cross flag is OR-ed into the hat byte, so hat must stay below 0x20 or it would set the
    // cross bit.
    d[7] = static_cast<std::uint8_t>(in.hat | (in.cross ? 0x20 : 0));
    d[9] = in.mute ? 0x04 : 0;
    d[32] = 0x80;  // no touch
    d[36] = 0x80;
    d[52] = 0x18;  // charging, 85 %
    d[53] = in.headphones ? 0x01 : 0;
}

// CRC-32 of the seed byte and the report, computed with zlib itself.
std::uint32_t zlib_crc(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
    // Starts from zlib's initial value and feeds the seed byte first, so the result is the CRC of
    // the seed followed by the bytes.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &seed, 1);
    return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

void seal_bluetooth(std::vector<std::uint8_t>& r) {
    // Input reports are sealed with seed 0xA1 over their first 74 bytes, and the CRC is stored
    // little-endian in bytes 74 to 77. writes() checks output reports the same way with seed 0xA2.
    const std::uint32_t crc = zlib_crc(0xA1, std::span(r).first(74));
    for (int i = 0; i < 4; ++i) r[74 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

std::vector<std::uint8_t> usb_report(const Input& in = {}, std::size_t len = 64) {
    // Allocates at least 64 bytes so fill_data has room, then trims or pads to len: usb_report({},
    // 63) gives a report one byte short, as ShortAndForeignReportsLeaveNoTrace needs.
    std::vector<std::uint8_t> r(std::max<std::size_t>(len, 64), 0);
    r[0] = 0x01;
    fill_data(std::span(r).subspan(1), in);
    r.resize(len);
    return r;
}

std::vector<std::uint8_t> bt_report(const Input& in = {}) {
    // A 78-byte report with id 0x31 and the body at offset 2. It is sealed last, after every other
    // byte is set.
    std::vector<std::uint8_t> r(78, 0);
    r[0] = 0x31;
    fill_data(std::span(r).subspan(2), in);
    seal_bluetooth(r);
    return r;
}

std::vector<std::uint8_t> bt_mic_report(std::uint8_t first_byte) {
    std::vector<std::uint8_t> r(78, 0);
    r[0] = 0x31;
    r[1] = 0x02;
    // Bytes 3 to 73 count up from first_byte and wrap at 256, so packet byte k is first_byte + k.
    // With 7, byte 70 is 77, as MicrophonePacketsGoToTheWorkerAndNeverToInput expects.
    for (std::size_t i = 3; i < 74; ++i) r[i] = static_cast<std::uint8_t>(first_byte + i - 3);
    seal_bluetooth(r);
    return r;
}

// ---- output reports, read back from the written bytes ----------------------------------------

struct Written {
    // Taken from the fake clock that stamped the write.
    milliseconds at{};  // since kStart
    // The 47 bytes after the report header, one byte for USB and three for Bluetooth, cut out by
    // writes().
    std::vector<std::uint8_t> payload;

    // Each accessor reads a fixed offset or flag bit of the payload; motors() needs both low bits
    // of byte 0 to be set.
    bool motors() const { return (payload[0] & 0x03) == 0x03; }
    std::uint8_t left_motor() const { return payload[3]; }
    std::uint8_t right_motor() const { return payload[2]; }
    bool right_trigger() const { return (payload[0] & 0x04) != 0; }
    bool left_trigger() const { return (payload[0] & 0x08) != 0; }
    bool audio() const { return (payload[0] & 0xF0) == 0xF0; }
    bool mute_led() const { return (payload[1] & 0x01) != 0; }
    std::uint8_t mute_value() const { return payload[8]; }
    bool lightbar() const { return (payload[1] & 0x04) != 0; }
    bool player_leds() const { return (payload[1] & 0x10) != 0; }
    // Returns the setup value only when its enable bit in byte 38 is set and 0 otherwise, so 0
    // also means that no setup value was sent.
    std::uint8_t setup() const { return (payload[38] & 0x02) != 0 ? payload[41] : 0; }
    Rgb colour() const { return {payload[44], payload[45], payload[46]}; }
    std::uint8_t left_block0() const { return payload[21]; }
    std::uint8_t right_block0() const { return payload[10]; }
    // True when any flag other than the two motor bits is set or a setup value is present; the
    // motor-test writes must leave it false.
    bool anything_but_motors() const { return (payload[0] & ~0x03) != 0 || payload[1] != 0 || setup() != 0; }
};

// ---- fakes -----------------------------------------------------------------------------------

// The system microphone's control. It answers each request at once, as the Windows one does,
// unless stalled: then requests are held until answer_held() (a sound server that is late or
// never answers).
class FakeCaptureMute final : public platform::CaptureMute {
public:
    using Kind = platform::CaptureMuteAnswer::Kind;
    // Shared by the fixture and every control the session opens, so the counts and the muted value
    // survive across controls, and script callbacks can change them mid-session.
    struct State {
        bool available = true;  // false: every request fails
        bool muted = false;
        bool stalled = false;
        // opens counts controls created, while reads and toggles count requests as they arrive,
        // held or not. sets counts only toggles actually applied, so a toggle while unavailable
        // adds to toggles but not to sets.
        int opens = 0;
        int reads = 0;
        int toggles = 0;
        int sets = 0;
        // Requests kept while stalled, in arrival order.
        std::vector<Kind> held;
        // Answers waiting for next_answer(), oldest first.
        std::deque<platform::CaptureMuteAnswer> answers;

        // Answers with the state at answering time, not request time: a held read answered after a
        // change reports the new value.
        void answer(Kind kind) {
            // Filled in place: GCC 12 at -O2 misreads the move of a whole answer.
            platform::CaptureMuteAnswer& answer = answers.emplace_back();
            answer.kind = kind;
            // An unavailable control puts an error in muted and leaves the muted flag and sets
            // unchanged.
            if (!available) {
                answer.muted = err(platform::CaptureVolumeError{"GetMute", 1});
                return;
            }
            if (kind == Kind::Toggle) {
                muted = !muted;
                ++sets;
            }
            answer.muted = muted;
        }
        void answer_held() {
            // Replays the held requests in arrival order and leaves held empty.
            for (Kind k : std::exchange(held, {})) answer(k);
        }
    };
    explicit FakeCaptureMute(std::shared_ptr<State> s) : s_(std::move(s)) {}
    void request_read() override {
        ++s_->reads;
        request(Kind::Read);
    }
    void request_toggle() override {
        ++s_->toggles;
        request(Kind::Toggle);
    }
    // Hands out at most one answer per call, and nullopt when none is waiting.
    std::optional<platform::CaptureMuteAnswer> next_answer() override {
        if (s_->answers.empty()) return std::nullopt;
        auto a = std::move(s_->answers.front());
        s_->answers.pop_front();
        return a;
    }

private:
    // The public methods count before this runs, so reads and toggles include requests that are
    // still held.
    void request(Kind kind) {
        if (s_->stalled)
            s_->held.push_back(kind);
        else
            s_->answer(kind);
    }
    std::shared_ptr<State> s_;
};

// Calls `on_end` when the session lets go of it, where a real worker is joined.
class RecordingWorker final : public BtAudioWorker {
public:
    explicit RecordingWorker(std::function<void()> on_end) : on_end_(std::move(on_end)) {}
    ~RecordingWorker() override {
        // An empty on_end makes the destructor do nothing.
        if (on_end_) on_end_();
    }

private:
    std::function<void()> on_end_;
};

// ---- the replay fixture ----------------------------------------------------------------------

class SessionReplay : public ::testing::Test {
protected:
    // Script steps at `t` after the start.
    void report(milliseconds t, std::vector<std::uint8_t> bytes, std::function<void()> also = {}) {
        // The step's callback sets the clock to kStart + t when the script reaches it and then
        // runs also. Steps must be pushed in time order, because the clock is assigned, not
        // advanced.
        script->push(FakeHidStep::data(std::move(bytes)).then(at(t, std::move(also))));
    }
    void timeout(milliseconds t, std::function<void()> also = {}) {
        // A read that times out with no data still gives the session a pass at time t, which timed
        // work such as motor tests and turbo uses.
        script->push(FakeHidStep::timeout().then(at(t, std::move(also))));
    }
    void timeouts(milliseconds from, milliseconds to, milliseconds step) {
        // The range includes to: timeouts(20ms, 430ms, 10ms) scripts 42 steps.
        for (milliseconds t = from; t <= to; t += step) timeout(t);
    }
    std::function<void()> at(milliseconds t, std::function<void()> also) {
        return [this, t, also = std::move(also)] {
            now = kStart + t;
            if (also) also();
        };
    }

    // Edits a copy of the current profile and stores a new shared snapshot, so the session sees
    // the whole edit on its next load.
    void set_profile(const std::function<void(config::ControllerProfile&)>& edit) {
        auto p = *cells.profile->load();
        edit(p);
        cells.profile->store(std::make_shared<const ProfileSnapshot>(p));
    }

    // Runs the whole session on this thread; it ends when the script runs out (device gone).
    void run(Transport transport) {
        this->transport = transport;
        auto device = fakes::make_fake_hid_device(fakes::dualsense_info(transport), script);
        // The snapshot cell is made fresh on each run from the profile's emulation mode, so a
        // second run in one test starts with a new snapshot.
        snapshot = make_snapshot_cell(initial_snapshot(1, cells.profile->load()->emulation, false, transport));
        SessionServices services;
        services.clock = [this] { return now; };
        services.injector = &injector;
        // A test sets backends to replace the fake factory, for example with a bus client or with
        // a factory whose virtual_audio is replaced.
        services.targets = backends ? *backends : factory->backends();
        services.capture_mute = [this]() -> std::unique_ptr<platform::CaptureMute> {
            ++mic->opens;
            return std::make_unique<FakeCaptureMute>(mic);
        };
        services.bt_disconnect = [this](std::uint64_t mac) {
            // The expected address matches the six bytes after the id in the script's feature
            // report 0x09; disconnects records the time of each attempt.
            EXPECT_EQ(mac, 0x112233445566u);
            disconnects.push_back(std::chrono::duration_cast<milliseconds>(now - kStart));
        };
        services.spawn_bt_audio = [this](BtAudioWorkerArgs args) -> std::unique_ptr<BtAudioWorker> {
            // Keeps the arguments so tests can inspect the path, the shared audio state and the
            // stop flag after the run.
            worker_args = args;
            return std::make_unique<RecordingWorker>(on_worker_end);
        };
        // Reset before construction, so nothing the session does at start-up carries a time left
        // over from an earlier run.
        now = kStart;
        Session session(SessionArgs{std::move(device), cells, snapshot, std::make_shared<std::atomic<bool>>(false), 1},
                        std::move(services));
        session.run();
    }

    std::vector<Written> writes() const {
        std::vector<Written> out;
        const std::size_t offset = transport == Transport::Bluetooth ? 3 : 1;
        for (const auto& w : script->written()) {
            // Checks every Bluetooth write for a length of 78 and a valid CRC before cutting out
            // the payload, so a bad seal fails here instead of showing up as wrong flags.
            if (transport == Transport::Bluetooth) {
                EXPECT_EQ(w.bytes.size(), 78u);
                const std::uint32_t crc = zlib_crc(0xA2, std::span(w.bytes).first(74));
                EXPECT_EQ(w.bytes[74] | (w.bytes[75] << 8) | (w.bytes[76] << 16) |
                              (static_cast<std::uint32_t>(w.bytes[77]) << 24),
                          crc);
            }
            out.push_back({std::chrono::duration_cast<milliseconds>(w.time - kStart),
                           {w.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                            w.bytes.begin() + static_cast<std::ptrdiff_t>(offset + 47)}});
        }
        return out;
    }

    int calibration_reads() const {
        // Holds the script's mutex while counting the requests for feature 0x05, which the
        // minimal-mode test treats as calibration reads.
        std::lock_guard lock(script->mutex);
        return static_cast<int>(std::count(script->feature_requests.begin(), script->feature_requests.end(), 0x05));
    }

    std::shared_ptr<fakes::FakeHidScript> script = [] {
        auto s = std::make_shared<fakes::FakeHidScript>();
        // Answers feature 0x09 with the address the idle-disconnect path needs; IdleDisconnect's
        // MacUnknown case erases it.
        s->features[0x09] = {0x09, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        return s;
    }();
    Instant now = kStart;
    Transport transport = Transport::Usb;
    // Starts in Xbox360 emulation, so reports reach a fake target unless a test changes the mode.
    EngineCells cells = EngineCells::create([] {
        config::ControllerProfile p;
        p.emulation = config::EmulationMode::Xbox360;
        return p;
    }());
    fakes::RecordingInjector injector;
    std::shared_ptr<fakes::FakeTargetLog> targets = std::make_shared<fakes::FakeTargetLog>();
    std::shared_ptr<fakes::FakeTargetFactory> factory = std::make_shared<fakes::FakeTargetFactory>(targets);
    std::optional<EmulationBackends> backends;  // set: used instead of the fake factory
    std::shared_ptr<FakeCaptureMute::State> mic = std::make_shared<FakeCaptureMute::State>();
    std::vector<milliseconds> disconnects;
    std::optional<BtAudioWorkerArgs> worker_args;
    std::function<void()> on_worker_end;
    std::shared_ptr<SnapshotCell> snapshot;

    // Writes from the fake device are stamped with the same fake clock, which is what makes
    // Written::at exact.
    SessionReplay() { script->clock = [this] { return now; }; }
};

// ---- motor test --------------------------------------------------------------------------------

TEST_F(SessionReplay, MotorTestRunsForItsDurationWithAFloorOnStrength) {
    set_profile([](auto& p) {
        p.rumble_strength = 0.0f;  // raised to 15 %
        p.enable_rumble = false;   // the test runs all the same
    });
    cells.rumble_test->request(90, 90, 400);  // before the start: never run
    timeout(10ms, [this] { cells.rumble_test->request(200, 0, 400); });
    // Reads every 10 ms while the test runs, so its end at 410 ms falls exactly on a step.
    timeouts(20ms, 430ms, 10ms);
    timeout(440ms, [this] { cells.rumble_test->request(0, 200, 0); });  // 0 ms runs for 50 ms
    timeouts(450ms, 500ms, 10ms);
    run(Transport::Usb);

    const auto w = writes();
    // Four writes, the start and stop of each motor test, and nothing else at start-up or exit.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].at, 10ms);
    EXPECT_TRUE(w[0].motors());
    EXPECT_FALSE(w[0].anything_but_motors());
    EXPECT_EQ(w[0].left_motor(), 30);  // 200 x 0.15
    EXPECT_EQ(w[0].right_motor(), 0);
    EXPECT_EQ(w[1].at, 410ms);  // ended 400 ms after it started
    EXPECT_EQ(w[1].left_motor(), 0);
    EXPECT_EQ(w[2].at, 440ms);
    EXPECT_EQ(w[2].right_motor(), 30);
    EXPECT_EQ(w[3].at, 490ms);  // 50 ms
    EXPECT_EQ(w[3].right_motor(), 0);
    // Motor-only updates of the snapshot.
    EXPECT_EQ(snapshot->load().left_motor, 0);
    // 10 ms waits while a test runs, 250 ms otherwise.
    const auto timeouts_seen = script->read_timeouts;
    EXPECT_EQ(timeouts_seen.front(), 250ms);
    EXPECT_EQ(timeouts_seen[2], 10ms);
    EXPECT_EQ(timeouts_seen.back(), 250ms);
}

TEST_F(SessionReplay, MotorTestIdWrapsAndOnlyTheLatestOfTwoRuns) {
    set_profile([](auto& p) { p.rumble_strength = 2.0f; });  // capped at 1
    // After 65535 the next request id is 1, as the assertion below checks.
    for (int i = 0; i < 65534; ++i) cells.rumble_test->request(1, 1, 1);  // id 65534 before the start
    timeout(10ms, [this] {
        cells.rumble_test->request(50, 50, 100);  // 65535, overwritten before the next poll
        cells.rumble_test->request(200, 100, 100);  // 1 after the wrap
    });
    timeouts(20ms, 120ms, 10ms);
    run(Transport::Usb);

    ASSERT_EQ(cells.rumble_test->load().request_id, 1);
    const auto w = writes();
    // Both requests land before the session's next poll, so only the later one runs: one write
    // with 200/100, unscaled because the strength is capped at 1, and its stop 100 ms later.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].left_motor(), 200);
    EXPECT_EQ(w[0].right_motor(), 100);
    EXPECT_EQ(w[1].at, 110ms);
}

// ---- lightbar ------------------------------------------------------------------------------------

struct LightbarOrderCase {
    Transport transport;
    milliseconds spacing;
};

class LightbarTakeAndRelease : public SessionReplay, public ::testing::WithParamInterface<LightbarOrderCase> {};

TEST_P(LightbarTakeAndRelease, TakenInTwoReportsAndGivenBack) {
    const auto [tr, spacing] = GetParam();
    // The spacing is 4 ms over USB and 10 ms over Bluetooth, above the 8 ms Bluetooth write
    // interval tested further down, so no write here is deferred.
    const auto make = [tr = tr] { return tr == Transport::Bluetooth ? bt_report() : usb_report(); };
    const Rgb colour{10, 20, 30};
    // The game's colour arrives with the first report. Taking the lightbar over takes two writes:
    // setup value 2 with no colour, then the colour one report later.
    report(1 * spacing, make(), [this, colour] { targets->queue(TargetFeedback{.lightbar = colour}); });
    report(2 * spacing, make());
    report(3 * spacing, make());
    // The game's mode is switched off: the colour it set is given back.
    report(4 * spacing, make(), [this] { set_profile([](auto& p) { p.emulation = config::EmulationMode::None; }); });
    report(5 * spacing, make());
    report(6 * spacing, make());
    run(tr);

    const auto w = writes();
    std::vector<std::pair<std::uint8_t, bool>> seen;  // setup value, colour valid
    for (const auto& x : w) seen.push_back({x.setup(), x.lightbar()});
    // Over USB the release is a single black colour write; Bluetooth follows it one report later
    // with setup value 1.
    if (tr == Transport::Usb) {
        ASSERT_EQ(w.size(), 3u);
        EXPECT_EQ(seen, (std::vector<std::pair<std::uint8_t, bool>>{{2, false}, {0, true}, {0, true}}));
        EXPECT_EQ(w[2].colour(), (Rgb{0, 0, 0}));
    } else {
        ASSERT_EQ(w.size(), 4u);
        EXPECT_EQ(seen, (std::vector<std::pair<std::uint8_t, bool>>{{2, false}, {0, true}, {0, true}, {1, false}}));
        EXPECT_EQ(w[2].colour(), (Rgb{0, 0, 0}));
        EXPECT_EQ(w[3].at, 5 * spacing);
    }
    EXPECT_EQ(w[1].colour(), colour);
    EXPECT_EQ(w[1].at, 2 * spacing);
}

INSTANTIATE_TEST_SUITE_P(Transports, LightbarTakeAndRelease,
                         ::testing::Values(LightbarOrderCase{Transport::Usb, 4ms},
                                           LightbarOrderCase{Transport::Bluetooth, 10ms}),
                         [](const auto& info) { return info.param.transport == Transport::Usb ? "Usb" : "Bluetooth"; });

TEST_F(SessionReplay, ProfileLightbarReleasedByTurningTheOverrideOffOverBluetooth) {
    set_profile([](auto& p) {
        p.override_lightbar = true;
        p.lightbar_rgb = {255, 0, 0};
    });
    report(10ms, bt_report());
    // Once the override is switched off, one write turns the bar black and the next carries setup
    // value 1, the same release the game's colour gets over Bluetooth.
    report(20ms, bt_report(), [this] { set_profile([](auto& p) { p.override_lightbar = false; }); });
    report(30ms, bt_report());
    report(40ms, bt_report());
    run(Transport::Bluetooth);

    const auto w = writes();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].at, 0ms);  // start-up: setup value 2 with the player LEDs
    EXPECT_EQ(w[0].setup(), 2);
    EXPECT_TRUE(w[0].player_leds());
    EXPECT_TRUE(w[1].lightbar());
    EXPECT_EQ(w[1].colour(), (Rgb{255, 0, 0}));
    EXPECT_TRUE(w[2].lightbar());
    EXPECT_EQ(w[2].colour(), (Rgb{0, 0, 0}));
    EXPECT_EQ(w[3].setup(), 1);
}

// ---- Bluetooth throttle ------------------------------------------------------------------------

TEST_F(SessionReplay, BluetoothWritesAtMostEvery8MsExceptStopsAndReleases) {
    // With trigger override off there is no profile trigger effect, so the release at 24 ms covers
    // only what the game set.
    set_profile([](auto& p) { p.override_triggers = false; });
    const auto rumble = [this](std::uint8_t l) {
        return [this, l] { targets->queue(TargetFeedback{.rumble = TargetFeedback::Motors{l, l}}); };
    };
    report(4ms, bt_report(), rumble(90));    // 4 ms after the start: deferred
    report(10ms, bt_report(), rumble(100));  // written
    report(13ms, bt_report(), rumble(120));  // 3 ms later: deferred
    report(17ms, bt_report());               // 7 ms: still deferred
    report(18ms, bt_report());               // 8 ms: goes out with 120
    report(20ms, bt_report(), rumble(0));    // a stop goes out at once
    report(22ms, bt_report(), [this] {       // a trigger effect from the game: deferred
        targets->queue(TargetFeedback{.left_trigger = protocol::TriggerBlock{0x21, 1, 2}});
    });
    report(24ms, bt_report(), [this] { set_profile([](auto& p) { p.emulation = config::EmulationMode::None; }); });
    run(Transport::Bluetooth);

    const auto w = writes();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].at, 10ms);
    // The rumble of 90 deferred at 4 ms never goes out: the write at 10 ms carries the newer 100.
    EXPECT_EQ(w[0].left_motor(), 100);
    EXPECT_EQ(w[1].at, 18ms);
    EXPECT_EQ(w[1].left_motor(), 120);
    EXPECT_EQ(w[2].at, 20ms);
    EXPECT_TRUE(w[2].motors());
    EXPECT_EQ(w[2].left_motor(), 0);
    // The mode change releases the triggers the game had set, at once, and the deferred effect
    // is dropped by the release.
    EXPECT_EQ(w[3].at, 24ms);
    EXPECT_TRUE(w[3].left_trigger() && w[3].right_trigger());
    // Both triggers carry the release's first byte, although the game set only the left one.
    EXPECT_EQ(w[3].left_block0(), 0x05);
    EXPECT_EQ(w[3].right_block0(), 0x05);
}

// ---- mod override --------------------------------------------------------------------------------

TEST_F(SessionReplay, ModTriggerEffectWinsThenTheProfileComesBack) {
    set_profile([](auto& p) {
        p.override_triggers = true;
        p.left_trigger_preset = config::TriggerPreset::Rigid;
        p.right_trigger_preset = config::TriggerPreset::Rigid;
    });
    // First byte of the profile's Rigid effect, encoded the same way the session encodes it, used
    // to recognise the profile's blocks in the writes.
    const auto profile_block = protocol::encode_trigger_effect(trigger_effect_for_preset(
        config::TriggerPreset::Rigid, config::CustomTriggerConfig{}))[0];
    report(4ms, usb_report(), [this] {
        DsxOverride o;
        o.override_active = true;
        // The mod sets only the left trigger, and while its record is active the mod's effect
        // takes precedence over the profile's.
        o.left_trigger = protocol::TriggerEffect::weapon(2, 6, 8);
        cells.dsx_override->publish(o);
    });
    report(8ms, usb_report());
    // Clearing the override restores the profile's effect on both triggers in one write, although
    // the mod touched only the left one.
    report(12ms, usb_report(), [this] { cells.dsx_override->clear(); });
    report(16ms, usb_report());
    run(Transport::Usb);

    const auto w = writes();
    ASSERT_EQ(w.size(), 4u);  // start-up, the mod's effect, the profile's again, the exit
    EXPECT_EQ(w[0].left_block0(), profile_block);
    EXPECT_TRUE(w[1].left_trigger());
    EXPECT_FALSE(w[1].right_trigger());
    EXPECT_EQ(w[1].left_block0(), 0x25);  // weapon
    EXPECT_EQ(w[2].at, 12ms);
    EXPECT_TRUE(w[2].left_trigger() && w[2].right_trigger());
    EXPECT_EQ(w[2].left_block0(), profile_block);
    EXPECT_EQ(w[2].right_block0(), profile_block);
    // The exit releases the profile-owned triggers with the same first byte seen in the other
    // release and exit checks.
    EXPECT_EQ(w[3].left_block0(), 0x05);
}

TEST_F(SessionReplay, ModResetWithoutProfileOrGameEffectsTurnsTriggersOffOnce) {
    report(4ms, usb_report(), [this] {
        DsxOverride o;
        o.override_active = true;
        o.right_trigger = protocol::TriggerEffect::feedback(3, 5);
        cells.dsx_override->publish(o);
    });
    report(8ms, usb_report(), [this] { cells.dsx_override->clear(); });
    report(12ms, usb_report());
    report(16ms, usb_report());
    run(Transport::Usb);

    const auto w = writes();
    ASSERT_EQ(w.size(), 2u);  // the effect and the reset; released, so nothing at the exit
    EXPECT_EQ(w[0].right_block0(), 0x21);
    EXPECT_FALSE(w[0].left_trigger());
    EXPECT_EQ(w[1].at, 8ms);
    EXPECT_TRUE(w[1].left_trigger() && w[1].right_trigger());
    // Clearing the override with nothing else owning the triggers releases both once; the later
    // reports and the exit add nothing.
    EXPECT_EQ(w[1].left_block0(), 0x05);
    EXPECT_EQ(w[1].right_block0(), 0x05);
}

// ---- system microphone ------------------------------------------------------------------------

TEST_F(SessionReplay, MuteLedFollowsTheSystemMicrophone) {
    set_profile([](auto& p) { p.mic_button_controls_windows_mic = true; });
    mic->muted = true;
    report(4ms, usb_report());                                   // first read: muted
    report(8ms, usb_report({.mute = true}));                     // press: unmuted
    report(12ms, usb_report({.mute = true}));                    // held: nothing
    report(100ms, usb_report(), [this] { mic->muted = true; });  // changed elsewhere: not read yet
    report(262ms, usb_report());                                 // 250 ms after the press
    report(300ms, usb_report(), [this] { mic->available = false; });
    report(520ms, usb_report());                                 // unknown: the profile's Native
    report(780ms, usb_report());                                 // still unknown: nothing new
    report(800ms, usb_report(), [this] { set_profile([](auto& p) { p.mic_button_controls_windows_mic = false; }); });
    run(Transport::Usb);

    const auto w = writes();
    // Reads come every 250 ms: at 4, at 262 (250 ms after the press), at 520 and at 780. So the
    // change made at 100 ms shows only at the 262 ms read.
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0].at, 4ms);
    EXPECT_TRUE(w[0].mute_led());
    EXPECT_EQ(w[0].mute_value(), 1);
    EXPECT_EQ(w[1].at, 8ms);
    EXPECT_EQ(w[1].mute_value(), 0);
    EXPECT_EQ(mic->sets, 1);
    EXPECT_EQ(w[2].at, 262ms);
    EXPECT_EQ(w[2].mute_value(), 1);
    // At 520 ms the read fails, and the write made then leaves the mute LED flag clear.
    EXPECT_EQ(w[3].at, 520ms);
    EXPECT_FALSE(w[3].mute_led());
    EXPECT_EQ(w[4].at, 800ms);  // following switched off: the LED is turned off once
    EXPECT_TRUE(w[4].mute_led());
    EXPECT_EQ(w[4].mute_value(), 0);
    EXPECT_EQ(mic->reads, 4);  // 4, 262, 520, 780
    EXPECT_EQ(mic->toggles, 1);
    EXPECT_EQ(mic->opens, 1);  // one control for the whole session
}

TEST_F(SessionReplay, MicrophoneAnswersAreTakenWhenTheyComeBack) {
    set_profile([](auto& p) { p.mic_button_controls_windows_mic = true; });
    mic->stalled = true;
    report(4ms, usb_report());                   // read asked for
    report(8ms, usb_report({.mute = true}));     // toggle asked for
    report(12ms, usb_report());
    report(100ms, usb_report(), [this] { mic->answer_held(); });  // read: unmuted, toggle: muted
    report(262ms, usb_report());                 // 162 ms after the toggle came back: not asked
    report(360ms, usb_report());                 // asked, never answered
    report(600ms, usb_report({.mute = true}));   // asked, never answered
    report(605ms, usb_report());
    run(Transport::Usb);

    const auto w = writes();
    // Nothing is written while no answer has come, so the only write is the muted state at 100 ms;
    // the requests at 360 and 600 ms stay held.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].at, 100ms);
    EXPECT_TRUE(w[0].mute_led());
    EXPECT_EQ(w[0].mute_value(), 1);
    EXPECT_EQ(mic->reads, 2);  // 4, 360
    EXPECT_EQ(mic->toggles, 2);
    EXPECT_EQ(mic->held.size(), 2u);
    EXPECT_EQ(targets->submitted.size(), 8u);  // every report went through
}

TEST_F(SessionReplay, AFailingMicrophoneControlLeavesTheLedToTheProfile) {
    set_profile([](auto& p) {
        p.mic_button_controls_windows_mic = true;
        p.mic_mute_led = config::MicMuteLedMode::Solid;
    });
    mic->available = false;
    report(4ms, usb_report());                // unknown, already so: nothing new
    report(8ms, usb_report({.mute = true}));  // a failed toggle changes nothing
    report(300ms, usb_report(), [this] { mic->available = true; });  // unmuted: LED off
    report(320ms, usb_report({.mute = true}));                       // muted: LED on
    run(Transport::Usb);

    const auto w = writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].at, 0ms);  // the start-up report: the profile's Solid
    EXPECT_EQ(w[0].mute_value(), 1);
    EXPECT_EQ(w[1].at, 300ms);
    EXPECT_EQ(w[1].mute_value(), 0);
    EXPECT_EQ(w[2].at, 320ms);
    EXPECT_EQ(w[2].mute_value(), 1);
    // Only the toggle at 320 ms, made after the control came back, was applied; the one at 8 ms
    // failed.
    EXPECT_EQ(mic->sets, 1);
}

// ---- virtual audio device ------------------------------------------------------------------------

// Records every update of the session's virtual audio slot, and its release.
struct AudioSlotLog {
    std::vector<std::string> events;
};

class RecordingAudioSlot final : public VirtualAudioSlot {
public:
    explicit RecordingAudioSlot(std::shared_ptr<AudioSlotLog> log) : log_(std::move(log)) {}
    ~RecordingAudioSlot() override { log_->events.push_back("released"); }
    // Encodes each call as bt or usb, depending on whether shared audio state is present, followed
    // by the flags that are set.
    void update(const std::shared_ptr<BtAudioShared>& audio, bool speaker, bool mic, bool dualsense) override {
        log_->events.push_back(std::string(audio ? "bt" : "usb") + (speaker ? " speaker" : "") + (mic ? " mic" : "") +
                               (dualsense ? " dualsense" : ""));
    }

private:
    std::shared_ptr<AudioSlotLog> log_;
};

TEST_F(SessionReplay, VirtualAudioFollowsEveryPassAndGivesWayToTheVirtualDualSense) {
    auto log = std::make_shared<AudioSlotLog>();
    backends = factory->backends();
    backends->virtual_audio = [log] { return std::make_unique<RecordingAudioSlot>(log); };
    set_profile([](config::ControllerProfile& p) { p.virtual_speaker_device = true; });
    report(4ms, bt_report());
    timeout(14ms);
    report(20ms, bt_report(), [this] {
        set_profile([](config::ControllerProfile& p) { p.emulation = config::EmulationMode::DualSense; });
    });
    run(Transport::Bluetooth);
    // The updates at 4 ms and at the 14 ms timeout both read bt speaker. After the switch to
    // DualSense emulation, one update flags dualsense without the speaker, the next has both, and
    // the slot is released at the end.
    EXPECT_EQ(log->events, (std::vector<std::string>{"bt speaker", "bt speaker", "bt dualsense", "bt speaker dualsense",
                                                     "released"}));
}

// ---- exit ----------------------------------------------------------------------------------------

TEST_F(SessionReplay, QuietSessionWritesNothingAndEndsDisconnected) {
    report(4ms, usb_report());
    report(8ms, usb_report());
    run(Transport::Usb);
    // The final snapshot is disconnected but still shows the profile's emulation mode, and no
    // target is left live.
    EXPECT_TRUE(writes().empty());
    const ControllerSnapshot s = snapshot->load();
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(cells.generation->load(), 2u);
    EXPECT_EQ(targets->live, 0);
    EXPECT_EQ(s.emulation, config::EmulationMode::Xbox360);
}

TEST_F(SessionReplay, ExitStopsRunningMotorsAndOwnedTriggers) {
    set_profile([](auto& p) {
        p.override_triggers = true;
        p.right_trigger_preset = config::TriggerPreset::Soft;
    });
    report(4ms, usb_report(), [this] { targets->queue(TargetFeedback{.rumble = TargetFeedback::Motors{40, 80}}); });
    // After the one scripted report, reads fail with this error, so the session ends through the
    // failure path rather than by the script running out.
    script->when_empty = FakeHidStep::failed("GetOverlappedResult(Read)", 5);
    run(Transport::Usb);

    const auto w = writes();
    // Three writes: start-up with the profile's Soft trigger, the game's rumble, and the exit.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1].left_motor(), 40);
    const Written& last = w.back();
    EXPECT_TRUE(last.motors());
    EXPECT_EQ(last.left_motor(), 0);
    EXPECT_EQ(last.right_motor(), 0);
    EXPECT_TRUE(last.left_trigger() && last.right_trigger());
    EXPECT_EQ(last.left_block0(), 0x05);
    EXPECT_FALSE(last.lightbar() || last.player_leds() || last.mute_led());
    EXPECT_FALSE(snapshot->load().connected);
    EXPECT_EQ(cells.generation->load(), 2u);
}

// The exit in its order: the audio device first, then the worker that feeds it (its stop flag
// set), then the report that stops the motors, and the pad last.
TEST_F(SessionReplay, ExitReleasesTheAudioDeviceThenTheWorkerThenStopsMotorsThenUnplugs) {
    struct Step {
        std::string what;
        std::size_t reports_written;
        int pads_plugged;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    // Records, at each hook, how many reports have been written and how many pads are live, under
    // the targets' mutex.
    const auto step = [&](std::string what) {
        std::lock_guard lock(targets->mutex);
        steps.push_back({std::move(what), script->written().size(), targets->live});
    };
    struct ReleaseHook final : VirtualAudioSlot {
        explicit ReleaseHook(std::function<void()> on_release) : on_release(std::move(on_release)) {}
        ~ReleaseHook() override { on_release(); }
        void update(const std::shared_ptr<BtAudioShared>&, bool, bool, bool) override {}
        std::function<void()> on_release;
    };
    backends = factory->backends();
    backends->virtual_audio = [&] { return std::make_unique<ReleaseHook>([&] { step("audio released"); }); };
    // Names the step after the stop flag's value when the worker is destroyed, so a worker dropped
    // before its flag was set shows up in the list.
    on_worker_end = [&] { step(worker_args->stop->load() ? "worker stopped" : "worker left running"); };
    report(4ms, bt_report(), [this] { targets->queue(TargetFeedback{.rumble = TargetFeedback::Motors{40, 80}}); });
    report(20ms, bt_report());
    run(Transport::Bluetooth);

    const auto w = writes();
    ASSERT_FALSE(w.empty());
    EXPECT_TRUE(w.back().motors());
    EXPECT_EQ(w.back().left_motor(), 0);
    EXPECT_EQ(w.back().right_motor(), 0);
    // Both come before the exit report, while the pad is still plugged in.
    EXPECT_EQ(steps, (std::vector<Step>{{"audio released", w.size() - 1, 1}, {"worker stopped", w.size() - 1, 1}}));
    EXPECT_EQ(targets->live, 0);
}

// ---- Bluetooth idle disconnect ---------------------------------------------------------------

struct IdleCase {
    const char* name;
    Transport transport;
    std::uint16_t minutes;
    bool mac_known;
    std::vector<milliseconds> expected;
};

class IdleDisconnect : public SessionReplay, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleDisconnect, AttemptTimes) {
    const IdleCase& c = GetParam();
    cells.bt_idle_disconnect_mins->store(c.minutes);
    if (!c.mac_known) script->features.erase(0x09);
    const auto make = [&] { return c.transport == Transport::Bluetooth ? bt_report() : usb_report(); };
    report(1000ms, make());                          // no activity: sticks at rest
    report(2000ms, make());
    report(3000ms, c.transport == Transport::Bluetooth ? bt_report({.lx = 0x90}) : usb_report({.lx = 0x90}));  // activity
    // 62999 is 1 ms short of a minute after the activity at 3000, and 63000 is the first attempt.
    // 65000 falls within the 10 s between attempts, and 73000 and 83000 are the retries.
    for (const auto t : {62999ms, 63000ms, 65000ms, 72999ms, 73000ms, 83000ms}) timeout(t);
    // Moving lx back to rest is a change and counts as activity, so the next attempt waits until
    // 144000, a minute later, with 143999 one short.
    report(84000ms, c.transport == Transport::Bluetooth ? bt_report({.lx = 0x80}) : usb_report({.lx = 0x80}));
    timeout(143999ms);
    timeout(144000ms);
    run(c.transport);
    EXPECT_EQ(disconnects, c.expected);
}

// Never: 0 minutes turns the disconnect off. Usb: there is none over USB. MacUnknown: without
// feature 0x09 no attempt is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleDisconnect,
    ::testing::Values(IdleCase{"BluetoothOneMinute", Transport::Bluetooth, 1, true, {63000ms, 73000ms, 83000ms, 144000ms}},
                      IdleCase{"Never", Transport::Bluetooth, 0, true, {}},
                      IdleCase{"Usb", Transport::Usb, 1, true, {}},
                      IdleCase{"MacUnknown", Transport::Bluetooth, 1, false, {}}),
    [](const auto& info) { return info.param.name; });

// ---- routing -------------------------------------------------------------------------------------

TEST_F(SessionReplay, BluetoothMinimalModeRequeriesCalibrationAtMostEvery500Ms) {
    // A 10-byte report with id 0x01 over Bluetooth, which the session handles in minimal mode.
    std::vector<std::uint8_t> minimal(10, 0);
    minimal[0] = 0x01;
    for (milliseconds t = 4ms; t <= 1600ms; t += 4ms) report(t, minimal);
    run(Transport::Bluetooth);
    // At start-up, then at 500, 1000 and 1500 ms.
    EXPECT_EQ(calibration_reads(), 4);
    EXPECT_EQ(snapshot->sequence(), 2u);  // only the final publish
}

TEST_F(SessionReplay, ShortAndForeignReportsLeaveNoTrace) {
    // A USB report one byte short, an empty read, and a report with the other id 0x05: none of
    // them reaches a target or causes a publish.
    report(4ms, usb_report({}, 63));
    report(8ms, {});
    std::vector<std::uint8_t> other = usb_report();
    other[0] = 0x05;
    report(12ms, other);
    run(Transport::Usb);
    // Each publish adds 2 to the sequence, as the turbo test's 2 × 22 shows, so 2 means the final
    // publish alone.
    EXPECT_EQ(snapshot->sequence(), 2u);  // the final publish only
    EXPECT_TRUE(targets->submitted.empty());

    // The second run reuses the same targets log, so the single submission below also shows that
    // the first run submitted nothing.
    script->reads.clear();
    report(4ms, usb_report({}, 64));
    run(Transport::Usb);
    EXPECT_EQ(targets->submitted.size(), 1u);
}

TEST_F(SessionReplay, MicrophonePacketsGoToTheWorkerAndNeverToInput) {
    report(4ms, bt_mic_report(7));
    auto corrupted = bt_mic_report(100);
    // Flipping a byte breaks the CRC, so this packet is dropped and the worker receives only the
    // packets starting at 7 and 9.
    corrupted[20] ^= 0xFF;
    report(8ms, corrupted);
    report(12ms, bt_mic_report(9));
    run(Transport::Bluetooth);

    ASSERT_TRUE(worker_args);
    EXPECT_EQ(worker_args->path, fakes::dualsense_info(Transport::Bluetooth).path);
    EXPECT_EQ(worker_args->output_report_len, 78u);
    EXPECT_TRUE(worker_args->stop->load());  // set at the exit
    auto first = worker_args->shared->mic_rx.try_recv();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0], 7);
    EXPECT_EQ((*first)[70], 77);
    auto second = worker_args->shared->mic_rx.try_recv();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0], 9);
    EXPECT_FALSE(worker_args->shared->mic_rx.try_recv());
    EXPECT_TRUE(targets->submitted.empty());
}

TEST_F(SessionReplay, UsbSessionHasNoAudioWorker) {
    report(4ms, usb_report());
    run(Transport::Usb);
    EXPECT_FALSE(worker_args);
}

// ---- backend and turbo ----------------------------------------------------------------------

TEST_F(SessionReplay, ModeChangeTakesEffectWithTheNextReportAndAFailedBuildMeansNone) {
    // The factory refuses DualShock4, so the build at the switch fails and the session goes on
    // with no target.
    factory->refused.insert(config::EmulationMode::DualShock4);
    report(4ms, usb_report());
    timeout(300ms, [this] { set_profile([](auto& p) { p.emulation = config::EmulationMode::DualShock4; }); });
    timeout(600ms);
    report(604ms, usb_report());
    run(Transport::Usb);

    ASSERT_EQ(targets->builds.size(), 2u);
    EXPECT_EQ(targets->builds[0].mode, config::EmulationMode::Xbox360);
    EXPECT_EQ(targets->builds[1].mode, config::EmulationMode::DualShock4);
    EXPECT_EQ(targets->submitted.size(), 1u);  // only the report before the change reached a backend
    EXPECT_EQ(snapshot->load().emulation, config::EmulationMode::None);
    EXPECT_EQ(targets->live, 0);
}

TEST_F(SessionReplay, XboxPadOnTheBusTakesEveryReportAndItsRumbleDrivesTheMotors) {
    fakes::FakeDeviceAccess access;
    auto bus_device = std::make_shared<fakes::FakeVigemBus>();
    access.interface_path = "bus";
    access.devices["bus"] = bus_device;
    auto bus = vigem::VigemBus::open(access);
    ASSERT_TRUE(bus);
    // Uses the bus client as the backend in place of the fake factory.
    backends = EmulationBackends{*bus, nullptr};
    report(4ms, usb_report({.lx = 0, .cross = true}));
    report(8ms, usb_report(), [&] {
        bus_device->answer(1, {200, 100, 0, 0});  // large, small motor
        bus_device->wait_for_requests(1, 2);      // taken and published
    });
    report(12ms, usb_report());
    run(Transport::Usb);

    std::vector<std::vector<std::uint8_t>> submits;
    for (const auto& r : bus_device->requests()) {
        if (r.code == vigem::kIoctlXusbSubmitReport) submits.push_back(r.bytes);
    }
    // One submit per report, so three in all.
    ASSERT_EQ(submits.size(), 3u);
    EXPECT_EQ(submits[0][9], 0x10);  // A
    // Left stick X near its left end after the profile's shaping.
    EXPECT_LE(static_cast<std::int16_t>(submits[0][12] | (submits[0][13] << 8)), -32000);
    EXPECT_EQ(submits[1][9], 0x00);

    const auto w = writes();
    const auto rumble = std::find_if(w.begin(), w.end(), [](const Written& x) { return x.motors() && x.left_motor() != 0; });
    ASSERT_NE(rumble, w.end());
    EXPECT_EQ(rumble->at, 8ms);
    EXPECT_EQ(rumble->left_motor(), 200);
    EXPECT_EQ(rumble->right_motor(), 100);
    // The pad is plugged in once for the whole session and unplugged at the end.
    EXPECT_EQ(bus_device->events(), (std::vector<std::string>{"plug 1", "unplug 1"}));
}

TEST_F(SessionReplay, HeldTurboKeepsTogglingInTimedPassesAndPublishes) {
    set_profile([](auto& p) { p.turbo = {.enabled = true, .target = config::PadButton::Cross, .rate_hz = 10}; });
    report(4ms, usb_report({.cross = true}));
    timeouts(14ms, 204ms, 10ms);  // 50 ms phases: pressed, released, pressed, released
    run(Transport::Usb);

    std::vector<bool> cross;
    for (const PadState& s : targets->submitted) cross.push_back((s.buttons & protocol::button::kCross) != 0);
    ASSERT_EQ(cross.size(), 21u);  // the report and every timed pass
    EXPECT_TRUE(cross[0]);
    // Submit i happens at 4 + 10·i ms, and the 50 ms phases count from the press at 4 ms, so index
    // 4 at 44 ms is still pressed and index 5 at 54 ms is released.
    EXPECT_TRUE(cross[4]);    // 44 ms
    EXPECT_FALSE(cross[5]);   // 54 ms
    EXPECT_TRUE(cross[10]);   // 104 ms
    EXPECT_FALSE(cross[15]);  // 154 ms
    EXPECT_EQ(snapshot->sequence(), 2u * 22u);  // 21 full publishes and the final one
    // The read after the first report already waits only 10 ms, because turbo is running.
    EXPECT_EQ(script->read_timeouts[1], 10ms);
}

// ---- the thread and its handle ----------------------------------------------------------------

TEST(SessionHandleTest, StopEndsTheThreadAndTheSnapshotShowsIt) {
    auto script = std::make_shared<fakes::FakeHidScript>();
    script->when_empty = FakeHidStep::timeout();  // a controller that stays quiet
    auto cells = EngineCells::create(config::ControllerProfile{});
    SessionServices services;
    services.targets = std::make_shared<fakes::FakeTargetFactory>(std::make_shared<fakes::FakeTargetLog>())->backends();
    fakes::RecordingInjector injector;
    services.injector = &injector;
    // Unlike the replay fixture, start_session runs the session on its own thread; stop() returns
    // true once that thread has ended.
    auto handle = start_session(fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), script), cells,
                                std::move(services));
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->snapshot()->load().connected);
    EXPECT_TRUE(handle->stop());
    EXPECT_FALSE(handle->snapshot()->load().connected);
    EXPECT_EQ(cells.generation->load(), 2u);
    std::lock_guard lock(script->mutex);
    EXPECT_TRUE(script->closed);
}

// A microphone control whose helper thread is stuck in its first call to the sound system
// until the control is destroyed; requests are queued to it and never answered.
class StuckCaptureMute final : public platform::CaptureMute {
public:
    struct Counts {
        // Held through a shared pointer, so the test can read the counts after the session has
        // destroyed the control.
        std::atomic<int> requests{0};
        std::atomic<bool> helper_joined{false};
    };
    // helper_ is declared last, so the thread starts only after the mutex, condition variable and
    // flags it uses exist. It waits for the first request, then waits until destruction, like a
    // call that never returns.
    explicit StuckCaptureMute(std::shared_ptr<Counts> counts) : counts_(std::move(counts)), helper_([this] {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return destroyed_ || queued_ > 0; });
        wake_.wait(lock, [&] { return destroyed_; });  // the call that never returns
    }) {}
    // Sets destroyed_ under the lock so the helper cannot miss it, then joins; helper_joined tells
    // the test that the session destroyed the control.
    ~StuckCaptureMute() override {
        {
            std::lock_guard lock(mutex_);
            destroyed_ = true;
        }
        wake_.notify_all();
        helper_.join();
        counts_->helper_joined = true;
    }
    void request_read() override { queue(); }
    void request_toggle() override { queue(); }
    // Never answers, so every request stays outstanding.
    std::optional<platform::CaptureMuteAnswer> next_answer() override { return std::nullopt; }

private:
    // Notifies after releasing the lock; the helper's predicate reads queued_ under the same
    // mutex.
    void queue() {
        {
            std::lock_guard lock(mutex_);
            ++queued_;
        }
        ++counts_->requests;
        wake_.notify_all();
    }
    std::shared_ptr<Counts> counts_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool destroyed_ = false;
    int queued_ = 0;
    std::thread helper_;
};

TEST(SessionHandleTest, AStuckMicrophoneControlHoldsUpNeitherReportsNorStop) {
    constexpr int kReports = 600;
    auto script = std::make_shared<fakes::FakeHidScript>();
    // Mute is pressed on every 50th report, 12 presses among 600, and each press is followed by a
    // release.
    for (int i = 0; i < kReports; ++i) script->push(FakeHidStep::data(usb_report({.mute = i % 50 == 0})));
    script->when_empty = FakeHidStep::timeout();  // then the controller stays quiet
    config::ControllerProfile profile;
    profile.emulation = config::EmulationMode::Xbox360;
    profile.mic_button_controls_windows_mic = true;
    auto cells = EngineCells::create(profile);
    auto log = std::make_shared<fakes::FakeTargetLog>();
    auto counts = std::make_shared<StuckCaptureMute::Counts>();
    SessionServices services;
    services.targets = std::make_shared<fakes::FakeTargetFactory>(log)->backends();
    fakes::RecordingInjector injector;
    services.injector = &injector;
    services.capture_mute = [counts] { return std::make_unique<StuckCaptureMute>(counts); };
    auto handle = start_session(fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), script), cells,
                                std::move(services));
    ASSERT_TRUE(handle);

    const auto submitted = [&] {
        std::lock_guard lock(log->mutex);
        return log->submitted.size();
    };
    // Waits up to about 20 s for all 600 reports to reach the target, which would not happen if a
    // request to the stuck control blocked the read loop.
    for (int i = 0; i < 20000 && submitted() < kReports; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(submitted(), std::size_t{kReports});
    EXPECT_GE(counts->requests.load(), 12);  // a toggle for each of the 12 presses, and the first read
    // stop() must destroy the control, whose destructor joins the helper; helper_joined is checked
    // right after stop returns.
    handle->stop();
    EXPECT_TRUE(handle->ended());
    EXPECT_TRUE(counts->helper_joined.load());
}

TEST(SessionHandleTest, AStuckSessionIsLeftBehindAfterTheTimeOut) {
    auto script = std::make_shared<fakes::FakeHidScript>();
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto entered = std::make_shared<std::promise<void>>();
    auto in_read = entered->get_future();
    // The first read signals that it has started and then blocks until the test releases it.
    script->push(FakeHidStep::timeout().then([released, entered] {  // a read that hangs
        entered->set_value();
        released.wait();
    }));
    auto cells = EngineCells::create(config::ControllerProfile{});
    SessionServices services;
    services.targets = std::make_shared<fakes::FakeTargetFactory>(std::make_shared<fakes::FakeTargetLog>())->backends();
    static fakes::RecordingInjector injector;  // outlives the thread that is left behind
    services.injector = &injector;
    auto handle = start_session(fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), script), cells,
                                std::move(services));
    ASSERT_TRUE(handle);
    in_read.wait();
    EXPECT_FALSE(handle->stop(20ms));  // returns although the read never ends
    // stop gave up, so the snapshot still shows the controller as connected.
    EXPECT_TRUE(handle->snapshot()->load().connected);

    release->set_value();
    // The session then ends on its own, down to releasing the device.
    const auto closed = [&] {
        std::lock_guard lock(script->mutex);
        return script->closed;
    };
    // Polls for up to about 10 s for the device to be closed after the read is released.
    for (int i = 0; i < 10000 && !closed(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(closed());
    EXPECT_EQ(cells.generation->load(), 2u);
    EXPECT_FALSE(handle->snapshot()->load().connected);
}

// A bus that stops answering: every request the session meets waits only its limit, so stopping
// joins the thread and the last guard is never reached. The plug-in gives up at the first serial
// that does not answer instead of trying the next ones.
TEST(SessionHandleTest, ABusThatStopsAnsweringStillLetsTheSessionStop) {
    struct Case {
        const char* name;
        std::set<std::uint32_t> hang_from_start;
        std::set<std::uint32_t> hang_once_plugged;
        std::vector<std::uint32_t> hung;  // the requests that hung, the last ones first
        std::vector<std::string> bus_events;
    };
    const std::vector<Case> cases = {
        {"plug-in", {vigem::kIoctlPluginTarget}, {}, {vigem::kIoctlPluginTarget}, {}},
        {"wait ready", {vigem::kIoctlWaitDeviceReady}, {}, {vigem::kIoctlWaitDeviceReady}, {"plug 1", "unplug 1"}},
        {"submit and unplug",
         {},
         {vigem::kIoctlXusbSubmitReport, vigem::kIoctlUnplugTarget},
         {vigem::kIoctlUnplugTarget, vigem::kIoctlXusbSubmitReport},
         {"plug 1"}},
    };
    static fakes::RecordingInjector injector;  // outlives a thread the guard would leave behind
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeDeviceAccess access;
        auto bus_device = std::make_shared<fakes::FakeVigemBus>();
        access.interface_path = "bus";
        access.devices["bus"] = bus_device;
        // Opens the bus with a 20 ms limit on each request.
        auto bus = vigem::VigemBus::open(access, 20ms);
        ASSERT_TRUE(bus);
        bus_device->hang(c.hang_from_start);
        auto script = std::make_shared<fakes::FakeHidScript>();
        script->when_empty = FakeHidStep::data(usb_report());  // a controller that reports without pause
        config::ControllerProfile profile;
        profile.emulation = config::EmulationMode::Xbox360;
        auto cells = EngineCells::create(profile);
        SessionServices services;
        services.targets = EmulationBackends{*bus, nullptr};
        services.injector = &injector;
        services.capture_mute = [] { return std::unique_ptr<platform::CaptureMute>(); };
        auto handle = start_session(fakes::make_fake_hid_device(fakes::dualsense_info(Transport::Usb), script), cells,
                                    std::move(services));
        ASSERT_TRUE(handle);
        // Polls a condition for up to about 20 s and returns its final value, so the ASSERT
        // reports a timeout as a failure.
        const auto settled = [&](const std::function<bool()>& condition) {
            for (int i = 0; i < 20000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
            return condition();
        };
        // In the submit case the hangs start only after the pad is plugged in, once the bus shows
        // its first event.
        if (!c.hang_once_plugged.empty()) {
            ASSERT_TRUE(settled([&] { return !bus_device->events().empty(); }));
            bus_device->hang(c.hang_once_plugged);
        }
        ASSERT_TRUE(settled([&] { return !bus_device->hung().empty(); }));

        EXPECT_TRUE(handle->stop());  // joined: the guard was not reached
        EXPECT_FALSE(handle->snapshot()->load().connected);
        auto hung = bus_device->hung();
        // Reversed to most recent first and trimmed to the expected length, since a case can
        // record more hung requests than it lists.
        std::reverse(hung.begin(), hung.end());
        hung.resize(std::min(hung.size(), c.hung.size()));
        EXPECT_EQ(hung, c.hung);
        if (c.hang_once_plugged.empty()) {
            // A hang before plugging in happens once: the session makes no further bus request
            // after it.
            EXPECT_EQ(bus_device->hung().size(), 1u);
        }
        // When plug-in hangs there are no events; when wait-ready hangs the pad is unplugged
        // again; in the submit case the unplug hung, so only the plug is recorded.
        EXPECT_EQ(bus_device->events(), c.bus_events);
    }
}

}  // namespace
}  // namespace tindrale::engine
