// The engine with a fake system: fake device lists and probes, sessions that only wait to be
// stopped (or end when told), a captured notification callback, a captured foreground channel
// and a recording cloak. The manager thread is real; each check waits for the manager to have
// handled the events before it looks.

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "fakes/fake_hid_device.h"
#include "fakes/recording_injector.h"
#include "platform/udp_socket.h"
#include "test_support/temp_dir.h"

#ifndef _WIN32
#include <fstream>

#include "platform/posix/hidraw_notifications.h"
#endif

namespace tindrale::engine {
namespace {

using namespace std::chrono_literals;

// Waits for a condition that another thread makes true; fails after a long grace period.
template <class F>
bool eventually(F&& condition) {
    // Polls every millisecond for up to 20 seconds, then checks once more so that a condition that
    // became true right at the deadline still passes.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < give_up) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

// The name becomes part of both the path and the default instance id, so pads named alike in
// different letter case differ only in case. A non-empty instance_id replaces the derived one.
hid::DeviceInfo pad(const std::string& name, std::string instance_id = {}) {
    hid::DeviceInfo info;
    info.path = "\\\\?\\HID#VID_054C&PID_0CE6#" + name;
    info.instance_id = instance_id.empty() ? "HID\\VID_054C&PID_0CE6\\" + name : instance_id;
    info.input_report_len = 64;
    info.output_report_len = 48;
    info.product_id = hid::kDualSenseProductId;
    return info;
}

// One recorded apply call. The defaulted == lets the tests compare whole calls.
struct CloakCall {
    bool enable;
    std::vector<std::string> ids;
    bool operator==(const CloakCall&) const = default;
};

// Each call is recorded under the mutex before the fail check, so failed calls also show up in
// taken(), which returns a copy.
struct FakeCloak final : CloakControl {
    Result<void, CloakError> apply(bool enable, const std::vector<std::string>& ids) override {
        std::lock_guard lock(mutex);
        calls.push_back({enable, ids});
        if (fail) return err(CloakError::not_installed());
        return {};
    }
    std::vector<CloakCall> taken() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<CloakCall> calls;
    bool fail = false;
};

// A session that runs until it is stopped or told to end, and counts its end in `generation`
// as a real session does.
struct FakeSession {
    std::shared_ptr<platform::StopEvent> stop_event = std::move(*platform::StopEvent::create());
    std::atomic<bool> ended{false};
};

// State shared between the test thread and the engine's manager thread. Each service lambda
// captures this object, so it must outlive the engine, and each test declares it before the engine
// for that reason.
struct FakeSystem {
    std::mutex mutex;
    std::vector<hid::DeviceInfo> present;
    // Paths missing from this table make probe return nullopt, which is how settle's marker
    // arrivals are rejected.
    std::map<std::string, hid::DeviceInfo> probe_table;  // by path as delivered
    std::vector<std::string> probed;
    std::vector<std::string> opened;
    std::map<std::string, std::shared_ptr<FakeSession>> sessions;  // by path
    std::optional<hid::HidError> list_error;
    std::optional<platform::HidNotificationError> register_error;
    platform::HidNotificationCallback callback = nullptr;
    void* context = nullptr;
    std::atomic<bool> unregistered{false};
    std::optional<common::Sender<std::string>> foreground;
    std::atomic<bool> watcher_released{false};
    std::shared_ptr<FakeCloak> cloak = std::make_shared<FakeCloak>();
    // Set only by start() here, or by hand in tests that call Engine::start directly. settle needs
    // it.
    const Engine* engine = nullptr;  // the engine start() made

    struct Registration final : platform::HidNotifications {
        explicit Registration(FakeSystem& s) : system(s) {}
        ~Registration() override { system.unregistered = true; }
        FakeSystem& system;
    };
    struct Watcher final : app_watcher::ForegroundWatcher {
        explicit Watcher(FakeSystem& s) : system(s) {}
        ~Watcher() override { system.watcher_released = true; }
        FakeSystem& system;
    };

    EngineServices services() {
        EngineServices s;
        s.cloak = cloak;
        s.find_controllers = [this]() -> Result<std::vector<hid::DeviceInfo>, hid::HidError> {
            if (list_error) return err(*list_error);
            return present;
        };
        // Records every path probed, found or not, under the mutex, because the manager thread
        // calls it while the test thread reads probed.
        s.probe = [this](const std::string& path) -> std::optional<hid::DeviceInfo> {
            std::lock_guard lock(mutex);
            probed.push_back(path);
            const auto it = probe_table.find(path);
            return it == probe_table.end() ? std::nullopt : std::optional(it->second);
        };
        // Starts a thread that polls the stop event every millisecond until it fires or ended is
        // set. On exit the thread marks ended, adds one to the engine's generation the way a real
        // session counts its own end, and fulfils the ended promise. The path and session are
        // recorded under the mutex before the handle is returned, so a test sees them as soon as
        // the manager has opened the device.
        s.open_device = [this](const hid::DeviceInfo& info, const EngineCells& cells,
                               SessionServices) -> Result<SessionHandle, hid::HidError> {
            auto session = std::make_shared<FakeSession>();
            auto stop = std::make_shared<std::atomic<bool>>(false);
            std::promise<void> ended;
            auto ended_future = ended.get_future();
            std::thread thread([session, generation = cells.generation, ended = std::move(ended)]() mutable {
                while (!session->stop_event->wait(1ms) && !session->ended) {
                }
                session->ended = true;
                generation->fetch_add(1);
                ended.set_value();
            });
            {
                std::lock_guard lock(mutex);
                opened.push_back(info.path);
                sessions[info.path] = session;
            }
            return SessionHandle(info.instance_id, make_snapshot_cell(ControllerSnapshot{}), stop,
                                 session->stop_event, std::move(thread), std::move(ended_future));
        };
        // Either fails with the configured error or captures the callback and context, so that
        // notify can later call into the engine as the platform would.
        s.register_notifications = [this](platform::HidNotificationCallback cb, void* ctx)
            -> Result<std::unique_ptr<platform::HidNotifications>, platform::HidNotificationError> {
            if (register_error) return err(*register_error);
            callback = cb;
            context = ctx;
            return std::unique_ptr<platform::HidNotifications>(std::make_unique<Registration>(*this));
        };
        // Keeps the sender so tests can feed foreground names into the manager.
        s.start_foreground_watcher = [this](common::Sender<std::string> names) {
            foreground = std::move(names);
            return std::make_unique<Watcher>(*this);
        };
        return s;
    }

    // A running engine on this system; null (with a failed expectation) when the start failed.
    std::unique_ptr<Engine> start(const config::AppConfig& config = {}) {
        auto started = Engine::start(config, services());
        EXPECT_TRUE(started);
        if (!started) return nullptr;
        engine = started->get();
        return std::move(*started);
    }

    // Delivers a notification the way the system would.
    void notify(hid::HotplugKind kind, const std::string& path) {
        // Encodes the path as the platform does and hands the engine its own context with the
        // hotplug kind.
        const std::string data = platform::hid_notification_event_data(path);
        callback(nullptr, context, static_cast<std::uint32_t>(kind), data.data(),
                 static_cast<std::uint32_t>(data.size()));
    }
    // Waits until the manager has handled every event sent before, its reaping and cloak step
    // included. Two arrivals the probe rejects: once the second is probed, every event before the
    // first has been handled. Then a foreground name: the manager takes hotplug events first, so
    // once the name has arrived the second arrival's reaping and cloak step are done too.
    void settle() {
        // The counter is static, so marker paths and names stay unique across every test in the
        // process. The PID_1234 paths never appear in probe_table, so each marker is probed and
        // rejected without opening anything.
        static std::atomic<int> marker{0};
        std::string path;
        for (int i = 0; i < 2; ++i) {
            path = "\\\\?\\HID#VID_054C&PID_1234#marker" + std::to_string(++marker);
            notify(hid::HotplugKind::Arrival, path);
        }
        // Waits for the second marker only. Once it has been probed, every event sent before the
        // first marker has been handled.
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return std::find(probed.begin(), probed.end(), path) != probed.end();
        }));
        ASSERT_TRUE(engine && foreground);
        const std::string name = "settle" + std::to_string(++marker) + ".exe";
        (void)foreground->try_send(name);
        ASSERT_TRUE(eventually([&] { return engine->last_foreground_exe() == name; }));
    }
    std::vector<std::string> opened_paths() {
        std::lock_guard lock(mutex);
        return opened;
    }
    std::shared_ptr<FakeSession> session(const std::string& path) {
        std::lock_guard lock(mutex);
        return sessions.at(path);
    }
};

