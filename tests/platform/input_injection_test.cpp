#include "platform/input_injection.h"

#include <gtest/gtest.h>

#include <vector>

#ifdef _WIN32
#include <cstddef>

#include "platform/win32/input_records.h"
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/posix/input_xtest.h"
#endif

namespace tindrale::platform {
namespace {

namespace mf = mouse_flags;

#ifdef _WIN32

// The portable flags are handed to SendInput unchanged, so they must be the system's own values.
TEST(MouseFlags, MatchWindowsValues) {
    EXPECT_EQ(mf::kMove, static_cast<std::uint32_t>(MOUSEEVENTF_MOVE));
    EXPECT_EQ(mf::kLeftDown, static_cast<std::uint32_t>(MOUSEEVENTF_LEFTDOWN));
    EXPECT_EQ(mf::kLeftUp, static_cast<std::uint32_t>(MOUSEEVENTF_LEFTUP));
    EXPECT_EQ(mf::kRightDown, static_cast<std::uint32_t>(MOUSEEVENTF_RIGHTDOWN));
    EXPECT_EQ(mf::kRightUp, static_cast<std::uint32_t>(MOUSEEVENTF_RIGHTUP));
    EXPECT_EQ(mf::kWheel, static_cast<std::uint32_t>(MOUSEEVENTF_WHEEL));
    EXPECT_EQ(kWheelDelta, WHEEL_DELTA);
}

UINT fake_scan(UINT vk) { return vk + 0x100; }  // distinct from every vk, truncated to WORD below

TEST(Win32InputRecords, LayoutIsThe64BitInputStructure) {
    EXPECT_EQ(sizeof(INPUT), 40u);
    EXPECT_EQ(offsetof(INPUT, ki), 8u);
    EXPECT_EQ(offsetof(INPUT, mi), 8u);
    EXPECT_EQ(offsetof(KEYBDINPUT, wVk), 0u);
    EXPECT_EQ(offsetof(KEYBDINPUT, wScan), 2u);
    EXPECT_EQ(offsetof(KEYBDINPUT, dwFlags), 4u);
    EXPECT_EQ(offsetof(KEYBDINPUT, time), 8u);
    EXPECT_EQ(offsetof(KEYBDINPUT, dwExtraInfo), 16u);
    EXPECT_EQ(offsetof(MOUSEINPUT, dx), 0u);
    EXPECT_EQ(offsetof(MOUSEINPUT, dy), 4u);
    EXPECT_EQ(offsetof(MOUSEINPUT, mouseData), 8u);
    EXPECT_EQ(offsetof(MOUSEINPUT, dwFlags), 12u);
    EXPECT_EQ(offsetof(MOUSEINPUT, time), 16u);
    EXPECT_EQ(offsetof(MOUSEINPUT, dwExtraInfo), 24u);
    EXPECT_EQ(INPUT_MOUSE, 0);
    EXPECT_EQ(INPUT_KEYBOARD, 1);
    EXPECT_EQ(KEYEVENTF_EXTENDEDKEY, 0x0001);
    EXPECT_EQ(KEYEVENTF_KEYUP, 0x0002);
    EXPECT_EQ(MOUSEEVENTF_WHEEL, 0x0800);
}

TEST(Win32InputRecords, KeyboardRecordsCarryScanCodeAndFlags) {
    struct Case {
        KeyEvent ev;
        DWORD flags;
    };
    const Case cases[] = {
        {{0x41, false, false}, 0},
        {{0x41, true, false}, KEYEVENTF_KEYUP},
        {{0x25, false, true}, KEYEVENTF_EXTENDEDKEY},
        {{0xA3, true, true}, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP},
    };
    for (const Case& c : cases) {
        const InputEvent ev = c.ev;
        const auto recs = win32::to_input_records(std::span(&ev, 1), fake_scan);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].type, static_cast<DWORD>(INPUT_KEYBOARD));
        EXPECT_EQ(recs[0].ki.wVk, c.ev.vk);
        EXPECT_EQ(recs[0].ki.wScan, static_cast<WORD>(c.ev.vk + 0x100));
        EXPECT_EQ(recs[0].ki.dwFlags, c.flags) << c.ev.vk;
        EXPECT_EQ(recs[0].ki.time, 0u);
        EXPECT_EQ(recs[0].ki.dwExtraInfo, 0u);
    }
}

