/*
 * Turns foreground-window changes reported by a platform hook into lower-cased executable file
 * names sent over a channel, then applies each name. The program's own executable is ignored, any
 * other name is recorded as the last foreground one, and with automatic switching on the first
 * profile linked to it becomes active. SystemWatcher runs the hook on its own thread, and its
 * destructor quits the hook before joining.
 */
#include "engine/app_watcher.h"

#include <future>
#include <thread>

#include "common/log.h"
#include "common/utf.h"
#include "platform/foreground_hook.h"
#include "platform/system_paths.h"
#include "platform/thread_name.h"

namespace tindrale::engine::app_watcher {
namespace {

constexpr const char* kLogTarget = "tindrale::engine";

// Only A-Z are folded; bytes of other characters stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

class SystemWatcher final : public ForegroundWatcher {
public:
    SystemWatcher(std::unique_ptr<platform::ForegroundHook> hook, common::Sender<std::string> names)
        : hook_(std::move(hook)) {
        std::promise<void> ready;
        auto ready_future = ready.get_future();
        // hook_ is set before the thread starts, so the lambda can use it through this; the hook's
        // ready callback fulfils the promise.
        thread_ = std::thread([this, names = std::move(names), ready = std::move(ready)]() mutable {
            platform::set_current_thread_name("kv-fg-watcher");
            hook_->run([&] { ready.set_value(); },
                       [&](const std::string& path) {
                           std::string name = executable_file_name(path);
                           // The result of try_send is discarded, so a name that cannot be queued
                           // is dropped. An empty name, from a path ending in a separator, is
                           // never sent.
                           if (!name.empty()) (void)names.try_send(std::move(name));
                       });
        });
        // The constructor waits at most kReadyTimeout and goes on either way; the thread keeps
        // running.
        if (ready_future.wait_for(kReadyTimeout) != std::future_status::ready) {
            log::warn(kLogTarget, "Foreground watcher did not start in time; going on without waiting");
        }
    }

    ~SystemWatcher() override {
        // Quitting the hook first lets its run return, which the join waits for.
        hook_->quit();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::unique_ptr<platform::ForegroundHook> hook_;
    std::thread thread_;
};

}  // namespace

std::string executable_file_name(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    std::string lowered(name);
    for (char& c : lowered) c = lower(c);
    return lowered;
}

std::string own_executable_name() {
    const auto path = platform::current_exe_path();
    if (!path) {
        log::warn(kLogTarget, "Own executable unknown; its windows count as any other program's",
                  {{"error", path.error().to_string()}});
        // An empty own name matches only an empty foreground name, so no real window is skipped as
        // the program's own.
        return {};
    }
    return executable_file_name(common::path_to_utf8(*path));
}

std::unique_ptr<ForegroundWatcher> start_system_watcher(common::Sender<std::string> names) {
    auto hook = platform::make_foreground_hook();
    if (!hook) return nullptr;
    try {
        return std::make_unique<SystemWatcher>(std::move(hook), std::move(names));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

void handle_foreground_name(const std::string& name, ForegroundTargets targets) {
    if (equal_ignoring_ascii_case(name, targets.own_executable)) return;
    // Recorded before the profile check, even when automatic switching is off.
    targets.last_foreground_exe.update([&](std::optional<std::string>& last) { last = name; });
    targets.settings.update([&](config::AppConfig& settings) {
        if (!settings.auto_switch_profiles) return;
        for (const config::NamedProfile& profile : settings.profiles) {
            if (!profile.linked_exe || !equal_ignoring_ascii_case(*profile.linked_exe, name)) continue;
            // The first linked profile decides. If it is already active nothing changes, and later
            // profiles are not looked at.
            if (profile.name == settings.active_profile) return;
            settings.active_profile = profile.name;
            targets.profile.store(std::make_shared<const ProfileSnapshot>(profile.settings));
            // The generation is bumped only after the new snapshot has been stored.
            targets.generation.fetch_add(1);
            return;
        }
    });
}

}  // namespace tindrale::engine::app_watcher