// Gives the profiles left-stick deadzones of 0.01, 0.02 and so on, in list order, so a test can
// tell which profile was picked by its deadzone.
config::AppConfig with_profiles(std::vector<std::pair<std::string, std::optional<std::string>>> profiles,
                                std::string active) {
    config::AppConfig config;
    config.profiles.clear();
    std::uint8_t tag = 0;
    for (auto& [name, linked] : profiles) {
        config::NamedProfile profile{name, linked, {}};
        profile.settings.left_stick.deadzone = 0.01f * static_cast<float>(++tag);  // tells the profiles apart
        config.profiles.push_back(profile);
    }
    config.active_profile = std::move(active);
    return config;
}

// Reads the deadzone of the profile the engine has currently published.
float active_deadzone(const Engine& engine) { return engine.cells().profile->load()->left_stick.deadzone; }

// The generation starts at 1 and each opened controller adds one: no pads gives 1 and two pads
// give 3. Controllers open in list order. With the cloak off by default, there is either no cloak
// call or one that disables.
TEST(EngineStart, OpensThePresentControllersInOrderAndCountsEach) {
    for (const std::size_t count : {0u, 2u}) {
        FakeSystem system;
        for (std::size_t i = 0; i < count; ++i) system.present.push_back(pad("pad" + std::to_string(i)));
        auto engine = Engine::start(config::AppConfig{}, system.services());
        ASSERT_TRUE(engine);
        EXPECT_EQ((*engine)->generation(), 1 + count);
        EXPECT_EQ((*engine)->sessions()->size(), count);
        std::vector<std::string> expected;
        for (const auto& info : system.present) expected.push_back(info.path);
        EXPECT_EQ(system.opened_paths(), expected);
        EXPECT_TRUE(system.cloak->taken().empty() || !system.cloak->taken().front().enable);
    }
}