TEST(Win32InputRecords, ScanCodesComeFromTheKeyboardLayout) {
    // Set-1 scan codes of the US layout.
    EXPECT_EQ(win32::scan_code_of(0x41), 0x1Eu);  // A
    EXPECT_EQ(win32::scan_code_of(0x11), 0x1Du);  // Ctrl
    EXPECT_EQ(win32::scan_code_of(0x10), 0x2Au);  // Shift
    EXPECT_EQ(win32::scan_code_of(0x12), 0x38u);  // Alt
    EXPECT_EQ(win32::scan_code_of(0x0D), 0x1Cu);  // Enter
}

TEST(Win32InputRecords, MouseRecords) {
    const std::vector<InputEvent> batch{
        MouseEvent{3, -2, 0, mf::kMove},
        MouseEvent{0, 0, -140, mf::kWheel},
        MouseEvent{0, 0, 120, mf::kWheel},
        MouseEvent{0, 0, 77, mf::kLeftDown},  // wheel amount without the wheel flag is not sent
        MouseEvent{0, 0, 0, mf::kRightUp},
    };
    const auto recs = win32::to_input_records(batch, fake_scan);
    ASSERT_EQ(recs.size(), 5u);
    for (const INPUT& r : recs) {
        EXPECT_EQ(r.type, static_cast<DWORD>(INPUT_MOUSE));
        EXPECT_EQ(r.mi.time, 0u);
        EXPECT_EQ(r.mi.dwExtraInfo, 0u);
    }
    EXPECT_EQ(recs[0].mi.dx, 3);
    EXPECT_EQ(recs[0].mi.dy, -2);
    EXPECT_EQ(recs[0].mi.mouseData, 0u);
    EXPECT_EQ(recs[0].mi.dwFlags, static_cast<DWORD>(MOUSEEVENTF_MOVE));
    EXPECT_EQ(recs[1].mi.mouseData, 0xFFFFFF74u);  // -140
    EXPECT_EQ(recs[1].mi.dwFlags, static_cast<DWORD>(MOUSEEVENTF_WHEEL));
    EXPECT_EQ(recs[2].mi.mouseData, 120u);
    EXPECT_EQ(recs[3].mi.mouseData, 0u);
    EXPECT_EQ(recs[3].mi.dwFlags, static_cast<DWORD>(MOUSEEVENTF_LEFTDOWN));
    EXPECT_EQ(recs[4].mi.dwFlags, static_cast<DWORD>(MOUSEEVENTF_RIGHTUP));
}

TEST(Win32InputRecords, MixedBatchKeepsOrder) {
    const std::vector<InputEvent> batch{KeyEvent{0x11, false, false}, MouseEvent{1, 1, 0, mf::kMove},
                                        KeyEvent{0x11, true, false}};
    const auto recs = win32::to_input_records(batch, fake_scan);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].type, static_cast<DWORD>(INPUT_KEYBOARD));
    EXPECT_EQ(recs[1].type, static_cast<DWORD>(INPUT_MOUSE));
    EXPECT_EQ(recs[2].type, static_cast<DWORD>(INPUT_KEYBOARD));
    EXPECT_EQ(recs[2].ki.dwFlags, static_cast<DWORD>(KEYEVENTF_KEYUP));
}

TEST(Win32InputInjector, EmptyBatchSendsNothing) {
    EXPECT_EQ(system_input_injector().send({}), 0u);
}

#else  // X11

using posix::XTestAction;
using Kind = XTestAction::Kind;

