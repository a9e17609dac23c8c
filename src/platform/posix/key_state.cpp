#include "platform/key_state.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <array>

#include "platform/posix/input_xtest.h"

namespace tindrale::platform {

namespace {

class X11KeyState final : public KeyStateSource {
public:
    X11KeyState() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        for (std::size_t vk = 1; vk < codes_.size(); ++vk) {
            const std::uint32_t keysym = posix::x11_keysym_for_vk(static_cast<std::uint16_t>(vk));
            codes_[vk] = keysym ? XKeysymToKeycode(display_, keysym) : 0;
        }
        pid_atom_ = XInternAtom(display_, "_NET_WM_PID", True);
    }
    ~X11KeyState() override {
        if (display_) XCloseDisplay(display_);
    }
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    KeyboardSnapshot read() override {
        KeyboardSnapshot snapshot;
        if (!display_) return snapshot;
        snapshot.focused = focus_is_ours();
        if (!snapshot.focused) return snapshot;
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        for (std::size_t vk = 1; vk < codes_.size(); ++vk) {
            const unsigned code = codes_[vk];
            if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) snapshot.held.set(vk);
        }
        // The generic modifier codes are held whenever either side is, as on Windows.
        if (snapshot.held[0xA0] || snapshot.held[0xA1]) snapshot.held.set(0x10);
        if (snapshot.held[0xA2] || snapshot.held[0xA3]) snapshot.held.set(0x11);
        if (snapshot.held[0xA4] || snapshot.held[0xA5]) snapshot.held.set(0x12);
        return snapshot;
    }

private:
    // The focused window, or one of its ancestors, names this process as its owner.
    bool focus_is_ours() {
        if (pid_atom_ == None) return false;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        const auto own = static_cast<unsigned long>(getpid());
        for (int depth = 0; depth < 16 && focus != None && focus != PointerRoot; ++depth) {
            if (window_pid(focus) == own) return true;
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == root) return false;
            focus = parent;
        }
        return false;
    }

    unsigned long window_pid(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long pid = 0;
        if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32 && items == 1) {
            pid = *reinterpret_cast<unsigned long*>(data);
        }
        if (data) XFree(data);
        return pid;
    }

    Display* display_;
    std::array<unsigned, 256> codes_{};
    Atom pid_atom_ = None;
};

}  // namespace

std::unique_ptr<KeyStateSource> open_key_state_source() { return std::make_unique<X11KeyState>(); }

}  // namespace tindrale::platform
