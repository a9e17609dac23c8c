#include "platform/key_state.h"

#include <X11/Xlib.h>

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
    }
    ~X11KeyState() override {
        if (display_) XCloseDisplay(display_);
    }
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    KeyboardSnapshot read() override {
        KeyboardSnapshot snapshot;
        if (!display_) return snapshot;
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
    Display* display_;
    std::array<unsigned, 256> codes_{};
};

}  // namespace

std::unique_ptr<KeyStateSource> open_key_state_source() { return std::make_unique<X11KeyState>(); }

}  // namespace tindrale::platform
