/*
 * Checks that the platform layer reports a big icon size at least as large as the small one. On
 * Windows, it loads the program icon at both sizes and sets them on a real window, which then
 * holds two distinct icons. Setting them fails once that window is destroyed. On other systems,
 * setting window icons always reports false.
 */
#include <gtest/gtest.h>

#include "platform/tray_window.h"
#include "tray/app_icon.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tindrale {
namespace {

TEST(WindowIcons, TheProgramIconAtTheSystemSizes) {
    const auto [big_w, big_h] = platform::big_icon_size();
    const auto [small_w, small_h] = platform::small_icon_size();
    EXPECT_GE(big_w, small_w);
    EXPECT_GE(big_h, small_h);
#ifdef _WIN32
    auto big = tray::load_app_icon(big_w, big_h);
    auto small = tray::load_app_icon(small_w, small_h);
    ASSERT_TRUE(big && small);
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"icon test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                          nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(window);
    // A new STATIC window starts with no big icon, so a nonzero result later can only come from
    // set_window_icons.
    EXPECT_EQ(::SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_TRUE(platform::set_window_icons(window, *big, *small));
    const LRESULT big_set = ::SendMessageW(window, WM_GETICON, ICON_BIG, 0);
    const LRESULT small_set = ::SendMessageW(window, WM_GETICON, ICON_SMALL, 0);
    EXPECT_NE(big_set, 0);
    EXPECT_NE(small_set, 0);
    EXPECT_NE(big_set, small_set);  // two icons, one per size
    ::DestroyWindow(window);
    EXPECT_FALSE(platform::set_window_icons(window, *big, *small));  // no longer a window
#else
    // Linux windows take no system icons; the call says so.
    auto icon = platform::icon_from_resource({}, small_w, small_h);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(platform::set_window_icons(nullptr, *icon, *icon));
#endif
}

}  // namespace
}  // namespace tindrale
