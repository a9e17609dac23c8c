/*
 * Watches an SDL window through the X DAMAGE extension on a second X connection. watch finds the
 * window's X id, opens the connection and creates a damage object that reports raw rectangles.
 * take then syncs, drains that connection's queue for damage events and subtracts the damage, so
 * the next call starts from nothing. covered_pixels turns the collected rectangles into a count of
 * distinct pixels on a width by height grid.
 */
#include "x_damage_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cmath>

namespace tindrale::gui::test {

// Holds the connection, the damage handle and the event base that XDamageNotify is offset by; it
// lives here so that Xlib types stay out of the header.
struct DamageProbe::State {
    Display* display = nullptr;
    Damage damage = 0;
    int event_base = 0;
};

std::unique_ptr<DamageProbe> DamageProbe::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // A failed info query and any window that is not on X11 both give null.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    // A connection of our own, so the events are ours and not SDL's.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) {
        XCloseDisplay(display);
        return nullptr;
    }
    std::unique_ptr<DamageProbe> probe(new DamageProbe());
    probe->state_ = std::make_unique<State>();
    probe->state_->display = display;
    probe->state_->event_base = event_base;
    probe->state_->damage = XDamageCreate(display, info.info.x11.window, XDamageReportRawRectangles);
    // The sync makes the damage object exist on the server before watch returns, so drawing done
    // after watch is reported.
    XSync(display, False);
    return probe;
}

DamageProbe::~DamageProbe() {
    if (!state_) return;
    XDamageDestroy(state_->display, state_->damage);
    XCloseDisplay(state_->display);
}

std::vector<Rect> DamageProbe::take() {
    std::vector<Rect> rects;
    // Syncing first brings the events for every request already made into the queue before it is
    // drained.
    XSync(state_->display, False);
    while (XPending(state_->display) > 0) {
        XEvent event;
        XNextEvent(state_->display, &event);
        // Other events on this connection are dropped.
        if (event.type != state_->event_base + XDamageNotify) continue;
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        rects.push_back({static_cast<float>(notify.area.x), static_cast<float>(notify.area.y),
                         static_cast<float>(notify.area.width), static_cast<float>(notify.area.height)});
    }
    XDamageSubtract(state_->display, state_->damage, None, None);
    XSync(state_->display, False);
    return rects;
}

long covered_pixels(const std::vector<Rect>& rects, int width, int height) {
    std::vector<bool> covered(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (const Rect& r : rects) {
        const int x0 = std::max(0, static_cast<int>(r.x)), y0 = std::max(0, static_cast<int>(r.y));
        // Each rectangle is truncated to ints and clamped to the grid; Rect{-5, 2, 10, 3} on an 8
        // by 8 grid covers x 0 to 4 and y 2 to 4, which is 15 pixels.
        const int x1 = std::min(width, static_cast<int>(r.right())), y1 = std::min(height, static_cast<int>(r.bottom()));
        for (int y = y0; y < y1; ++y) {
            // Rows are laid out one after another, and overlapping rectangles set the same flag,
            // so each pixel is counted once.
            for (int x = x0; x < x1; ++x) covered[static_cast<std::size_t>(y) * width + x] = true;
        }
    }
    return static_cast<long>(std::count(covered.begin(), covered.end(), true));
}

}  // namespace tindrale::gui::test
