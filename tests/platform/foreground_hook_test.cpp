// The Linux foreground hook: a window that becomes the root window's _NET_ACTIVE_WINDOW, with
// this process's id in _NET_WM_PID, is reported with this process's executable. The window
// manager's part (setting the two properties) is played by the test on a private X server.

#include "platform/foreground_hook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "common/channel.h"
#include "test_support/env_guard.h"

// After gtest: X11 defines macros (None, Bool) that gtest's names would meet.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tindrale::platform {
namespace {

using namespace std::chrono_literals;

struct RunningHook {
    std::unique_ptr<ForegroundHook> hook = make_foreground_hook();
    std::promise<void> ready;
    std::thread thread;  // before the receiver: start() fills it
    common::Receiver<std::string> paths;

    RunningHook() : paths(start()) {}
    common::Receiver<std::string> start() {
        auto [tx, rx] = common::make_channel<std::string>(16);
        auto ready_future = ready.get_future();
        thread = std::thread([this, tx = std::move(tx)]() mutable {
            hook->run([&] { ready.set_value(); }, [&](const std::string& path) { (void)tx.try_send(path); });
        });
        ready_future.wait();
        return std::move(rx);
    }
    ~RunningHook() {
        hook->quit();
        thread.join();
    }
};

void set_cardinal(Display* d, Window w, const char* property, Atom type, unsigned long value) {
    XChangeProperty(d, w, XInternAtom(d, property, False), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

TEST(ForegroundHookOnXvfb, ReportsTheActiveWindowsExecutable) {
    const char* flag = std::getenv("TINDRALE_TEST_XVFB");
    if (flag == nullptr || std::string_view(flag) != "1") GTEST_SKIP() << "needs a private X server";
    RunningHook running;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    const Window mine = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    set_cardinal(d, mine, "_NET_WM_PID", XA_CARDINAL, static_cast<unsigned long>(::getpid()));
    const Window other = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);  // no process id
    set_cardinal(d, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, other);
    set_cardinal(d, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, mine);
    XFlush(d);
    EXPECT_EQ(running.paths.recv_for(20s), std::filesystem::read_symlink("/proc/self/exe").string());
    XCloseDisplay(d);
}

TEST(ForegroundHook, WithoutADisplayItWaitsForQuit) {
    test_support::EnvGuard no_display{"DISPLAY", std::nullopt};
    RunningHook running;  // run() has reported ready; the destructor's quit must end it
    EXPECT_FALSE(running.paths.try_recv());
}

TEST(ForegroundHook, QuitBeforeRunEndsItAtOnce) {
    auto hook = make_foreground_hook();
    ASSERT_TRUE(hook);
    hook->quit();
    bool ready = false;
    hook->run([&] { ready = true; }, [](const std::string&) {});
    EXPECT_TRUE(ready);
}

}  // namespace
}  // namespace tindrale::platform
