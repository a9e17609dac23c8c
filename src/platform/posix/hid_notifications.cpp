/*
 * Watches a folder with inotify on a thread of its own and calls the callback for each hidraw file
 * that is created, moved in, has its attributes changed, is deleted or is moved out. The callback
 * receives the watcher, the caller's context, an arrival or removal code, and event data built
 * from the file's full path. Destruction writes to an eventfd to wake the thread and then joins
 * it, so no callback is running once the destructor returns. register_hid_notifications watches
 * /dev.
 */
#include "platform/hid_notifications.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/posix/hidraw_notifications.h"
#include "platform/posix/unique_fd.h"
#include "platform/thread_name.h"

namespace tindrale::platform {
namespace posix {
namespace {

// Action codes for the callback: removal for delete and move-out, arrival for every other watched
// event.
constexpr std::uint32_t kArrival = 0;
constexpr std::uint32_t kRemoval = 1;
// IN_MOVED_TO and IN_MOVED_FROM make renames into or out of the folder count as arrivals and
// removals.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;

HidNotificationError errno_error(const char* call) {
    // errno is read here, so this must be called right after the failing call.
    return HidNotificationError{call, static_cast<std::uint32_t>(errno), false};
}

class HidrawWatcher final : public HidNotifications {
public:
    HidrawWatcher(std::filesystem::path folder, int inotify, int wake, HidNotificationCallback callback,
                  void* context)
        : folder_(std::move(folder)),
          inotify_(inotify),
          wake_(wake),
          callback_(callback),
          context_(context) {}

    void start() {
        // Started only once the watcher is fully built, because the thread uses its members.
        // std::thread throws std::system_error if it cannot start.
        thread_ = std::thread([this] {
            set_current_thread_name("kv-hotplug");
            run();
        });
    }

    ~HidrawWatcher() override {
        // Wakes poll in run. If the thread never started, the write does no harm and join is
        // skipped.
        const std::uint64_t one = 1;
        while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        // A hidraw node appears before udev has set its permissions: a change of attributes
        // counts as a new arrival, which the engine ignores for a controller it already has open.
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            std::array<pollfd, 2> fds{pollfd{inotify_.get(), POLLIN, 0}, pollfd{wake_.get(), POLLIN, 0}};
            // Any poll failure other than EINTR ends the thread, and no further callbacks come.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // A shutdown request wins over pending inotify events, which are then dropped.
            if (fds[1].revents) return;
            const ssize_t n = ::read(inotify_.get(), buffer.data(), buffer.size());
            if (n <= 0) {
                // The inotify descriptor is non-blocking, so a wake-up with nothing to read gives
                // EAGAIN and the loop waits again.
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            // Each record is a header plus len bytes of null-padded name. With a 16-byte header
            // and len 16, the next record starts at offset 32. The loop stops when a whole header
            // no longer fits.
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                inotify_event event;
                // The header is copied out rather than read through a cast pointer into the char
                // buffer.
                std::memcpy(&event, buffer.data() + offset, sizeof event);
                const char* name = buffer.data() + offset + sizeof(inotify_event);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
                // len 0 means the event is on the watched folder itself. Subfolders are skipped.
                if (event.len == 0 || (event.mask & IN_ISDIR)) continue;
                // strnlen cuts off the null padding after the name.
                const std::string_view file(name, ::strnlen(name, event.len));
                if (!file.starts_with("hidraw")) continue;
                // IN_DELETE on "hidraw3" gives kRemoval for <folder>/hidraw3. IN_ATTRIB or
                // IN_CREATE gives kArrival.
                const std::uint32_t action = (event.mask & (IN_DELETE | IN_MOVED_FROM)) ? kRemoval : kArrival;
                const std::string data = hid_notification_event_data((folder_ / file).string());
                // The callback runs on the watcher thread, not on the thread that registered it.
                callback_(this, context_, action, data.data(), static_cast<std::uint32_t>(data.size()));
            }
        }
    }

    std::filesystem::path folder_;
    UniqueFd inotify_;
    UniqueFd wake_;
    HidNotificationCallback callback_;
    // Handed back unchanged on every callback.
    void* context_;
    std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<HidNotifications>, HidNotificationError> watch_hidraw_folder(
    const std::filesystem::path& folder, HidNotificationCallback callback, void* context) {
    // IN_NONBLOCK keeps the read after poll from blocking.
    UniqueFd inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (inotify.get() < 0) return err(errno_error("inotify_init1"));
    if (::inotify_add_watch(inotify.get(), folder.c_str(), kWatchMask) < 0) {
        return err(errno_error("inotify_add_watch"));
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) return err(errno_error("eventfd"));
    // From here on the watcher owns both descriptors.
    auto watcher = std::make_unique<HidrawWatcher>(folder, inotify.release(), wake.release(), callback, context);
    try {
        watcher->start();
    } catch (const std::system_error& e) {
        // If start throws, returning destroys the watcher: its destructor writes to the eventfd
        // and finds no joinable thread.
        return err(HidNotificationError{"pthread_create", static_cast<std::uint32_t>(e.code().value()), false});
    }
    return std::unique_ptr<HidNotifications>(std::move(watcher));
}

}  // namespace posix

Result<std::unique_ptr<HidNotifications>, HidNotificationError> register_hid_notifications(
    HidNotificationCallback callback, void* context) {
    return posix::watch_hidraw_folder("/dev", callback, context);
}

}  // namespace tindrale::platform
