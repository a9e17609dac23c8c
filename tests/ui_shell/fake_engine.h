/*
 * A real engine is started over fake device, cloak and notification services, and the tests read
 * the results through the engine or the shared cloak. find_controllers reports one device per
 * entry of pads, tagging each device path with its index, and open_device reads that index back to
 * choose which snapshot the session publishes. Each session runs a thread that polls its stop
 * event and fulfils the session's end promise once the event is set. The services' lambdas reach
 * pads through this, so pads is read each time the engine enumerates or opens a device.
 */
#pragma once
// A real engine over a fake system for the window's tests: the controllers present at start are
// sessions that only wait to be stopped and publish a given snapshot; the cloak records its calls
// and can be told to fail. No servers, no hot-plug; a foreground watcher only when asked for.

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "platform/stop_event.h"

namespace tindrale::ui::test {

// Every apply appends its enable flag under the mutex before it checks fail, so a failing call is
// recorded too.
struct FakeEngineCloak final : engine::CloakControl {
    Result<void, engine::CloakError> apply(bool enable, const std::vector<std::string>&) override {
        std::lock_guard lock(mutex);
        calls.push_back(enable);
        if (fail) return err(engine::CloakError::os("DeviceIoControl", 5));
        return {};
    }
    std::mutex mutex;
    // One entry per apply call, in call order: true to enable, false to disable.
    std::vector<bool> calls;
    bool fail = false;
};

struct FakeEngineSystem {
    std::vector<engine::ControllerSnapshot> pads;  // published by one session each
    // services() hands out this same pointer, so a test holding the system sees every call the
    // engine made.
    std::shared_ptr<FakeEngineCloak> cloak = std::make_shared<FakeEngineCloak>();

    // Empty overrides that keep the base classes' behaviour, so nothing is ever reported.
    struct NoNotifications final : platform::HidNotifications {};
    struct NoWatcher final : engine::app_watcher::ForegroundWatcher {};

    engine::EngineServices services() {
        engine::EngineServices s;
        s.cloak = cloak;
        s.find_controllers = [this]() -> Result<std::vector<hid::DeviceInfo>, hid::HidError> {
            std::vector<hid::DeviceInfo> found;
            // Path and instance id end in the pad's index i, the suffix open_device turns back
            // into an index into pads.
            for (std::size_t i = 0; i < pads.size(); ++i) {
                hid::DeviceInfo info;
                info.path = "\\\\?\\HID#VID_054C&PID_0CE6#" + std::to_string(i);
                info.instance_id = "HID\\VID_054C&PID_0CE6\\" + std::to_string(i);
                info.input_report_len = 64;
                info.output_report_len = 48;
                info.product_id = hid::kDualSenseProductId;
                found.push_back(info);
            }
            return found;
        };
        // Probing never finds a device.
        s.probe = [](const std::string&) { return std::optional<hid::DeviceInfo>{}; };
        s.open_device = [this](const hid::DeviceInfo& info, const engine::EngineCells&,
                               engine::SessionServices) -> Result<engine::SessionHandle, hid::HidError> {
            // The path also holds an earlier '#', so rfind takes the last one; a path ending in
            // "#2" opens pads[2].
            const std::size_t index = std::stoul(info.path.substr(info.path.rfind('#') + 1));
            // Shared so the session handle and the waiting thread hold the same stop event.
            auto stop_event = std::shared_ptr<platform::StopEvent>(std::move(*platform::StopEvent::create()));
            auto stop = std::make_shared<std::atomic<bool>>(false);
            std::promise<void> ended;
            auto ended_future = ended.get_future();
            std::thread thread([stop_event, ended = std::move(ended)]() mutable {
                // Polls every 1 ms until the wait reports the event set, then makes ended_future
                // ready so the session can be joined.
                while (!stop_event->wait(std::chrono::milliseconds(1))) {
                }
                ended.set_value();
            });
            // The session publishes pads[index] as its snapshot.
            return engine::SessionHandle(info.instance_id, engine::make_snapshot_cell(pads[index]), stop, stop_event,
                                         std::move(thread), std::move(ended_future));
        };
        // Registration succeeds with a notifier that never reports arrivals or removals.
        s.register_notifications = [](platform::HidNotificationCallback, void*)
            -> Result<std::unique_ptr<platform::HidNotifications>, platform::HidNotificationError> {
            return std::unique_ptr<platform::HidNotifications>(std::make_unique<NoNotifications>());
        };
        s.start_foreground_watcher = [](common::Sender<std::string>) { return std::make_unique<NoWatcher>(); };
        return s;
    }

    // Null when Engine::start fails; the error is dropped.
    std::unique_ptr<engine::Engine> start(const config::AppConfig& config) {
        auto started = engine::Engine::start(config, services());
        return started ? std::move(*started) : nullptr;
    }

    // An engine whose foreground watcher reports `exe` once, started when the engine has seen it
    // (nothing when it did not start).
    std::unique_ptr<engine::Engine> start_with_foreground(const config::AppConfig& config, const std::string& exe) {
        engine::EngineServices s = services();
        s.start_foreground_watcher = [exe](common::Sender<std::string> names) {
            (void)names.try_send(exe);
            return std::make_unique<NoWatcher>();
        };
        auto started = engine::Engine::start(config, s);
        if (!started) return nullptr;
        auto e = std::move(*started);
        // Polls for at most about 2000 ms and returns the engine whether or not a foreground exe
        // was seen by then.
        for (int i = 0; i < 2000 && !e->last_foreground_exe(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return e;
    }
};

}  // namespace tindrale::ui::test
