/*
 * Owns the engine's running state. start() fills the shared cells from the config, starts the
 * optional DSU and DSX UDP servers, opens a session per controller found, applies the cloak and
 * registers for HID notifications. It then moves all the manager needs into a thread that waits on
 * shutdown, hotplug and foreground channels. The generation counter is bumped whenever the set of
 * sessions changes. apply_config, set_cloak and reset_mod_override change the live state under
 * their own locks. shutdown stops the servers, the manager, the sessions and the cloak, in that
 * order.
 */
#include "engine/engine.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <variant>

#include "common/log.h"
#include "engine/bt_audio/bt_audio_worker.h"
#include "platform/thread_name.h"

namespace tindrale::engine {

using Unit = std::monostate;

std::string EngineError::to_string() const {
    return kind == Kind::Hid ? fmt::format("HID error: {}", hid.to_string()) : fmt::format("I/O error: {}", io);
}

EngineServices EngineServices::system() {
    EngineServices services;
    // Every session spawns its Bluetooth audio worker through this function.
    services.session.spawn_bt_audio = bt_audio::spawn_worker;
    services.find_controllers = [] {
        auto tree = platform::system_hid_device_tree();
        return hid::enumerate::find_controllers(*tree);
    };
    services.probe = [](const std::string& path) { return hid::enumerate::probe_device(path); };
    services.open_device = [](const hid::DeviceInfo& info, const EngineCells& cells, SessionServices session) {
        return engine::open_session(info, cells, std::move(session));
    };
    services.register_notifications = &platform::register_hid_notifications;
    services.start_foreground_watcher = &app_watcher::start_system_watcher;
    services.own_executable = app_watcher::own_executable_name();
    return services;
}

ProfileSnapshot pick_profile(const config::AppConfig& config) {
    // Without an active named profile, a default ControllerProfile is used.
    if (const config::NamedProfile* named = config.active_named_profile()) return named->settings;
    return config::ControllerProfile{};
}

void open_session(const hid::DeviceInfo& info, SessionMap& sessions, const EngineCells& cells,
                  const EngineServices& services) {
    auto handle = services.open_device(info, cells, services.session);
    if (!handle) return;  // the opener has logged why
    // Inserting under an existing key returns the old session, which is stopped only after the new
    // one is listed.
    auto replaced = sessions.insert(session_key(info.path), std::move(*handle));
    cells.generation->fetch_add(1);
    if (replaced) replaced->stop();
}

// Everything the manager thread uses, moved into the thread whole; the config, cells, sessions and
// last foreground name stay shared through pointers.
struct EngineManager {
    EngineServices services;
    std::shared_ptr<common::Locked<config::AppConfig>> settings;
    EngineCells cells;
    std::shared_ptr<SessionMap> sessions;
    std::shared_ptr<common::Locked<std::optional<std::string>>> last_foreground_exe;
    common::Receiver<Unit> shutdown_rx;
    // Held so that the foreground channel never closes, even without a watcher.
    common::Sender<std::string> foreground_tx;
    common::Receiver<std::string> foreground_rx;
    std::unique_ptr<app_watcher::ForegroundWatcher> watcher;
    common::Receiver<hid::HotplugEvent> hotplug_rx;
    // The notification callback receives the raw pointer of this box, so the box must outlive the
    // registration.
    std::unique_ptr<common::Sender<hid::HotplugEvent>> hotplug_tx;  // the notification's context
    // Declared last so that it is released first: no callback may run on a freed context.
    std::unique_ptr<platform::HidNotifications> registration;
};

namespace {

hid::HidError to_hid_error(const platform::HidNotificationError& e) {
    return e.configret ? hid::HidError::cfg_mgr(e.call, e.code) : hid::HidError::os(e.call, e.code);
}

void reap_ended(EngineManager& m) {
    // Dropping the taken sessions ends them; the generation is bumped only when at least one was
    // taken.
    auto ended = m.sessions->take_ended();
    if (ended.empty()) return;
    ended.clear();
    m.cells.generation->fetch_add(1);
}

void on_arrival(EngineManager& m, const hid::HotplugEvent& event) {
    // A controller back while its ended session is still listed is opened now, not at some
    // later event.
    reap_ended(m);
    // A path already in the map is ignored, so repeated arrivals never open a second session. A
    // failed probe is ignored too.
    if (m.sessions->contains(session_key(event.path))) return;
    const auto info = m.services.probe(event.path);
    if (!info) return;
    open_session(*info, *m.sessions, m.cells, m.services);
}

void on_removal(EngineManager& m, const hid::HotplugEvent& event) {
    auto removed = m.sessions->remove(session_key(event.path));
    if (!removed) return;
    // Joined outside the map lock, so that readers of the map never wait for a session to end.
    removed->stop();
    m.cells.generation->fetch_add(1);
}

void reapply_cloak(EngineManager& m) {
    // After each hotplug event the cloak is re-applied to the current instance ids, but only while
    // enabled. Its result is ignored.
    if (!m.cells.cloak_enabled->load()) return;
    (void)m.services.cloak->apply(true, m.sessions->instance_ids());
}

void run_manager(EngineManager m) {
    for (;;) {
        // Index 0 is shutdown, 1 hotplug and 2 foreground. The one-hour wait only bounds the
        // select, and a timeout simply loops.
        const auto ready = common::select(std::chrono::hours(1), m.shutdown_rx, m.hotplug_rx, m.foreground_rx);
        if (!ready) continue;
        if (*ready == 0) break;
        if (*ready == 1) {
            auto event = m.hotplug_rx.try_recv();
            if (!event) {
                // An empty receive on a closed hotplug channel ends the manager; an empty one on
                // an open channel is skipped.
                if (m.hotplug_rx.is_closed()) break;
                continue;
            }
            if (event->kind == hid::HotplugKind::Removal) {
                on_removal(m, *event);
            } else {
                on_arrival(m, *event);
            }
            reap_ended(m);
            reapply_cloak(m);
        } else if (auto name = m.foreground_rx.try_recv()) {
            app_watcher::handle_foreground_name(*name, {m.services.own_executable, *m.last_foreground_exe, *m.settings,
                                                        *m.cells.profile, *m.cells.generation});
        }
    }
}

template <class Server, class Start>
void reconcile_server(std::unique_ptr<Server>& slot, bool enabled, std::uint16_t port, Start&& start) {
    // A running server is kept only when it is still enabled on the same port. Otherwise the old
    // one is released before a new one starts, so a port change first frees the old port.
    if (enabled && slot && slot->status()->read().port == port) return;
    slot.reset();
    if (enabled) slot = start();
}

}  // namespace

Result<std::unique_ptr<Engine>, EngineError> Engine::start(config::AppConfig config, EngineServices services) {
    // The engine is filled in place and returned only if every step below succeeds.
    std::unique_ptr<Engine> engine(new Engine());
    Engine& e = *engine;
    e.services_ = std::move(services);
    e.cells_ = EngineCells::create(pick_profile(config));
    e.cells_.cloak_enabled->store(config.cloak_physical);
    e.cells_.bt_idle_disconnect_mins->store(config.bt_idle_disconnect_mins);
    e.sessions_ = std::make_shared<SessionMap>();
    e.last_foreground_exe_ = std::make_shared<common::Locked<std::optional<std::string>>>();
    const bool cloak_physical = config.cloak_physical;
    if (config.dsu_enabled) e.dsu_ = dsu::start(config.dsu_port, live_controller_source(e.sessions_));
    if (config.dsx_udp_enabled) {
        e.dsx_ = dsx_udp::start(config.dsx_udp_port, e.cells_.dsx_override, live_controller_source(e.sessions_));
    }
    e.settings_ = std::make_shared<common::Locked<config::AppConfig>>(std::move(config));

    // The ViGEm bus is opened only when the service provides an opener; it is shared with all
    // sessions.
    if (e.services_.open_vigem_bus) e.services_.session.targets.vigem = e.services_.open_vigem_bus();

    // Releasing the engine on a failure below stops what was started, including the sessions.
    auto found = e.services_.find_controllers();
    if (!found) return err(EngineError::from_hid(std::move(found).error()));
    // Controllers that fail to open are skipped; open_device logs the reason.
    for (const hid::DeviceInfo& info : *found) open_session(info, *e.sessions_, e.cells_, e.services_);

    if (cloak_physical) {
        if (auto applied = e.services_.cloak->apply(true, e.sessions_->instance_ids()); !applied) {
            log::warn(kLogTarget, "Initial HidHide cloak sync failed", {{"error", applied.error().to_string()}});
        }
    }

    auto [hotplug_tx, hotplug_rx] = common::make_channel<hid::HotplugEvent>(kHotplugCapacity);
    auto boxed_tx = std::make_unique<common::Sender<hid::HotplugEvent>>(std::move(hotplug_tx));
    // The context pointer stays valid because the box moves into the manager, which releases the
    // registration first.
    auto registration = e.services_.register_notifications(&hid::enumerate::on_device_notification, boxed_tx.get());
    if (!registration) return err(EngineError::from_hid(to_hid_error(registration.error())));

    auto [foreground_tx, foreground_rx] = common::make_channel<std::string>(app_watcher::kForegroundCapacity);
    std::unique_ptr<app_watcher::ForegroundWatcher> watcher;
    if (e.services_.start_foreground_watcher) watcher = e.services_.start_foreground_watcher(foreground_tx);

    auto [shutdown_tx, shutdown_rx] = common::make_channel<Unit>(1);
    EngineManager manager{e.services_,
                          e.settings_,
                          e.cells_,
                          e.sessions_,
                          e.last_foreground_exe_,
                          std::move(shutdown_rx),
                          std::move(foreground_tx),
                          std::move(foreground_rx),
                          std::move(watcher),
                          std::move(hotplug_rx),
                          std::move(boxed_tx),
                          std::move(*registration)};
    // Starting a thread can throw std::system_error, which is turned into an I/O error.
    try {
        e.manager_thread_ = std::thread([manager = std::move(manager)]() mutable {
            platform::set_current_thread_name("kv-mgr");
            run_manager(std::move(manager));
        });
    } catch (const std::system_error& error) {
        return err(EngineError::from_io(error.what()));
    }
    // shutdown_tx_ is set only after the thread exists, so shutdown knows whether there is a
    // manager to signal.
    e.shutdown_tx_ = std::move(shutdown_tx);
    return engine;
}

Engine::~Engine() { shutdown(); }

void Engine::apply_config(const config::AppConfig& config) {
    // The settings and the profile change together, so an auto-switch cannot fall between them.
    settings_->update([&](config::AppConfig& settings) {
        settings = config;
        cells_.profile->store(std::make_shared<const ProfileSnapshot>(pick_profile(config)));
    });
    // The idle-disconnect minutes are stored outside the settings lock, in their own cell.
    cells_.bt_idle_disconnect_mins->store(config.bt_idle_disconnect_mins);
    {
        std::lock_guard lock(dsu_mutex_);
        reconcile_server(dsu_, config.dsu_enabled, config.dsu_port,
                         [&] { return dsu::start(config.dsu_port, live_controller_source(sessions_)); });
    }
    {
        std::lock_guard lock(dsx_mutex_);
        reconcile_server(dsx_, config.dsx_udp_enabled, config.dsx_udp_port, [&] {
            return dsx_udp::start(config.dsx_udp_port, cells_.dsx_override, live_controller_source(sessions_));
        });
    }
}

Result<void, CloakError> Engine::set_cloak(bool enable) {
    // The cloak state and the setting change only when the apply succeeds.
    TINDRALE_TRY(services_.cloak->apply(enable, sessions_->instance_ids()));
    cells_.cloak_enabled->store(enable);
    settings_->update([&](config::AppConfig& settings) { settings.cloak_physical = enable; });
    return {};
}

void Engine::reset_mod_override() {
    std::lock_guard lock(dsx_mutex_);
    dsx_udp::clear_override(*cells_.dsx_override, dsx_ ? dsx_->status().get() : nullptr);
}

void Engine::shutdown() {
    // The serial lock lets the destructor follow an explicit shutdown: the second call finds the
    // servers reset, the sender gone and the thread no longer joinable.
    std::lock_guard serial(shutdown_mutex_);
    {
        std::lock_guard lock(dsu_mutex_);
        dsu_.reset();
    }
    {
        std::lock_guard lock(dsx_mutex_);
        dsx_.reset();
    }
    if (shutdown_tx_) {
        (void)shutdown_tx_->try_send(Unit{});
        shutdown_tx_.reset();
    }
    if (manager_thread_.joinable()) manager_thread_.join();
    // Taken out under the lock, stopped after it: readers of the map never wait for a session.
    for (SessionHandle& handle : sessions_->take_all()) handle.stop();
    (void)services_.cloak->apply(false, {});
    cells_.generation->fetch_add(1);
}

SharedBridgeStatus Engine::dsu_status() const {
    std::lock_guard lock(dsu_mutex_);
    return dsu_ ? dsu_->status() : nullptr;
}

SharedBridgeStatus Engine::dsx_status() const {
    std::lock_guard lock(dsx_mutex_);
    return dsx_ ? dsx_->status() : nullptr;
}

}  // namespace tindrale::engine