// A failed device listing fails start with the HID error text. A failed notification registration
// after one pad was opened with the cloak on also fails start. In that case the opened session is
// stopped, and the cloak that was enabled for the pad's instance id is turned off again with an
// empty list.
TEST(EngineStart, FailuresReleaseWhatWasStarted) {
    {
        FakeSystem system;
        system.list_error = hid::HidError::win32_from_code("SetupDiGetClassDevsW", 5);
        auto engine = Engine::start(config::AppConfig{}, system.services());
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error().to_string(),
                  "HID error: Win32 API SetupDiGetClassDevsW failed with HRESULT/code 0x80070005");
    }
    {
        FakeSystem system;
        system.present = {pad("a")};
        system.register_error = platform::HidNotificationError{"CM_Register_Notification", 0x34, true};
        config::AppConfig config;
        config.cloak_physical = true;
        auto engine = Engine::start(config, system.services());
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error().to_string(),
                  "HID error: CfgMgr32 CM_Register_Notification failed with CONFIGRET 0x00000034");
        // The opened controller was stopped and the cloak it got was taken back.
        EXPECT_TRUE(system.session(pad("a").path)->ended);
        const auto calls = system.cloak->taken();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], (CloakCall{true, {pad("a").instance_id}}));
        EXPECT_EQ(calls[1], (CloakCall{false, {}}));
    }
    EXPECT_EQ(EngineError::from_io("Resource temporarily unavailable").to_string(),
              "I/O error: Resource temporarily unavailable");
}

// A failing cloak at start does not fail the start, and cloak_enabled still reports on.
TEST(EngineStart, AFailingInitialCloakKeepsTheFlagOn) {
    FakeSystem system;
    system.cloak->fail = true;
    config::AppConfig config;
    config.cloak_physical = true;
    auto engine = Engine::start(config, system.services());
    ASSERT_TRUE(engine);
    EXPECT_TRUE((*engine)->cloak_enabled());
}