TEST(XTestKeysyms, MapVirtualKeysToX11Keysyms) {
    // Values from X11's keysymdef.h and XF86keysym.h.
    struct Case {
        std::uint16_t vk;
        std::uint32_t keysym;
    };
    const Case cases[] = {
        {0x08, 0xFF08},     {0x09, 0xFF09},     {0x0D, 0xFF0D},     {0x10, 0xFFE1},     {0x11, 0xFFE3},
        {0x12, 0xFFE9},     {0x13, 0xFF13},     {0x14, 0xFFE5},     {0x1B, 0xFF1B},     {0x20, 0x0020},
        {0x21, 0xFF55},     {0x22, 0xFF56},     {0x23, 0xFF57},     {0x24, 0xFF50},     {0x25, 0xFF51},
        {0x26, 0xFF52},     {0x27, 0xFF53},     {0x28, 0xFF54},     {0x2C, 0xFF61},     {0x2D, 0xFF63},
        {0x2E, 0xFFFF},     {0x30, 0x0030},     {0x39, 0x0039},     {0x41, 0x0061},     {0x5A, 0x007A},
        {0x5B, 0xFFEB},     {0x5C, 0xFFEC},     {0x5D, 0xFF67},     {0x60, 0xFFB0},     {0x69, 0xFFB9},
        {0x6A, 0xFFAA},     {0x6B, 0xFFAB},     {0x6D, 0xFFAD},     {0x6E, 0xFFAE},     {0x6F, 0xFFAF},
        {0x70, 0xFFBE},     {0x7B, 0xFFC9},     {0x87, 0xFFD5},     {0x90, 0xFF7F},     {0x91, 0xFF14},
        {0xA0, 0xFFE1},     {0xA1, 0xFFE2},     {0xA2, 0xFFE3},     {0xA3, 0xFFE4},     {0xA4, 0xFFE9},
        {0xA5, 0xFFEA},     {0xAD, 0x1008FF12}, {0xAE, 0x1008FF11}, {0xAF, 0x1008FF13}, {0xB0, 0x1008FF17},
        {0xB1, 0x1008FF16}, {0xB2, 0x1008FF15}, {0xB3, 0x1008FF14}, {0xBA, 0x003B},     {0xBB, 0x003D},
        {0xBC, 0x002C},     {0xBD, 0x002D},     {0xBE, 0x002E},     {0xBF, 0x002F},     {0xC0, 0x0060},
        {0xDB, 0x005B},     {0xDC, 0x005C},     {0xDD, 0x005D},     {0xDE, 0x0027},
    };
    for (const Case& c : cases) EXPECT_EQ(posix::x11_keysym_for_vk(c.vk), c.keysym) << std::hex << c.vk;
    for (std::uint16_t unknown : {0x00, 0x01, 0x07, 0x3A, 0x40, 0x88, 0xFF, 0x1234})
        EXPECT_EQ(posix::x11_keysym_for_vk(unknown), 0u) << std::hex << unknown;
}

TEST(XTestPlan, KeyBatchKeepsOrderAndSkipsUnknownKeys) {
    const std::vector<InputEvent> batch{KeyEvent{0x11, false, false}, KeyEvent{0x10, false, false},
                                        KeyEvent{0x41, false, false}, KeyEvent{0x07, false, false},
                                        KeyEvent{0x41, true, false},  KeyEvent{0x10, true, false},
                                        KeyEvent{0x11, true, false}};
    std::int32_t remainder = 0;
    const auto plan = posix::plan_xtest_actions(batch, remainder);
    EXPECT_EQ(plan.accepted, 6u);
    const std::vector<XTestAction> expected{
        {.kind = Kind::Key, .keysym = 0xFFE3, .press = true}, {.kind = Kind::Key, .keysym = 0xFFE1, .press = true},
        {.kind = Kind::Key, .keysym = 0x61, .press = true},   {.kind = Kind::Key, .keysym = 0x61, .press = false},
        {.kind = Kind::Key, .keysym = 0xFFE1, .press = false}, {.kind = Kind::Key, .keysym = 0xFFE3, .press = false},
    };
    EXPECT_EQ(plan.actions, expected);
}

TEST(XTestPlan, MouseEventBecomesMotionThenButtonsInFlagOrder) {
    const std::vector<InputEvent> batch{
        MouseEvent{5, -3, 0, mf::kMove | mf::kLeftUp | mf::kRightDown},
        MouseEvent{0, 0, 0, mf::kMove},  // no movement: nothing
        MouseEvent{0, 0, 0, mf::kLeftDown | mf::kLeftUp},
    };
    std::int32_t remainder = 0;
    const auto plan = posix::plan_xtest_actions(batch, remainder);
    EXPECT_EQ(plan.accepted, 3u);
    const std::vector<XTestAction> expected{
        {.kind = Kind::Motion, .dx = 5, .dy = -3},
        {.kind = Kind::Button, .button = 1, .press = false},
        {.kind = Kind::Button, .button = 3, .press = true},
        {.kind = Kind::Button, .button = 1, .press = true},
        {.kind = Kind::Button, .button = 1, .press = false},
    };
    EXPECT_EQ(plan.actions, expected);
}

