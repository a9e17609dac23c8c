// An X CLIPBOARD owner for the clipboard tests, answering every request for UTF8_STRING in one
// way, honest or not:
//   x_clipboard_owner text TEXT        TEXT whole, as UTF8_STRING bytes
//   x_clipboard_owner format32 TEXT    TEXT as UTF8_STRING, but in 32-bit items
//   x_clipboard_owner incr TEXT        TEXT in pieces (INCR)
//   x_clipboard_owner incr-type TEXT   the same, but the first piece typed STRING
//   x_clipboard_owner drip MS          in pieces without end, one every MS milliseconds (0: as
//                                      fast as they are asked for)
//   x_clipboard_owner destroy          destroys the requestor's window instead of answering
//   x_clipboard_owner flood MS         in pieces without end, one every MS milliseconds unasked,
//                                      while another connection changes a property of the
//                                      requestor's window as fast as the server takes it, until
//                                      that window is gone or kFloodFor has passed
// It prints "ready" once it owns the clipboard, then "request" for each request, "piece" for
// each piece it sends and "flooding" when a flood has reached its window, and runs until it is
// killed or loses the clipboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPieceBytes = 16;
// Longer than a reader that falls behind could last, so the flood outlasts its read.
constexpr auto kFloodFor = std::chrono::seconds(8);

// The flood's connection, and whether its target window went away.
std::atomic<Display*> flood_display{nullptr};
std::atomic<bool> flood_target_gone{false};

// A requestor that goes away mid-transfer must not end the owner.
int ignore_errors(Display* display, XErrorEvent*) {
    if (display == flood_display.load()) flood_target_gone = true;
    return 0;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Changes a property of `target` on a connection of its own, in batches with a round trip between
// them so that an error (the window gone) is seen.
void flood(Window target) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    flood_display = d;
    const Atom property = XInternAtom(d, "FLOOD", False);
    const unsigned char byte = 'x';
    const auto until = Clock::now() + kFloodFor;
    bool reached = false;
    while (!flood_target_gone && Clock::now() < until) {
        for (int i = 0; i < 4096; ++i) XChangeProperty(d, target, property, XA_STRING, 8, PropModeReplace, &byte, 1);
        XSync(d, False);
        if (!reached && !flood_target_gone) {
            reached = true;
            say("flooding");
        }
    }
    flood_display = nullptr;
    XCloseDisplay(d);
}

struct Transfer {
    Window requestor = None;
    Atom property = None;
    std::size_t sent = 0;      // bytes of the text sent so far
    bool asked = false;        // the requestor deleted the last piece
    Clock::time_point due;     // when the next piece may go
};

class Owner {
public:
    Owner(Display* d, std::string mode, std::string text, int interval_ms)
        : d_(d), mode_(std::move(mode)), text_(std::move(text)), interval_(interval_ms) {
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        incr_ = XInternAtom(d_, "INCR", False);
    }

    ~Owner() {
        if (flooder_.joinable()) flooder_.join();
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    bool take() {
        XSetSelectionOwner(d_, clipboard_, window_, CurrentTime);
        XSync(d_, False);
        return XGetSelectionOwner(d_, clipboard_) == window_;
    }

    void run() {
        for (;;) {
            while (XPending(d_) > 0) {
                XEvent event;
                XNextEvent(d_, &event);
                if (event.type == SelectionClear) return;
                if (event.type == SelectionRequest) request(event.xselectionrequest);
                if (event.type == PropertyNotify && event.xproperty.window == transfer_.requestor &&
                    event.xproperty.atom == transfer_.property && event.xproperty.state == PropertyDelete) {
                    transfer_.asked = true;
                }
            }
            if (transfer_.asked && Clock::now() >= transfer_.due) {
                next_piece();
                // The flood's pieces go unasked: the owner then needs no events from the
                // requestor's window, which the flood fills.
                if (mode_ == "flood" && transfer_.requestor != None) transfer_.asked = true;
                continue;  // sending may have read events that the wait below would not see
            }
            int wait = -1;
            if (transfer_.asked) {
                wait = static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(transfer_.due - Clock::now()).count());
                if (wait < 0) wait = 0;
            }
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&fd, 1, wait);
        }
    }

private:
    void request(const XSelectionRequestEvent& r) {
        say("request");
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.requestor = r.requestor;
        answer.selection = r.selection;
        answer.target = r.target;
        answer.property = r.property;
        answer.time = r.time;
        if (mode_ == "destroy") {
            XDestroyWindow(d_, r.requestor);
            XSync(d_, False);
            return;
        }
        if (r.target != utf8_ || r.property == None) {
            answer.property = None;
        } else if (mode_ == "text") {
            XChangeProperty(d_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        } else if (mode_ == "format32") {
            std::vector<long> items(text_.begin(), text_.end());
            XChangeProperty(d_, r.requestor, r.property, utf8_, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
        } else {
            // In pieces: a new request drops the transfer before it.
            const bool endless = mode_ == "drip" || mode_ == "flood";
            transfer_ = Transfer{r.requestor, r.property, 0, false, Clock::now()};
            if (mode_ == "flood") {
                transfer_.asked = true;
                transfer_.due = Clock::now() + std::chrono::milliseconds(interval_);
                if (!flooder_.joinable()) flooder_ = std::thread(flood, r.requestor);
            } else {
                XSelectInput(d_, r.requestor, PropertyChangeMask);
            }
            long size = endless ? 1L << 20 : static_cast<long>(text_.size());
            XChangeProperty(d_, r.requestor, r.property, incr_, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
        XFlush(d_);
    }

    void next_piece() {
        transfer_.asked = false;
        transfer_.due = Clock::now() + std::chrono::milliseconds(interval_);
        std::string piece;
        Atom type = utf8_;
        if (mode_ == "drip" || mode_ == "flood") {
            piece.assign(kPieceBytes, 'a');
        } else {
            piece = text_.substr(transfer_.sent, kPieceBytes);
            if (transfer_.sent == 0 && mode_ == "incr-type") type = XA_STRING;
        }
        transfer_.sent += piece.size();
        XChangeProperty(d_, transfer_.requestor, transfer_.property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        XFlush(d_);
        say("piece");
        if (piece.empty()) transfer_ = Transfer{};
    }

    Display* d_;
    std::string mode_;
    std::string text_;
    int interval_;
    Window window_ = None;
    Atom clipboard_ = None, utf8_ = None, incr_ = None;
    Transfer transfer_;
    std::thread flooder_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: x_clipboard_owner text|format32|incr|incr-type TEXT | drip|flood MS | destroy\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    const std::string argument = argc > 2 ? argv[2] : "";
    // The flood runs on a thread of its own, with a connection of its own.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(&ignore_errors);
    const bool paced = mode == "drip" || mode == "flood";
    Owner owner(display, std::string(mode), argument, paced ? std::atoi(argument.c_str()) : 0);
    if (!owner.take()) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    say("ready");
    owner.run();
    XCloseDisplay(display);
    return 0;
}