// One pad at start gives generation 2. The steps below show which events count: a known path in
// other letter case and a removal of an unknown path add nothing, while an arrival adds one. A
// removal adds two (the session's end and the removal). Sessions that end by themselves add one
// each and stay listed until the next event reaps them all with a single +1.
TEST(EngineManager, ArrivalsRemovalsAndReaping) {
    FakeSystem system;
    system.present = {pad("first")};
    auto started = system.start();
    ASSERT_TRUE(started);
    Engine& engine = *started;
    ASSERT_EQ(engine.generation(), 2u);

    // The same controller announced again, in other letter case: not probed, not opened twice.
    std::string upper = pad("first").path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    system.notify(hid::HotplugKind::Arrival, upper);
    system.settle();
    EXPECT_EQ(system.opened_paths().size(), 1u);
    EXPECT_EQ(std::count(system.probed.begin(), system.probed.end(), upper), 0);
    EXPECT_EQ(engine.generation(), 2u);

    // A removal of something never opened changes nothing.
    system.notify(hid::HotplugKind::Removal, pad("never").path);
    system.settle();
    EXPECT_EQ(engine.generation(), 2u);

    // A new controller is probed with the path as delivered and opened: +1.
    const hid::DeviceInfo second = pad("Second");
    system.probe_table[second.path] = second;
    system.notify(hid::HotplugKind::Arrival, second.path);
    system.settle();
    EXPECT_EQ(system.opened_paths().back(), second.path);
    EXPECT_EQ(engine.generation(), 3u);
    EXPECT_EQ(engine.sessions()->size(), 2u);

    // Removing it stops its session (which counts its own end) and the removal adds one.
    system.notify(hid::HotplugKind::Removal, second.path);
    system.settle();
    EXPECT_TRUE(system.session(second.path)->ended);
    EXPECT_EQ(engine.generation(), 5u);
    EXPECT_EQ(engine.sessions()->size(), 1u);

    // Two sessions that end on their own are reaped together at the next event, with one +1.
    const hid::DeviceInfo third = pad("third");
    system.probe_table[third.path] = third;
    system.notify(hid::HotplugKind::Arrival, third.path);
    system.settle();
    EXPECT_EQ(engine.generation(), 6u);
    system.session(pad("first").path)->ended = true;
    system.session(third.path)->ended = true;
    // live() leaves out ended sessions while size() still counts them, so the two ended sessions
    // are still listed here.
    ASSERT_TRUE(eventually([&] { return engine.sessions()->live().empty(); }));
    EXPECT_EQ(engine.generation(), 8u);  // each ended session counted itself
    EXPECT_EQ(engine.sessions()->size(), 2u);
    // The settle markers are the next event: reaping both ended sessions removes them and adds
    // one, which gives 9.
    system.settle();
    EXPECT_EQ(engine.sessions()->size(), 0u);
    EXPECT_EQ(engine.generation(), 9u);
}

// Real sessions over scripted controllers: the first one's device goes away (its session ends by
// itself and stays listed, ended), then the same controller arrives again before anything reaped
// it. The arrival reaps first and opens the controller with a new session.
TEST(EngineManager, AControllerBackBeforeItsEndedSessionWasReapedIsOpenedAtOnce) {
    FakeSystem system;
    const hid::DeviceInfo info = pad("back");
    system.present = {info};
    system.probe_table[info.path] = info;
    fakes::RecordingInjector injector;
    std::vector<std::shared_ptr<fakes::FakeHidScript>> scripts;
    EngineServices services = system.services();
    // Replaces the fake opener with real sessions over scripted devices. It still records each
    // path under system.mutex so that opened_paths and settle keep working.
    services.open_device = [&](const hid::DeviceInfo& opened, const EngineCells& cells, SessionServices session) {
        auto script = std::make_shared<fakes::FakeHidScript>();
        // The first controller is unplugged at once; the second stays.
        if (!scripts.empty()) script->when_empty = fakes::FakeHidStep::timeout();
        scripts.push_back(script);
        {
            std::lock_guard lock(system.mutex);
            system.opened.push_back(opened.path);
        }
        session.injector = &injector;
        // No capture mute is given to the session.
        session.capture_mute = [] { return std::unique_ptr<platform::CaptureMute>(); };
        return start_session(fakes::make_fake_hid_device(opened, script), cells, std::move(session));
    };
    auto started = Engine::start(config::AppConfig{}, std::move(services));
    ASSERT_TRUE(started);
    Engine& engine = **started;
    // Engine::start was called directly, so settle needs the engine pointer set here.
    system.engine = &engine;
    const auto cells = engine.sessions()->cells();
    ASSERT_EQ(cells.size(), 1u);
    const std::uint64_t first_id = cells[0]->load().id;
    ASSERT_TRUE(eventually([&] { return engine.sessions()->live().empty(); }));
    EXPECT_EQ(engine.sessions()->size(), 1u);  // ended, not yet reaped
    EXPECT_EQ(engine.generation(), 3u);        // the start, the open, the session's own end

    system.notify(hid::HotplugKind::Arrival, info.path);
    system.settle();
    EXPECT_EQ(system.opened_paths(), (std::vector<std::string>{info.path, info.path}));
    const auto live = engine.sessions()->live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].key, session_key(info.path));
    // The reopened controller gets a new session, with an id greater than the ended one's.
    EXPECT_GT(live[0].cell->load().id, first_id);
    EXPECT_TRUE(live[0].cell->load().connected);
    EXPECT_EQ(engine.generation(), 5u);  // + the reaping, + the new open
    // Shutdown leaves the session's cell showing the controller as disconnected.
    engine.shutdown();
    EXPECT_FALSE(live[0].cell->load().connected);
}

