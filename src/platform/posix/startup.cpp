/*
 * POSIX versions of the startup hooks. Several Windows-oriented ones are empty or report nothing,
 * and process waits use a pidfd. SIGINT and SIGTERM are turned from asynchronous signals into a
 * callback run on a dedicated thread that takes them with sigwait.
 */
#include "platform/startup.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/posix/unique_fd.h"
#include "platform/thread_name.h"

namespace tindrale::platform {

void harden_library_search() {}

void wait_for_process_end(std::uint32_t pid, std::chrono::milliseconds timeout) {
    // A pidfd becomes readable when the process exits. If it cannot be opened, for instance
    // because the process is already gone, the function returns at once.
    posix::UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (fd.get() < 0) return;
    pollfd p{fd.get(), POLLIN, 0};
    (void)::poll(&p, 1, static_cast<int>(timeout.count()));
}

std::optional<std::string> register_app_user_model_id(const std::string&, const std::string&,
                                                      const std::optional<std::filesystem::path>&) {
    return std::nullopt;
}

std::optional<std::string> process_app_user_model_id() { return std::nullopt; }

bool hidhide_present() { return false; }

namespace {
sigset_t termination_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void hold_termination_requests() {
    // Every later thread inherits the mask, so only the waiting thread takes the signals.
    const sigset_t set = termination_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void on_termination_request(std::function<void()> on_request) {
    const sigset_t set = termination_signals();
    // Blocking in this thread too keeps the signal pending for sigwait, even if
    // hold_termination_requests was never called.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, on_request = std::move(on_request)] {
        set_current_thread_name("kv-signal");
        int signal = 0;
        // sigwait returns nonzero only on error, so the loop retries; on_request runs once, and
        // the thread then ends.
        while (sigwait(&set, &signal) != 0) {
        }
        on_request();
    }).detach();
}

}  // namespace tindrale::platform
