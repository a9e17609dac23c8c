#include "platform/input_injection.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <mutex>

#include "platform/posix/input_xtest.h"

namespace tindrale::platform {
namespace posix {

std::uint32_t x11_keysym_for_vk(std::uint16_t vk) {
    if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
    // Letters map to the lower-case keysym: the keycode is the same and Shift is its own event.
    if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    switch (vk) {
        case 0x08: return XK_BackSpace;
        case 0x09: return XK_Tab;
        case 0x0C: return XK_Clear;
        case 0x0D: return XK_Return;
        case 0x10: return XK_Shift_L;
        case 0x11: return XK_Control_L;
        case 0x12: return XK_Alt_L;
        case 0x13: return XK_Pause;
        case 0x14: return XK_Caps_Lock;
        case 0x1B: return XK_Escape;
        case 0x20: return XK_space;
        case 0x21: return XK_Prior;
        case 0x22: return XK_Next;
        case 0x23: return XK_End;
        case 0x24: return XK_Home;
        case 0x25: return XK_Left;
        case 0x26: return XK_Up;
        case 0x27: return XK_Right;
        case 0x28: return XK_Down;
        case 0x2C: return XK_Print;
        case 0x2D: return XK_Insert;
        case 0x2E: return XK_Delete;
        case 0x2F: return XK_Help;
        case 0x5B: return XK_Super_L;
        case 0x5C: return XK_Super_R;
        case 0x5D: return XK_Menu;
        case 0x6A: return XK_KP_Multiply;
        case 0x6B: return XK_KP_Add;
        case 0x6C: return XK_KP_Separator;
        case 0x6D: return XK_KP_Subtract;
        case 0x6E: return XK_KP_Decimal;
        case 0x6F: return XK_KP_Divide;
        case 0x90: return XK_Num_Lock;
        case 0x91: return XK_Scroll_Lock;
        case 0xA0: return XK_Shift_L;
        case 0xA1: return XK_Shift_R;
        case 0xA2: return XK_Control_L;
        case 0xA3: return XK_Control_R;
        case 0xA4: return XK_Alt_L;
        case 0xA5: return XK_Alt_R;
        case 0xA6: return XF86XK_Back;
        case 0xA7: return XF86XK_Forward;
        case 0xA8: return XF86XK_Refresh;
        case 0xA9: return XF86XK_Stop;
        case 0xAA: return XF86XK_Search;
        case 0xAB: return XF86XK_Favorites;
        case 0xAC: return XF86XK_HomePage;
        case 0xAD: return XF86XK_AudioMute;
        case 0xAE: return XF86XK_AudioLowerVolume;
        case 0xAF: return XF86XK_AudioRaiseVolume;
        case 0xB0: return XF86XK_AudioNext;
        case 0xB1: return XF86XK_AudioPrev;
        case 0xB2: return XF86XK_AudioStop;
        case 0xB3: return XF86XK_AudioPlay;
        case 0xBA: return XK_semicolon;
        case 0xBB: return XK_equal;
        case 0xBC: return XK_comma;
        case 0xBD: return XK_minus;
        case 0xBE: return XK_period;
        case 0xBF: return XK_slash;
        case 0xC0: return XK_grave;
        case 0xDB: return XK_bracketleft;
        case 0xDC: return XK_backslash;
        case 0xDD: return XK_bracketright;
        case 0xDE: return XK_apostrophe;
        default: return 0;
    }
}

namespace {

// A wheel amount far beyond any real gesture would otherwise become millions of clicks.
constexpr std::int64_t kMaxNotchesPerEvent = 64;

void plan_mouse(const MouseEvent& ev, std::int32_t& wheel_remainder, std::vector<XTestAction>& out) {
    using Kind = XTestAction::Kind;
    if ((ev.flags & mouse_flags::kMove) != 0 && (ev.dx != 0 || ev.dy != 0))
        out.push_back({.kind = Kind::Motion, .dx = ev.dx, .dy = ev.dy});
    const struct {
        std::uint32_t flag;
        unsigned button;
        bool press;
    } buttons[] = {{mouse_flags::kLeftDown, kX11ButtonLeft, true},
                   {mouse_flags::kLeftUp, kX11ButtonLeft, false},
                   {mouse_flags::kRightDown, kX11ButtonRight, true},
                   {mouse_flags::kRightUp, kX11ButtonRight, false}};
    for (const auto& b : buttons)
        if ((ev.flags & b.flag) != 0) out.push_back({.kind = Kind::Button, .button = b.button, .press = b.press});
    if ((ev.flags & mouse_flags::kWheel) != 0) {
        const std::int64_t total = static_cast<std::int64_t>(wheel_remainder) + ev.wheel;
        std::int64_t notches = total / kWheelDelta;
        wheel_remainder = static_cast<std::int32_t>(total % kWheelDelta);
        if (notches > kMaxNotchesPerEvent) notches = kMaxNotchesPerEvent;
        if (notches < -kMaxNotchesPerEvent) notches = -kMaxNotchesPerEvent;
        const unsigned button = notches > 0 ? kX11WheelUp : kX11WheelDown;
        for (std::int64_t i = 0; i < (notches > 0 ? notches : -notches); ++i) {
            out.push_back({.kind = Kind::Button, .button = button, .press = true});
            out.push_back({.kind = Kind::Button, .button = button, .press = false});
        }
    }
}

}  // namespace

XTestPlan plan_xtest_actions(std::span<const InputEvent> batch, std::int32_t& wheel_remainder) {
    XTestPlan plan;
    for (const InputEvent& event : batch) {
        if (const auto* key = std::get_if<KeyEvent>(&event)) {
            const std::uint32_t keysym = x11_keysym_for_vk(key->vk);
            if (keysym == 0) continue;
            plan.actions.push_back({.kind = XTestAction::Kind::Key, .keysym = keysym, .press = !key->key_up});
        } else {
            plan_mouse(std::get<MouseEvent>(event), wheel_remainder, plan.actions);
        }
        ++plan.accepted;
    }
    return plan;
}

}  // namespace posix

namespace {

class XTestInjector final : public InputInjector {
public:
    ~XTestInjector() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    std::uint32_t send(std::span<const InputEvent> batch) override {
        if (batch.empty()) return 0;
        // One lock per batch: batches from different threads never interleave, and Xlib is
        // used from one thread at a time.
        std::lock_guard lock(mutex_);
        if (!ensure_display()) return 0;
        const posix::XTestPlan plan = posix::plan_xtest_actions(batch, wheel_remainder_);
        std::uint32_t accepted = plan.accepted;
        for (const posix::XTestAction& a : plan.actions) {
            switch (a.kind) {
                case posix::XTestAction::Kind::Key: {
                    // A keysym missing from the display's keymap cannot be typed.
                    const KeyCode code = XKeysymToKeycode(display_, a.keysym);
                    if (code != 0)
                        XTestFakeKeyEvent(display_, code, a.press ? True : False, CurrentTime);
                    else
                        --accepted;
                    break;
                }
                case posix::XTestAction::Kind::Button:
                    XTestFakeButtonEvent(display_, a.button, a.press ? True : False, CurrentTime);
                    break;
                case posix::XTestAction::Kind::Motion:
                    XTestFakeRelativeMotionEvent(display_, a.dx, a.dy, CurrentTime);
                    break;
            }
        }
        XFlush(display_);
        return accepted;
    }

private:
    // Opens the display on first use; a missing display or extension is retried at most every
    // few seconds so a session without X11 does not pay for a connection attempt per event.
    bool ensure_display() {
        if (display_ != nullptr) return true;
        const auto now = std::chrono::steady_clock::now();
        if (last_attempt_ && now - *last_attempt_ < std::chrono::seconds(5)) return false;
        last_attempt_ = now;
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr) return false;
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
            XCloseDisplay(d);
            return false;
        }
        display_ = d;
        return true;
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> last_attempt_;
    std::int32_t wheel_remainder_ = 0;
};

}  // namespace

InputInjector& system_input_injector() {
    static XTestInjector injector;
    return injector;
}

}  // namespace tindrale::platform