// While the cloak is on, every hotplug event applies it again with the instance ids of all open
// sessions, in the order they were opened. While it is off, events make no cloak call.
TEST(EngineManager, CloakIsReappliedAfterEveryHotplugEventWhileOn) {
    FakeSystem system;
    system.present = {pad("a")};
    auto started = system.start();
    ASSERT_TRUE(started);
    Engine& engine = *started;
    system.settle();
    EXPECT_TRUE(system.cloak->taken().empty());  // off: nothing after the event

    ASSERT_TRUE(engine.set_cloak(true));
    const hid::DeviceInfo b = pad("b");
    system.probe_table[b.path] = b;
    system.notify(hid::HotplugKind::Arrival, b.path);
    system.settle();
    const auto calls = system.cloak->taken();
    // The settle markers are hotplug events too, so they add further calls after these two.
    ASSERT_GE(calls.size(), 3u);  // the switch, the arrival of b, the markers
    EXPECT_EQ(calls[0], (CloakCall{true, {pad("a").instance_id}}));
    EXPECT_EQ(calls[1], (CloakCall{true, {pad("a").instance_id, b.instance_id}}));
}

#ifndef _WIN32
// Uses the real hidraw folder watcher on a temporary directory. Creating a node file is delivered
// as an arrival with the node's full path, and deleting the file as a removal.
TEST(EngineManager, HidrawNodesReachTheManagerAsArrivalAndRemoval) {
    test_support::TempDir dev;
    FakeSystem system;
    EngineServices services = system.services();
    services.register_notifications = [&](platform::HidNotificationCallback callback, void* context) {
        return platform::posix::watch_hidraw_folder(dev.path(), callback, context);
    };
    auto started = Engine::start(config::AppConfig{}, services);
    ASSERT_TRUE(started);
    Engine& engine = **started;
    const std::string node = (dev.path() / "hidraw4").string();
    hid::DeviceInfo info = pad("usb");
    info.path = node;
    {
        std::lock_guard lock(system.mutex);
        // Written under the mutex because the manager thread may already be probing.
        system.probe_table[node] = info;
    }
    std::ofstream(node).put('x');
    // The session is in the map before the generation counts it.
    ASSERT_TRUE(eventually([&] { return engine.generation() == 2; }));
    EXPECT_EQ(engine.sessions()->size(), 1u);
    std::filesystem::remove(node);
    // The removal stops the session (+1 for its end) and counts itself (+1).
    ASSERT_TRUE(eventually([&] { return engine.generation() == 4; }));
    EXPECT_EQ(engine.sessions()->size(), 0u);
    EXPECT_TRUE(system.session(node)->ended);
}
#endif

// A successful set_cloak updates both the flag and the stored setting. A failed one returns the
// error and leaves both as they were.
TEST(EngineCloak, SwitchSucceedsOrChangesNothing) {
    FakeSystem system;
    auto started = system.start();
    ASSERT_TRUE(started);
    Engine& engine = *started;
    ASSERT_TRUE(engine.set_cloak(true));
    EXPECT_EQ(system.cloak->taken().back(), (CloakCall{true, {}}));
    EXPECT_TRUE(engine.cloak_enabled());
    EXPECT_TRUE(engine.settings().cloak_physical);

    system.cloak->fail = true;
    const auto failed = engine.set_cloak(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "HidHide driver is not installed or unavailable");
    EXPECT_TRUE(engine.cloak_enabled());
    EXPECT_TRUE(engine.settings().cloak_physical);
}

