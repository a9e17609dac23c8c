/*
 * Swaps the process-wide Xlib error handler for a scoped one. The constructor installs the chosen
 * handler and remembers the one it replaced, and the destructor restores that one. A shared atomic
 * counter, reset by each constructor, collects the errors reported through errors().
 */
#include "x_error_handler.h"

#include <X11/Xlib.h>

#include <atomic>

namespace tindrale::gui::test {

namespace {

std::atomic<int> counted{0};

int count_error(Display*, XErrorEvent*) {
    ++counted;
    return 0;
}

}  // namespace

XErrorHandlerSwap::XErrorHandlerSwap(Kind kind) {
    counted = 0;
    // Xlib's own handler is what XSetErrorHandler puts in place of none.
    const XErrorHandler previous = XSetErrorHandler(kind == Kind::Counting ? &count_error : nullptr);
    // Setting the handler again returns what the first call installed, so mine_ holds the real
    // pointer even when nullptr was passed.
    const XErrorHandler mine = XSetErrorHandler(kind == Kind::Counting ? &count_error : nullptr);
    previous_ = reinterpret_cast<AnyHandler>(previous);
    mine_ = reinterpret_cast<AnyHandler>(mine);
}

XErrorHandlerSwap::~XErrorHandlerSwap() { XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_)); }

bool XErrorHandlerSwap::installed() const {
    // This also leaves mine_ installed when another handler was found.
    const XErrorHandler current = XSetErrorHandler(reinterpret_cast<XErrorHandler>(mine_));
    return reinterpret_cast<AnyHandler>(current) == mine_;
}

int XErrorHandlerSwap::errors() { return counted; }

}  // namespace tindrale::gui::test
