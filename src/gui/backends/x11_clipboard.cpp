#include "gui/backends/x11_clipboard.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tindrale::gui::backends {

namespace {

using Clock = std::chrono::steady_clock;

// Any X client can make events for the reader's window (a property change on it, an event sent to
// it) as fast as the server takes its requests. An honest transfer brings about one unwanted event
// per piece (the notice of the reader's own delete), and each piece costs a round trip through
// both programs: an owner handing out its smallest pieces as fast as they are asked for gets up to
// about ten thousand through within kClipboardReadLimit, and owners that send pieces of kilobytes
// need a few hundred for the largest text taken. Past this bound the read is flooded and ends, in
// well under the limit. Each event is freed as it is looked at; the bound also keeps the
// allocations a flood costs a read small.
constexpr std::size_t kMostEventsDiscarded = std::size_t{1} << 14;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// A connection of its own, on which no round trip reads more than it needs: Xlib's round trips,
// and XCB's waiting calls, read every event queued ahead of a reply into memory before returning,
// and a client flooding the reader's window queues them without end. Here the events are taken from the
// socket a buffer at a time and dropped one by one, within the read's deadline and bound.
class Reader {
public:
    Reader() : c_(xcb_connect(nullptr, &screen_)) {}
    // Closing, without a last round trip, drops whatever is still in flight; the server destroys
    // the reader's window with the connection.
    ~Reader() { xcb_disconnect(c_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool connected() const { return !xcb_connection_has_error(c_); }
    xcb_connection_t* c() const { return c_; }
    // The read cannot go on: an X error, a broken connection, the deadline or a flood.
    bool failed() const { return failed_; }
    // An X error or a broken connection, of all those.
    bool errored() const { return errored_; }

    xcb_window_t root() const {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen_ && it.rem > 0; ++i) xcb_screen_next(&it);
        return it.rem > 0 ? it.data->root : XCB_NONE;
    }

    bool flush() {
        if (!failed_ && xcb_flush(c_) <= 0) fail(true);
        return !failed_;
    }

    // The reply to request `sequence`; null after an error, at the deadline or in a flood.
    template <class Reply>
    Owned<Reply> reply(unsigned int sequence) {
        if (!flush()) return nullptr;
        for (;;) {
            if (stopped()) return nullptr;
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            // Reads at most one buffer when the reply is not there yet.
            if (xcb_poll_for_reply(c_, sequence, &reply, &error)) {
                std::free(error);
                if (!reply) fail(true);  // an error reply, or the connection broke
                return Owned<Reply>(static_cast<Reply*>(reply));
            }
            bool any = false;
            while (Owned<xcb_generic_event_t> event{xcb_poll_for_queued_event(c_)}) {
                any = true;
                if (!discard(*event)) return nullptr;
            }
            if (!any && !await()) return nullptr;
        }
    }

    // The first event `wanted` accepts; null after an error, at the deadline or in a flood.
    template <class Wanted>
    Owned<xcb_generic_event_t> event(Wanted wanted) {
        if (!flush()) return nullptr;
        for (;;) {
            // Events the read wants can come as fast as unwanted ones: the deadline holds for both.
            if (stopped()) return nullptr;
            // Reads at most one buffer when none is queued.
            Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)};
            if (!event) {
                if (xcb_connection_has_error(c_)) fail(true);
                if (failed_ || !await()) return nullptr;
                continue;
            }
            if (event->response_type != 0 && wanted(*event)) return event;
            if (!discard(*event)) return nullptr;
        }
    }

private:
    // An error ends the read, as does the deadline or the bound.
    bool discard(const xcb_generic_event_t& event) {
        if (event.response_type == 0) {
            fail(true);
        } else if (++discarded_ > kMostEventsDiscarded) {
            fail(false);
        }
        return !stopped();
    }

    // Whether the read must stop: it failed, or its deadline passed.
    bool stopped() {
        if (Clock::now() >= deadline_) fail(false);
        return failed_;
    }

    void fail(bool error) {
        failed_ = true;
        errored_ = errored_ || error;
    }

    // Waits for the connection to have something to read, up to the deadline.
    bool await() {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) break;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) {
                fail(true);
                return false;
            }
        }
        fail(false);
        return false;
    }

    int screen_ = 0;
    xcb_connection_t* c_;
    // The whole exchange on this connection, however the owner paces it and whatever else arrives;
    // taken once it is open.
    Clock::time_point deadline_ = Clock::now() + kClipboardReadLimit;
    std::size_t discarded_ = 0;
    bool failed_ = false;
    bool errored_ = false;
};

// The atoms named, or nullopt when the server did not give them all.
template <std::size_t N>
std::optional<std::array<xcb_atom_t, N>> intern(Reader& r, const std::array<std::string_view, N>& names) {
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i) {
        cookies[i] = xcb_intern_atom(r.c(), 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    }
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        auto reply = r.reply<xcb_intern_atom_reply_t>(cookies[i].sequence);
        if (!reply) return std::nullopt;
        atoms[i] = reply->atom;
    }
    return atoms;
}