// Shutdown releases the notification registration and the foreground watcher, stops and removes
// every session, stops the DSU server and turns the cloak off with an empty list. Generation goes
// 3 + 2 session ends + 1 = 6. A second shutdown still adds one to the generation but makes no
// further cloak call.
TEST(EngineShutdown, StopsEverythingAndIsSafeTwice) {
    FakeSystem system;
    system.present = {pad("a"), pad("b")};
    config::AppConfig config;
    config.dsu_enabled = true;
    // Port 0 lets the operating system pick a free port, so the DSU server can always start.
    config.dsu_port = 0;
    auto started = system.start(config);
    ASSERT_TRUE(started);
    Engine& engine = *started;
    ASSERT_EQ(engine.generation(), 3u);
    ASSERT_TRUE(engine.dsu_status());

    engine.shutdown();
    EXPECT_TRUE(system.unregistered);
    EXPECT_TRUE(system.watcher_released);
    EXPECT_TRUE(system.session(pad("a").path)->ended);
    EXPECT_TRUE(system.session(pad("b").path)->ended);
    EXPECT_EQ(engine.sessions()->size(), 0u);
    EXPECT_FALSE(engine.dsu_status());
    EXPECT_EQ(system.cloak->taken().back(), (CloakCall{false, {}}));
    EXPECT_EQ(engine.generation(), 3u + 2u + 1u);  // two session ends, the shutdown

    engine.shutdown();
    EXPECT_EQ(engine.generation(), 7u);
    EXPECT_EQ(system.cloak->taken().size(), 2u);
}

// pick_profile takes the profile whose name matches exactly, letter case included. Otherwise it
// takes the first profile, and with no profiles it takes a default ControllerProfile. apply_config
// publishes that same pick and stores the whole config.
TEST(EngineConfig, ProfilePick) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::optional<std::string>>> profiles;
        std::string active;
        float deadzone;
    };
    const std::vector<Case> cases = {
        {"name matches", {{"A", {}}, {"B", {}}}, "B", 0.02f},
        {"no name matches", {{"A", {}}, {"B", {}}}, "C", 0.01f},
        {"letter case differs", {{"A", {}}, {"B", {}}}, "b", 0.01f},
        {"no profiles", {}, "A", config::ControllerProfile{}.left_stick.deadzone},
    };
    FakeSystem system;
    auto started = system.start(with_profiles({{"X", {}}}, "X"));
    ASSERT_TRUE(started);
    Engine& engine = *started;
    for (const Case& c : cases) {
        const config::AppConfig config = with_profiles(c.profiles, c.active);
        EXPECT_EQ(pick_profile(config).left_stick.deadzone, c.deadzone) << c.what;
        engine.apply_config(config);
        EXPECT_EQ(active_deadzone(engine), c.deadzone) << c.what;
        EXPECT_EQ(engine.settings(), config) << c.what;
    }
}

// Servers restart only when their own settings change. Applying the same config again keeps the
// same status objects. A failed start on a taken port is kept and not retried while the port stays
// the same. Turning the server off and on again makes a fresh attempt.
TEST(EngineConfig, ServersRestartOnlyWhenTheirSettingsChange) {
    FakeSystem system;
    // Two free ports, and a third one kept taken.
    auto taken = platform::UdpSocket::bind_loopback(0);
    ASSERT_TRUE(taken);
    std::uint16_t free_ports[2];
    for (auto& port : free_ports) {
        auto probe = platform::UdpSocket::bind_loopback(0);
        ASSERT_TRUE(probe);
        // Only the port number is kept. The probe socket closes at the end of each iteration,
        // which frees the port for the engine.
        port = probe->local_port();
    }
    config::AppConfig config;
    config.dsu_enabled = true;
    config.dsu_port = free_ports[0];
    config.dsx_udp_enabled = true;
    config.dsx_udp_port = free_ports[1];
    auto started = system.start(config);
    ASSERT_TRUE(started);
    Engine& engine = *started;
    const auto dsu = engine.dsu_status();
    const auto dsx = engine.dsx_status();
    ASSERT_TRUE(dsu && dsx);
    EXPECT_TRUE(dsu->read().running);

    engine.apply_config(config);
    engine.apply_config(config);
    EXPECT_EQ(engine.dsu_status(), dsu);
    EXPECT_EQ(engine.dsx_status(), dsx);

    // A taken port: the failed server stays and is not retried on the same port.
    config.dsu_port = taken->local_port();
    engine.apply_config(config);
    const auto failed = engine.dsu_status();
    ASSERT_TRUE(failed);
    EXPECT_NE(failed, dsu);
    EXPECT_EQ(engine.dsx_status(), dsx);
    EXPECT_FALSE(dsu->read().running);  // the replaced server was stopped
    const BridgeStatus status = failed->read();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.port, taken->local_port());
    ASSERT_TRUE(status.last_error);
    // The failure text starts with the port number, followed by the socket error.
    EXPECT_TRUE(status.last_error->starts_with("Port " + std::to_string(taken->local_port()) + " unavailable: "));
    engine.apply_config(config);
    EXPECT_EQ(engine.dsu_status(), failed);

    // Off and on again retries.
    config.dsu_enabled = false;
    engine.apply_config(config);
    EXPECT_FALSE(engine.dsu_status());
    config.dsu_enabled = true;
    engine.apply_config(config);
    EXPECT_NE(engine.dsu_status(), failed);
    EXPECT_TRUE(engine.dsu_status());
}

