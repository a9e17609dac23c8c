/*
 * Starts a detached thread that first names itself and then runs the body. A std::system_error
 * from thread creation becomes a ThreadStartError carrying its message.
 */
#include "updater/worker.h"

#include <system_error>
#include <thread>

#include "platform/thread_name.h"

namespace tindrale::updater {

Result<void, ThreadStartError> launch_worker(std::string name, std::function<void()> body) {
    try {
        std::thread([name = std::move(name), body = std::move(body)] {
            platform::set_current_thread_name(name);
            body();
        }).detach();
    } catch (const std::system_error& e) {
        return err(ThreadStartError{e.what()});
    }
    return {};
}

}  // namespace tindrale::updater
