/*
 * Watches the X11 root window's _NET_ACTIVE_WINDOW property and reports the executable path of
 * each newly active window's process, found through _NET_WM_PID and /proc/<pid>/exe. run blocks in
 * poll on both the X connection and an eventfd. quit, called from another thread, sets a flag and
 * writes to that eventfd, which ends run. make_foreground_hook creates the eventfd and returns
 * null if it cannot.
 */
#include "platform/foreground_hook.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/posix/unique_fd.h"

namespace tindrale::platform {
namespace {

// One 32-bit-format property value (X hands it back as a long).
std::optional<unsigned long> read_cardinal(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &format, &count, &after,
                           &data) != Success) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    // Any other type, format or count gives nullopt. The property buffer is freed in every case
    // once XGetWindowProperty has succeeded.
    if (data && actual_type == type && format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// A window that is gone by the time it is asked about must not end the program.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class X11ForegroundHook final : public ForegroundHook {
public:
    explicit X11ForegroundHook(int wake) : wake_(wake) {}

    void run(const std::function<void()>& ready,
             const std::function<void(const std::string&)>& on_change) override {
        // If quit came before run, no display is opened. The loop then only waits on the eventfd,
        // which quit has already written.
        Display* display = quit_.load() ? nullptr : XOpenDisplay(nullptr);
        Atom active = None;
        Atom pid_atom = None;
        if (display) {
            // Xlib's error handler is set for the whole process, not only for this display.
            XSetErrorHandler(&ignore_x_errors);
            active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            pid_atom = XInternAtom(display, "_NET_WM_PID", False);
            // PropertyChangeMask on the root window delivers a PropertyNotify whenever any root
            // property changes, the active window among them.
            XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
            XFlush(display);
        }
        // ready runs even without a display, so a caller waiting for it is not held up.
        ready();
        std::optional<unsigned long> last_window;
        for (;;) {
            // With no display the second entry's fd is -1, which poll ignores, so only the eventfd
            // is watched.
            std::array<pollfd, 2> fds{pollfd{wake_.get(), POLLIN, 0},
                                      pollfd{display ? ConnectionNumber(display) : -1, POLLIN, 0}};
            // poll is skipped while Xlib already holds queued events: data already read off the
            // socket would not make it readable again, and waiting would stall those events.
            if (!display || XPending(display) == 0) {
                if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
                // A wake ends the loop even when X events are still unread.
                if (fds[0].revents) break;
                if (fds[1].revents & (POLLERR | POLLHUP)) break;
            }
            // Without a display, the only way to get here is an interrupted poll, so the loop
            // simply waits again.
            if (!display) continue;
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != PropertyNotify || event.xproperty.atom != active) continue;
                const auto window = read_cardinal(display, DefaultRootWindow(display), active, XA_WINDOW);
                // A window id of 0 means no active window. Repeated notices for the window already
                // reported are dropped.
                if (!window || *window == 0 || window == last_window) continue;
                last_window = window;
                // last_window is updated before the pid lookup, so a window with no _NET_WM_PID is
                // not looked up again until focus moves away and back.
                const auto pid = read_cardinal(display, static_cast<Window>(*window), pid_atom, XA_CARDINAL);
                if (!pid || *pid == 0) continue;
                std::error_code ec;
                // If the process has exited or its link cannot be read, ec is set and nothing is
                // reported.
                const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
                if (!ec && !exe.empty()) on_change(exe.string());
            }
        }
        if (display) XCloseDisplay(display);
    }

    void quit() override {
        quit_.store(true);
        const std::uint64_t one = 1;
        // Each write adds 1 to the eventfd counter, which makes poll in run see it readable. Only
        // EINTR is retried.
        while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

private:
    posix::UniqueFd wake_;
    // Lets run skip opening the display when quit came first.
    std::atomic<bool> quit_{false};
};

}  // namespace

std::unique_ptr<ForegroundHook> make_foreground_hook() {
    // EFD_NONBLOCK keeps quit's write from blocking.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return nullptr;
    return std::make_unique<X11ForegroundHook>(wake);
}

}  // namespace tindrale::platform