// reset_mod_override publishes the cleared record after the current generation g (cleared(g),
// stamped g+1) and clears override_active in the DSX bridge status.
TEST(EngineConfig, ResetModOverrideClearsTheRecordAndTheStatus) {
    FakeSystem system;
    config::AppConfig config;
    config.dsx_udp_enabled = true;
    config.dsx_udp_port = 0;
    auto started = system.start(config);
    ASSERT_TRUE(started);
    Engine& engine = *started;
    DsxOverride red;
    red.override_active = true;
    red.colour_present = true;
    red.colour = {255, 0, 0};
    const std::uint64_t published = engine.cells().dsx_override->publish(red);
    engine.dsx_status()->update([](BridgeStatus& s) { s.override_active = true; });

    engine.reset_mod_override();
    const auto record = engine.cells().dsx_override->load();
    EXPECT_EQ(*record, DsxOverride::cleared(published));
    EXPECT_EQ(record->generation, published + 1);
    EXPECT_FALSE(engine.dsx_status()->read().override_active);
}

TEST(EngineAutoSwitch, MatchingTable) {
    struct Case {
        const char* what;
        bool auto_switch;
        std::string active;
        std::string name;  // as received
        std::string expected_active;
        bool switched;
        std::optional<std::string> expected_last;
    };
    // Profiles: Default; Racing linked to GAME.exe; Second also linked to game.exe; Path linked
    // to a full path.
    const std::vector<Case> cases = {
        {"linked game, any letter case", true, "Default", "game.exe", "Racing", true, "game.exe"},
        {"earlier of two links wins, already active", true, "Racing", "game.exe", "Racing", false, "game.exe"},
        {"own window ignored", true, "Default", "OWN.EXE", "Default", false, std::nullopt},
        {"auto-switch off still records", false, "Default", "game.exe", "Default", false, "game.exe"},
        {"unlinked program keeps the profile", true, "Racing", "notepad.exe", "Racing", false, "notepad.exe"},
        {"a linked full path never matches", true, "Default", "tool.exe", "Default", false, "tool.exe"},
    };
    // Each case builds its own settings, profile cell and generation counter and calls
    // handle_foreground_name directly with the own name "own.exe". A switch adds one to the
    // generation and publishes a new profile snapshot. A name that is not the own name is recorded
    // as last even when no switch happens.
    for (const Case& c : cases) {
        config::AppConfig config = with_profiles(
            {{"Default", {}}, {"Racing", "GAME.exe"}, {"Second", "game.exe"}, {"Path", "C:\\Tools\\tool.exe"}},
            c.active);
        config.auto_switch_profiles = c.auto_switch;
        common::Locked<config::AppConfig> settings(config);
        ProfileCell profile(std::make_shared<const ProfileSnapshot>(pick_profile(config)));
        const auto before = profile.load();
        common::Locked<std::optional<std::string>> last;
        std::atomic<std::uint64_t> generation{1};
        app_watcher::handle_foreground_name(c.name, {"own.exe", last, settings, profile, generation});
        EXPECT_EQ(settings.read().active_profile, c.expected_active) << c.what;
        EXPECT_EQ(generation.load(), c.switched ? 2u : 1u) << c.what;
        // Compares pointers: a new snapshot is published only when the profile switches.
        EXPECT_EQ(profile.load() != before, c.switched) << c.what;
        // Whether or not a switch happened, the published profile always matches pick_profile of
        // the settings that result.
        EXPECT_EQ(profile.load()->left_stick.deadzone, pick_profile(settings.read()).left_stick.deadzone) << c.what;
        EXPECT_EQ(last.read(), c.expected_last) << c.what;
    }
}

