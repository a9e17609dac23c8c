// The program's entry: logging, the wait for a previous process, the single instance, then the
// start-up steps and the hand-over to the window.

#include <string>
#include <vector>

#include "app/startup.h"
#include "cloak/cloak.h"
#include "common/log.h"
#include "config/store.h"
#include "emu/audio_device/device.h"
#include "emu/dualsense/virtual_dualsense.h"
#include "platform/env.h"
#include "platform/single_instance.h"
#include "platform/startup.h"
#include "platform/system_paths.h"
#include "ui/shell/program.h"
#include "vigem/bus.h"

using namespace tindrale;

int main(int argc, char** argv) {
    // These two calls come before logging and every other start-up step.
    platform::harden_library_search();
    platform::hold_termination_requests();
    std::optional<std::filesystem::path> settings_folder;
    // Without a settings folder the optional stays empty and logging is set up without it.
    if (auto folder = config::settings_folder()) settings_folder = *folder;
    log::init(log::options_for_process(platform::get_env(log::kFilterVariable), platform::has_standard_output(),
                                       settings_folder));

    // argv[0] is the program itself and is skipped; with argc 0 the list is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A pid of zero or this process's own pid is ignored, so a process never waits for itself; the
    // wait is bounded by kWaitPidTimeout.
    if (const auto pid = app::parse_wait_pid(arguments); pid && *pid != 0 && *pid != platform::current_process_id()) {
        platform::wait_for_process_end(*pid, app::kWaitPidTimeout);
    }

    // Claimed after any wait above, so the process named by the pid has had up to kWaitPidTimeout
    // to end first.
    platform::InstanceClaim claim = platform::claim_single_instance();
    // A failed claim and a running instance both exit with code 0; only the second wakes the other
    // instance.
    if (claim.outcome == platform::InstanceClaim::Outcome::Failed) return 0;
    if (claim.outcome == platform::InstanceClaim::Outcome::AlreadyRunning) {
        platform::wake_running_instance();
        return 0;
    }

    app::register_app_user_model_id();
    app::remove_update_backup();
    // Starts from the system services and replaces the bus opener, the cloak and the session's two
    // target factories before handing them on.
    engine::EngineServices services = engine::EngineServices::system();
    services.open_vigem_bus = [] { return vigem::open_bus_for_engine(); };
    services.cloak = std::make_shared<cloak::HidHideCloak>();
    services.session.targets.dualsense = emu::dualsense::make_backend();
    services.session.targets.virtual_audio = emu::audio_device::slot_factory();
    // The window's return value becomes the process exit code.
    return ui::run_main_window(app::prepare_launch(app::probe_drivers(), std::move(services)));
}
