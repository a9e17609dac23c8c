#include "gui/backends/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <optional>
#include <string>

namespace tindrale::gui::backends {

namespace {

using Clock = std::chrono::steady_clock;

// X errors on the reader's own connection. The owner is another program: it may destroy the
// reader's window, and Xlib's default answer to the errors that follow ends the process. While a
// read runs, errors on its connection are its own and end it with no text; errors of other
// connections go on to the handler that was there.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) {
        failed_ = false;
        display_ = display;
        previous_ = XSetErrorHandler(&ErrorTrap::on_error);
    }
    ~ErrorTrap() {
        const XErrorHandler current = XSetErrorHandler(previous_.load());
        // A handler installed meanwhile stays.
        if (current != &ErrorTrap::on_error) XSetErrorHandler(current);
        display_ = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    static bool failed() { return failed_; }

private:
    static int on_error(Display* display, XErrorEvent* error) {
        if (display == display_.load()) {
            failed_ = true;
            return 0;
        }
        const XErrorHandler previous = previous_.load();
        return previous ? previous(display, error) : 0;
    }

    // Xlib calls the handler on whichever thread met the error.
    static inline std::atomic<Display*> display_{nullptr};
    static inline std::atomic<XErrorHandler> previous_{nullptr};
    static inline std::atomic<bool> failed_{false};
};

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    Window window = None;
    ~Connection() {
        if (!display) return;
        if (window != None) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

// Takes the first queued event that `wanted` accepts, waiting on the connection up to `deadline`.
// False at the deadline or after an error on the connection.
template <class Pred>
bool next_event(Display* display, XEvent& event, Clock::time_point deadline, Pred wanted) {
    for (;;) {
        while (!ErrorTrap::failed() && XPending(display) > 0) {
            XNextEvent(display, &event);
            if (wanted(event)) return true;
        }
        if (ErrorTrap::failed()) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) < 0) return false;
    }
}

struct Piece {
    bool ok = false;
    Atom type = None;
    int format = 0;
    std::size_t bytes = 0;    // the whole property's size
    std::string text;         // format 8: at most the bytes asked for
};

// Reads up to `max_bytes` of the property and deletes it, which asks the owner for the next piece.
Piece take_property(Display* display, Window window, Atom property, std::size_t max_bytes) {
    Piece piece;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const long words = static_cast<long>(std::min<std::size_t>(max_bytes / 4 + 1, LONG_MAX / 4));
    if (XGetWindowProperty(display, window, property, 0, words, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success ||
        ErrorTrap::failed()) {
        if (data) XFree(data);
        return piece;
    }
    piece.ok = true;
    piece.type = type;
    piece.format = format;
    if (format == 8) {
        piece.bytes = count + after;
        piece.text.assign(reinterpret_cast<const char*>(data), std::min<std::size_t>(count, max_bytes));
    } else if (format != 0) {
        piece.bytes = after + count * static_cast<std::size_t>(format / 8);
    }
    if (data) XFree(data);
    XDeleteProperty(display, window, property);
    XFlush(display);
    return piece;
}

// Text is bytes (format 8) of the type asked for; anything else in its place is no text.
bool is_text(const Piece& piece, Atom type) { return piece.ok && piece.type == type && piece.format == 8; }

// nullopt when `own_owner` holds the selection.
std::optional<ClipboardText> read_selection(Connection& c, std::size_t max_bytes, unsigned long own_owner) {
    Display* d = c.display;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Atom property = XInternAtom(d, "TINDRALE_CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(d, clipboard);
    if (owner == None) return ClipboardText{};
    if (own_owner != 0 && owner == own_owner) return std::nullopt;

    // The whole read, however the owner paces it.
    const auto deadline = Clock::now() + kClipboardReadLimit;
    c.window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, c.window, PropertyChangeMask);
    XConvertSelection(d, clipboard, utf8, property, c.window, CurrentTime);
    XFlush(d);

    XEvent event;
    const bool answered = next_event(d, event, deadline, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == c.window;
    });
    // No answer, or an owner that has no UTF-8 text to give.
    if (!answered || event.xselection.property == None) return ClipboardText{};

    Piece first = take_property(d, c.window, property, max_bytes);
    if (is_text(first, utf8)) {
        if (first.bytes > max_bytes) return ClipboardText{ClipboardText::Kind::TooLarge, {}};
        return ClipboardText{ClipboardText::Kind::Text, std::move(first.text)};
    }
    if (!first.ok || first.type != incr) return ClipboardText{};

    // Deleting the INCR property (done above) starts the transfer: each new value is a piece,
    // deleting it asks for the next, and an empty piece ends it.
    std::string text;
    bool too_large = false;
    for (;;) {
        const bool more = next_event(d, event, deadline, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == c.window && e.xproperty.atom == property &&
                   e.xproperty.state == PropertyNewValue;
        });
        if (!more) break;  // the owner gave up or took too long: what came is not the whole text
        const std::size_t room = too_large ? 0 : max_bytes - text.size();
        Piece piece = take_property(d, c.window, property, room);
        if (!is_text(piece, utf8)) return ClipboardText{};
        if (piece.bytes == 0) {
            if (too_large) return ClipboardText{ClipboardText::Kind::TooLarge, {}};
            return ClipboardText{ClipboardText::Kind::Text, std::move(text)};
        }
        if (piece.bytes > room) {
            // Read to the end without keeping it, so the owner is not left waiting.
            too_large = true;
            text.clear();
            text.shrink_to_fit();
        } else {
            text += piece.text;
        }
    }
    if (too_large) return ClipboardText{ClipboardText::Kind::TooLarge, {}};
    return ClipboardText{};
}

}  // namespace

unsigned long x11_clipboard_owner(void* display) {
    if (display) {
        auto* d = static_cast<Display*>(display);
        return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
    }
    Connection c;
    if (!c.display) return 0;
    return XGetSelectionOwner(c.display, XInternAtom(c.display, "CLIPBOARD", False));
}

std::optional<ClipboardText> read_x11_clipboard(std::size_t max_bytes, unsigned long own_owner) {
    Connection c;
    if (!c.display) return std::nullopt;
    ErrorTrap trap(c.display);
    std::optional<ClipboardText> read = read_selection(c, max_bytes, own_owner);
    if (c.window != None) {
        XDestroyWindow(c.display, c.window);
        c.window = None;
    }
    // The errors of the requests made so far arrive while the trap is set.
    XSync(c.display, False);
    if (ErrorTrap::failed()) read = ClipboardText{};
    return read;
}

}  // namespace tindrale::gui::backends