// The program's own executable as Linux and Windows name it, each linked to a profile so that
// auto-switch would follow it: only the running program's own name is passed over.
TEST(EngineAutoSwitch, OwnProgramIsNeverRecordedOrFollowed) {
    // The own name matches only when the whole name is equal apart from letter case, extension
    // included. An empty own name matches nothing. A matched own name is neither recorded nor
    // followed.
    struct Case {
        const char* own;
        const char* received;
        bool ignored;
    };
    const std::vector<Case> cases = {
        {"tindrale", "tindrale", true},
        {"tindrale", "TinDrale", true},
        {"tindrale", "tindrale.exe", false},
        {"tindrale.exe", "TINDRALE.EXE", true},
        {"tindrale.exe", "tindrale", false},
        {"tindrale.exe", "tindrale.ex", false},
        {"test_engine", "tindrale.exe", false},  // the Windows release name is nothing special
        {"", "game.exe", false},                 // own name unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " receives " + c.received);
        config::AppConfig config = with_profiles({{"Default", {}}, {"Self", c.received}}, "Default");
        config.auto_switch_profiles = true;
        common::Locked<config::AppConfig> settings(config);
        ProfileCell profile(std::make_shared<const ProfileSnapshot>(pick_profile(config)));
        common::Locked<std::optional<std::string>> last;
        std::atomic<std::uint64_t> generation{1};
        app_watcher::handle_foreground_name(c.received, {c.own, last, settings, profile, generation});
        EXPECT_EQ(last.read(), c.ignored ? std::nullopt : std::optional<std::string>(c.received));
        EXPECT_EQ(settings.read().active_profile, c.ignored ? "Default" : "Self");
        EXPECT_EQ(generation.load(), c.ignored ? 1u : 2u);
    }
}

// The own_executable set in the services reaches the manager. Names are handled in the order sent,
// so once "notepad.exe" is recorded the own name before it has already been passed over without a
// switch.
TEST(EngineAutoSwitch, TheManagerPassesOverTheOwnNameOfItsServices) {
    FakeSystem system;
    EngineServices services = system.services();
    services.own_executable = "tindrale";
    auto started = Engine::start(with_profiles({{"Default", {}}, {"Self", "tindrale"}}, "Default"), services);
    ASSERT_TRUE(started);
    Engine& engine = **started;
    ASSERT_TRUE(system.foreground);
    ASSERT_FALSE(system.foreground->try_send("tindrale"));
    ASSERT_FALSE(system.foreground->try_send("notepad.exe"));  // handled after the own name
    ASSERT_TRUE(eventually([&] { return engine.last_foreground_exe() == "notepad.exe"; }));
    EXPECT_EQ(engine.settings().active_profile, "Default");
    EXPECT_EQ(engine.generation(), 1u);
}

// own_executable_name gives the running test binary's file name, with or without .exe, and
// EngineServices::system() fills in the same value.
TEST(EngineAutoSwitch, OwnExecutableNameIsThisTestProgramsFileName) {
    const std::string own = app_watcher::own_executable_name();
    EXPECT_TRUE(own == "test_engine" || own == "test_engine.exe") << own;
    EXPECT_EQ(EngineServices::system().own_executable, own);
}

// A name sent through the captured sender makes the manager switch to the linked profile. That
// adds one to the generation and publishes the second profile, with deadzone 0.02.
TEST(EngineAutoSwitch, ForegroundNamesReachTheManager) {
    FakeSystem system;
    auto started = Engine::start(with_profiles({{"Default", {}}, {"Racing", "game.exe"}}, "Default"),
                                 system.services());
    ASSERT_TRUE(started);
    Engine& engine = **started;
    ASSERT_TRUE(system.foreground);
    ASSERT_FALSE(system.foreground->try_send("game.exe"));
    ASSERT_TRUE(eventually([&] { return engine.generation() == 2; }));
    EXPECT_EQ(engine.settings().active_profile, "Racing");
    EXPECT_EQ(engine.last_foreground_exe(), "game.exe");
    EXPECT_EQ(active_deadzone(engine), 0.02f);
}

// Takes the last component after either kind of path separator and lower-cases it. A path that
// ends in a separator gives an empty name.
TEST(EngineAutoSwitch, ExecutableFileNames) {
    EXPECT_EQ(app_watcher::executable_file_name("C:\\Games\\Game.EXE"), "game.exe");
    EXPECT_EQ(app_watcher::executable_file_name("/usr/bin/Foot"), "foot");
    EXPECT_EQ(app_watcher::executable_file_name("C:\\Games\\"), "");
}

}  // namespace
}  // namespace tindrale::engine
