/*
 * Opens an Xlib connection to the default display, creates a small window that listens for key and
 * structure events, maps it, waits for MapNotify and then takes input focus. State holds the
 * display and window so that Xlib types stay inside this file. keys() later drains the queue into
 * strings such as "down M", polling with XSync and XPending and sleeping 10 ms when nothing is
 * queued. The destructor destroys the window before it closes the display that owns it.
 */
#include "ui_pages/x_key_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

namespace tindrale::ui::test {

struct XKeyClient::State {
    Display* display = nullptr;
    Window window = 0;
};

std::unique_ptr<XKeyClient> XKeyClient::open() {
    Display* d = XOpenDisplay(nullptr);
    // With no reachable display the caller gets null and no window is created.
    if (d == nullptr) return nullptr;
    auto state = std::make_unique<State>();
    state->display = d;
    const Window root = DefaultRootWindow(d);
    state->window = XCreateSimpleWindow(d, root, 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(d, state->window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, state->window);
    XEvent ev;
    // Focus is only set after MapNotify arrives, because Xlib rejects focus on a window that is
    // not yet viewable.
    do XNextEvent(d, &ev);
    while (ev.type != MapNotify);
    XSetInputFocus(d, state->window, RevertToParent, CurrentTime);
    // Flushes the focus request so it takes effect before the test starts sending keys.
    XSync(d, False);
    return std::unique_ptr<XKeyClient>(new XKeyClient(std::move(state)));
}

XKeyClient::XKeyClient(std::unique_ptr<State> state) : state_(std::move(state)) {}

XKeyClient::~XKeyClient() {
    XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

std::vector<std::string> XKeyClient::keys(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::string> seen;
    Display* d = state_->display;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The loop can end on the deadline with fewer than `count` entries, so callers compare sizes.
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
        XSync(d, False);
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        // The MapNotify and ConfigureNotify events allowed by StructureNotifyMask are skipped
        // here.
        if (ev.type != KeyPress && ev.type != KeyRelease) continue;
        KeySym ks = 0;
        char text[8] = {};
        XLookupString(&ev.xkey, text, sizeof text - 1, &ks, nullptr);
        // The keysym without modifiers applied, so Shift+M reads as "M" and not "m"/"M" by case.
        const KeySym base = XLookupKeysym(&ev.xkey, 0);
        // Falls back to the looked-up keysym when index 0 has none; a null name becomes "?".
        const char* name = XKeysymToString(base != NoSymbol ? base : ks);
        seen.push_back(std::string(ev.type == KeyPress ? "down " : "up ") + (name ? name : "?"));
    }
    return seen;
}

}  // namespace tindrale::ui::test
