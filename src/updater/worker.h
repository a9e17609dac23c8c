#pragma once
// Detached, named worker threads for the release check, the update download and the driver
// installers. Injectable so tests can see what happens when a thread cannot be started.

#include <exception>
#include <functional>
#include <string>

#include "common/result.h"

namespace tindrale::updater {

// Why a thread could not be started, in the runtime's words.
struct ThreadStartError {
    std::string reason;
    std::string to_string() const { return reason; }
    bool operator==(const ThreadStartError&) const = default;
};

// Starts `body` on a new thread called `name` and lets it run on its own; an error when the
// thread cannot be started.
using WorkerLauncher = std::function<Result<void, ThreadStartError>(std::string name, std::function<void()> body)>;

Result<void, ThreadStartError> launch_worker(std::string name, std::function<void()> body);

// The outcome of `work`, or `on_throw` of what it threw: a worker reports a failure instead of
// ending the program.
template <class Work, class OnThrow>
auto run_guarded(Work&& work, OnThrow&& on_throw) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& e) {
        return on_throw(std::string(e.what()));
    } catch (...) {
        return on_throw(std::string("unknown exception"));
    }
}

}  // namespace tindrale::updater