// The CLIPBOARD selection's owner; nullopt when the server did not say.
std::optional<xcb_window_t> selection_owner(Reader& r, xcb_atom_t clipboard) {
    auto reply = r.reply<xcb_get_selection_owner_reply_t>(xcb_get_selection_owner(r.c(), clipboard).sequence);
    if (!reply) return std::nullopt;
    return reply->owner;
}

struct Piece {
    bool ok = false;
    xcb_atom_t type = XCB_NONE;
    int format = 0;
    std::size_t bytes = 0;    // the whole property's size
    std::string text;         // format 8: at most the bytes asked for
};

// Reads up to `max_bytes` of the property and deletes it, which asks the owner for the next piece.
Piece take_property(Reader& r, xcb_window_t window, xcb_atom_t property, std::size_t max_bytes) {
    Piece piece;
    const auto words = static_cast<std::uint32_t>(std::min<std::size_t>(max_bytes / 4 + 1, UINT32_MAX));
    auto reply = r.reply<xcb_get_property_reply_t>(
        xcb_get_property(r.c(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words).sequence);
    if (!reply) return piece;
    const std::size_t count = reply->value_len;  // in items of the format
    // The bytes are read from the reply as it came: never past its end.
    if (reply->format == 8 && count > std::size_t{reply->length} * 4) return piece;
    piece.ok = true;
    piece.type = reply->type;
    piece.format = reply->format;
    if (reply->format == 8) {
        piece.bytes = count + reply->bytes_after;
        piece.text.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          std::min<std::size_t>(count, max_bytes));
    } else if (reply->format != 0) {
        piece.bytes = reply->bytes_after + count * static_cast<std::size_t>(reply->format / 8);
    }
    xcb_delete_property(r.c(), window, property);
    r.flush();
    return piece;
}

// Text is bytes (format 8) of the type asked for; anything else in its place is no text.
bool is_text(const Piece& piece, xcb_atom_t type) { return piece.ok && piece.type == type && piece.format == 8; }

// The event's code, without the flag of one that a client sent.
std::uint8_t kind_of(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

// nullopt when `own_owner` holds the selection. A read that cannot go on (an X error, the
// deadline, a flood) is no text, or TooLarge when that was known already. What arrives after the
// text is whole is never read, and could not change it: the text is what the property replies
// gave.
std::optional<ClipboardText> read_selection(Reader& r, std::size_t max_bytes, unsigned long own_owner) {
    const auto atoms = intern<4>(r, {"CLIPBOARD", "UTF8_STRING", "INCR", "TINDRALE_CLIPBOARD"});
    if (!atoms) return ClipboardText{};
    const auto [clipboard, utf8, incr, property] = *atoms;
    const std::optional<xcb_window_t> owner = selection_owner(r, clipboard);
    if (!owner || *owner == XCB_NONE) return ClipboardText{};
    if (own_owner != 0 && *owner == own_owner) return std::nullopt;

    const xcb_window_t window = xcb_generate_id(r.c());
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(r.c(), XCB_COPY_FROM_PARENT, window, r.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_convert_selection(r.c(), window, clipboard, utf8, property, XCB_CURRENT_TIME);

    const auto answer = r.event([&](const xcb_generic_event_t& e) {
        return kind_of(e) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == window;
    });
    // No answer, or an owner that has no UTF-8 text to give.
    if (!answer || reinterpret_cast<const xcb_selection_notify_event_t&>(*answer).property == XCB_NONE) {
        return ClipboardText{};
    }

    Piece first = take_property(r, window, property, max_bytes);
    if (r.failed()) return ClipboardText{};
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
        const auto more = r.event([&](const xcb_generic_event_t& e) {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return kind_of(e) == XCB_PROPERTY_NOTIFY && p.window == window && p.atom == property &&
                   p.state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!more) break;  // the owner gave up or took too long, or the read was flooded
        const std::size_t room = too_large ? 0 : max_bytes - text.size();
        Piece piece = take_property(r, window, property, room);
        if (r.failed() || !is_text(piece, utf8)) return ClipboardText{};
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
    // Known too large even when its end never came, unless the connection itself failed.
    if (too_large && !r.errored()) return ClipboardText{ClipboardText::Kind::TooLarge, {}};
    return ClipboardText{};
}

}  // namespace

unsigned long x11_clipboard_owner(void* display) {
    if (display) {
        auto* d = static_cast<Display*>(display);
        return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
    }
    Reader r;
    if (!r.connected()) return 0;
    const auto atoms = intern<1>(r, {"CLIPBOARD"});
    if (!atoms) return 0;
    return selection_owner(r, (*atoms)[0]).value_or(XCB_NONE);
}

std::optional<ClipboardText> read_x11_clipboard(std::size_t max_bytes, unsigned long own_owner) {
    Reader r;
    if (!r.connected()) return std::nullopt;
    return read_selection(r, max_bytes, own_owner);
}

}  // namespace tindrale::gui::backends
