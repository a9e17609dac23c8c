// Drives the X pointer through XTest for the window tests:
//   xtest_pointer move X Y | press | release | sleep MS ...
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

// Runs the commands in order on one connection. Press and release act on button 1. Each command is
// flushed and then followed by a 30 ms pause, so the server and the window under test can catch
// up.
int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view command = argv[i];
        if (command == "move" && i + 2 < argc) {
            // Screen -1 means the current screen, and X and Y are absolute coordinates on it.
            XTestFakeMotionEvent(display, -1, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), 0);
            i += 2;
        } else if (command == "press") {
            XTestFakeButtonEvent(display, 1, True, 0);
        } else if (command == "release") {
            XTestFakeButtonEvent(display, 1, False, 0);
        } else if (command == "sleep" && i + 1 < argc) {
            // Flushing first gets the earlier commands to the server before the wait.
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
        } else {
            // An unknown command, or one missing its arguments, ends the run with status 2.
            std::fprintf(stderr, "bad command %s\n", argv[i]);
            XCloseDisplay(display);
            return 2;
        }
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    XCloseDisplay(display);
    return 0;
}