TEST(XTestPlan, WheelSendsWholeNotchesAndCarriesTheRest) {
    struct Step {
        std::int32_t wheel;
        int clicks;  // + up (button 4), - down (button 5)
        std::int32_t remainder;
    };
    // The touchpad scroll produces amounts such as -140 and -4.
    const Step steps[] = {{-140, -1, -20}, {-4, 0, -24}, {-100, -1, -4}, {124, 1, 0}, {60, 0, 60}, {-60, 0, 0},
                          {360, 3, 0}};
    std::int32_t remainder = 0;
    for (const Step& s : steps) {
        const InputEvent ev = MouseEvent{0, 0, s.wheel, mf::kWheel};
        const auto plan = posix::plan_xtest_actions(std::span(&ev, 1), remainder);
        const unsigned button = s.clicks > 0 ? 4u : 5u;
        std::vector<XTestAction> expected;
        for (int i = 0; i < (s.clicks > 0 ? s.clicks : -s.clicks); ++i) {
            expected.push_back({.kind = Kind::Button, .button = button, .press = true});
            expected.push_back({.kind = Kind::Button, .button = button, .press = false});
        }
        EXPECT_EQ(plan.actions, expected) << s.wheel;
        EXPECT_EQ(remainder, s.remainder) << s.wheel;
    }
}

TEST(XTestPlan, HugeWheelAmountIsBounded) {
    std::int32_t remainder = 0;
    const InputEvent ev = MouseEvent{0, 0, INT32_MIN, mf::kWheel};
    const auto plan = posix::plan_xtest_actions(std::span(&ev, 1), remainder);
    EXPECT_EQ(plan.actions.size(), 128u);  // 64 notches, press and release each
    EXPECT_GT(remainder, -120);
}

TEST(XTestInjector, EmptyBatchSendsNothing) { EXPECT_EQ(system_input_injector().send({}), 0u); }

// Runs only on a private X server (CTest starts it with xvfb-run): it moves the pointer and types.
TEST(XTestInjectorOnXvfb, DeliversKeysButtonsAndMotion) {
    const char* flag = std::getenv("TINDRALE_TEST_XVFB");
    if (flag == nullptr || std::string_view(flag) != "1") GTEST_SKIP() << "needs a private X server";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window root = DefaultRootWindow(d);
    const Window w = XCreateSimpleWindow(d, root, 0, 0, 400, 400, 0, 0, 0);
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    XMapWindow(d, w);
    XEvent ev;
    do XNextEvent(d, &ev);
    while (ev.type != MapNotify);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XWarpPointer(d, None, root, 0, 0, 0, 0, 100, 100);
    XSync(d, False);

    const std::vector<InputEvent> tap{KeyEvent{0x11, false, false}, KeyEvent{0x10, false, false},
                                      KeyEvent{0x41, false, false}, KeyEvent{0x41, true, false},
                                      KeyEvent{0x10, true, false},  KeyEvent{0x11, true, false}};
    EXPECT_EQ(system_input_injector().send(tap), 6u);
    const std::vector<InputEvent> mouse{MouseEvent{50, 30, 0, mf::kMove},
                                        MouseEvent{0, 0, 0, mf::kLeftDown | mf::kLeftUp},
                                        MouseEvent{0, 0, -140, mf::kWheel}};
    EXPECT_EQ(system_input_injector().send(mouse), 3u);

    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.size() < 10 && std::chrono::steady_clock::now() < deadline) {
        XSync(d, False);
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        XNextEvent(d, &ev);
        if (ev.type == KeyPress || ev.type == KeyRelease) {
            KeySym ks = 0;
            char text[8] = {};
            XLookupString(&ev.xkey, text, sizeof text - 1, &ks, nullptr);
            seen.push_back(std::string(ev.type == KeyPress ? "down " : "up ") + XKeysymToString(ks) +
                           ((ev.xkey.state & ControlMask) ? " ctrl" : "") + ((ev.xkey.state & ShiftMask) ? " shift" : ""));
        } else if (ev.type == ButtonPress || ev.type == ButtonRelease) {
            seen.push_back(std::string(ev.type == ButtonPress ? "bdown " : "bup ") + std::to_string(ev.xbutton.button) +
                           " at " + std::to_string(ev.xbutton.x_root) + "," + std::to_string(ev.xbutton.y_root));
        }
    }
    // X reports the modifier state from before each event.
    EXPECT_EQ(seen, (std::vector<std::string>{"down Control_L", "down Shift_L ctrl", "down A ctrl shift",
                                              "up A ctrl shift", "up Shift_L ctrl shift", "up Control_L ctrl",
                                              "bdown 1 at 150,130", "bup 1 at 150,130", "bdown 5 at 150,130",
                                              "bup 5 at 150,130"}));
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

#endif

}  // namespace
}  // namespace tindrale::platform
