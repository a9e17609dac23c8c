#pragma once
// Detached, named worker threads for the release check, the update download and the driver
// installers. Injectable so tests can see what happens when a thread cannot be started.

#include <functional>
#include <string>

#include "common/result.h"

namespace tindrale::updater {

// Starts `body` on a new thread called `name` and lets it run on its own; an error text when
// the thread cannot be started.
using WorkerLauncher = std::function<Result<void, std::string>(std::string name, std::function<void()> body)>;

Result<void, std::string> launch_worker(std::string name, std::function<void()> body);

}  // namespace tindrale::updater
