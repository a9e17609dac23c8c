// The tray thread with its real window: messages posted to it, as the shell, the window and a
// second instance post them, come back as command bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "app/startup.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/startup.h"
#include "platform/system_paths.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"
#include "test_support/waiting_pipe.h"
#include "tray/app_icon.h"
#include "tray/tray.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tindrale::tray {
namespace {

using namespace std::chrono_literals;

struct TrayFixture {
    test_support::TempDir folder;
    test_support::EnvGuard runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    test_support::EnvGuard appdata{"APPDATA", folder.path().string()};
    std::optional<TrayHandle> tray;  // before the receiver: start() fills it
    common::Receiver<TrayCommand> commands;

    TrayFixture() : commands(start()) {}

    common::Receiver<TrayCommand> start() {
        auto [tx, rx] = common::make_channel<TrayCommand>(kCommandCapacity);
        TrayState state;
        state.controller_count = 1;
        state.has_controller = true;
        state.battery_percent = 57;
        tray = TrayHandle::start(state, tx);
        return std::move(rx);
    }

    std::optional<TrayCommand> next() { return commands.recv_for(20s); }
};

TEST(TrayThread, MessagesBecomeCommandBytes) {
    TrayFixture f;
    ASSERT_TRUE(f.tray);
    const std::intptr_t window = f.tray->window();
    ASSERT_NE(window, 0);

    platform::post_tray_message(window, platform::TrayMessage::Show);
    EXPECT_EQ(f.next(), TrayCommand::Show);
    // A second instance finds the window and asks it to show the main window.
    platform::wake_running_instance();
    EXPECT_EQ(f.next(), TrayCommand::Show);

#ifdef _WIN32
    const HWND hwnd = reinterpret_cast<HWND>(window);
    EXPECT_EQ(::FindWindowW(L"TindraleTrayWindow", nullptr), hwnd);
    // Icon mouse messages: a left release and a double click show; a move does nothing.
    for (const LPARAM mouse : {LPARAM{WM_MOUSEMOVE}, LPARAM{WM_LBUTTONUP}, LPARAM{WM_LBUTTONDBLCLK}}) {
        ::PostMessageW(hwnd, WM_APP + 1, 1, mouse);
    }
    EXPECT_EQ(f.next(), TrayCommand::Show);
    EXPECT_EQ(f.next(), TrayCommand::Show);
#endif

    // State pushes and notifications are taken without a command.
    TrayState state;
    state.controller_count = 2;
    f.tray->push(state);
    f.tray->notify("DualSense Connected", "Usb", 0);

    // Seventeen shows while nobody reads: sixteen are queued, the last is dropped. The close
    // comes after them, so the release returns only once all were handled.
    for (int i = 0; i < 17; ++i) platform::post_tray_message(window, platform::TrayMessage::Show);
    f.tray.reset();
    int queued = 0;
    while (auto command = f.commands.try_recv()) {
        EXPECT_EQ(*command, TrayCommand::Show);
        ++queued;
    }
    EXPECT_EQ(queued, 16);
#ifdef _WIN32
    EXPECT_EQ(::FindWindowW(L"TindraleTrayWindow", nullptr), nullptr);
#endif
}

#ifdef _WIN32
// Chooses a popup-menu line with the keyboard: the menu opens on a right-button release on the
// icon, and its keys go to the menu window while the tray thread tracks it.
void choose_from_menu(HWND tray, std::initializer_list<WPARAM> keys) {
    ::PostMessageW(tray, WM_APP + 1, 1, WM_RBUTTONUP);
    HWND menu = nullptr;
    for (int i = 0; i < 2000 && !(menu = ::FindWindowW(L"#32768", nullptr)); ++i) ::Sleep(5);
    ASSERT_NE(menu, nullptr);
    for (const WPARAM key : keys) {
        ::PostMessageW(menu, WM_KEYDOWN, key, 0);
        ::PostMessageW(menu, WM_KEYUP, key, 0);
    }
}

TEST(TrayThread, MenuChoicesBecomeCommandBytes) {
    TrayFixture f;
    ASSERT_TRUE(f.tray);
    const HWND tray = reinterpret_cast<HWND>(f.tray->window());
    choose_from_menu(tray, {VK_DOWN, VK_RETURN});  // the first line: show or hide the window
    EXPECT_EQ(f.next(), TrayCommand::ToggleWindow);
    choose_from_menu(tray, {VK_UP, VK_RETURN});  // from the top up to the last line: quit
    EXPECT_EQ(f.next(), TrayCommand::Quit);
    choose_from_menu(tray, {VK_ESCAPE});  // dismissed: nothing
    ::PostMessageW(tray, WM_APP + 3, 0, 0);
    EXPECT_EQ(f.next(), TrayCommand::Show);
}
#endif

#ifdef _WIN32
// The shell sends the icon's callback from its own thread (SendNotifyMessage) instead of posting
// it: with nothing else arriving, each click must still come back, a right click as the menu.
TEST(TrayThread, ClicksTheShellSendsBecomeCommandBytes) {
    TrayFixture f;
    ASSERT_TRUE(f.tray);
    const HWND tray = reinterpret_cast<HWND>(f.tray->window());
    const auto click = [tray](std::initializer_list<UINT> mouse) {
        for (const UINT message : mouse) ASSERT_TRUE(::SendNotifyMessageW(tray, WM_APP + 1, 1, message));
    };
    click({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
    EXPECT_EQ(f.next(), TrayCommand::Show);
    click({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.next(), TrayCommand::Show) << i;
    click({WM_RBUTTONDOWN, WM_RBUTTONUP});
    HWND menu = nullptr;
    for (int i = 0; i < 2000 && !(menu = ::FindWindowW(L"#32768", nullptr)); ++i) ::Sleep(5);
    ASSERT_NE(menu, nullptr);
    ::PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(f.next(), TrayCommand::Quit);
    EXPECT_FALSE(f.commands.try_recv());
}
#endif

TEST(TrayThread, ALinkClosedForGoodStartsNoTrayAgain) {
    test_support::TempDir folder;
    test_support::EnvGuard runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    auto [tx, rx] = common::make_channel<TrayCommand>(kCommandCapacity);
    TrayLink link(tx);
    EXPECT_FALSE(link.running());
    link.push(TrayState{});
    ASSERT_TRUE(link.running());
#ifndef _WIN32
    // Linux has no notification area: the tray runs, for the wake-up of a second start, but
    // shows no icon to bring a hidden window back with.
    EXPECT_FALSE(link.shows_icon());
#endif
    const std::intptr_t window = link.handle()->window();
    link.push(TrayState{});  // the same tray
    EXPECT_EQ(link.handle()->window(), window);
    link.close();
    EXPECT_FALSE(link.running());
    EXPECT_FALSE(link.shows_icon());
    link.push(TrayState{});
    link.notify("title", "text", 0);
    EXPECT_FALSE(link.running());
}

TEST(TrayThread, ASecondStartOfTheProgramWakesTheFirstAndEnds) {
    TrayFixture f;
    ASSERT_TRUE(f.tray);
    auto claim = platform::claim_single_instance();
    ASSERT_EQ(claim.outcome, platform::InstanceClaim::Outcome::First);
    EXPECT_EQ(platform::claim_single_instance().outcome, platform::InstanceClaim::Outcome::AlreadyRunning);

    const auto exe = platform::current_exe_path();
    ASSERT_TRUE(exe);
    const std::string name = platform::current_exe_path()->extension() == ".exe" ? "tindrale.exe" : "tindrale";
    const auto program = exe->parent_path().parent_path().parent_path() / "src" / name;
    const auto run = platform::run_process(program, {});
    ASSERT_TRUE(run) << run.error().to_string();
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(f.next(), TrayCommand::Show);
}

TEST(AppUserModelId, RegisteredAndSetForTheProcess) {
    test_support::TempDir folder;
    test_support::EnvGuard appdata{"APPDATA", folder.path().string()};
    app::register_app_user_model_id();
    const auto icon = folder.path() / "Tindrale" / "icon.ico";
    ASSERT_TRUE(std::filesystem::exists(icon));
    EXPECT_EQ(std::filesystem::file_size(icon), app_icon_file().size());
#ifdef _WIN32
    // Wine keeps no per-process id (its getter is a stub); Windows hands it back.
    if (const auto id = platform::process_app_user_model_id()) {
        EXPECT_EQ(*id, "Tindrale.App");
    }
    wchar_t value[512];
    DWORD size = sizeof value;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\AppUserModelId\\Tindrale.App", L"DisplayName",
                             RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"Tindrale");
    size = sizeof value;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\AppUserModelId\\Tindrale.App", L"IconUri",
                             RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::filesystem::path(value), icon);
#else
    EXPECT_EQ(platform::process_app_user_model_id(), std::nullopt);
#endif
    // A file of the carried icon's size is left alone; one byte shorter is rewritten.
    {
        std::ofstream(icon, std::ios::binary | std::ios::trunc) << std::string(app_icon_file().size(), 'x');
    }
    app::register_app_user_model_id();
    EXPECT_EQ(std::filesystem::file_size(icon), app_icon_file().size());
    std::ifstream kept(icon, std::ios::binary);
    EXPECT_EQ(kept.get(), 'x');
    kept.close();
    {
        std::ofstream(icon, std::ios::binary | std::ios::trunc) << std::string(app_icon_file().size() - 1, 'x');
    }
    app::register_app_user_model_id();
    std::ifstream rewritten(icon, std::ios::binary);
    EXPECT_EQ(rewritten.get(), 0);  // an ICO file starts with a zero reserved word
}

#ifndef _WIN32
// A FIFO where the icon goes would hold start-up for as long as nobody read it.
TEST(AppUserModelId, AFifoInPlaceOfTheIconIsLeftAloneAtOnce) {
    using namespace std::chrono_literals;
    test_support::TempDir folder;
    std::filesystem::create_directory(folder.path() / "Tindrale");
    test_support::WaitingPipe fifo(folder.path() / "Tindrale", "icon.ico");
    ASSERT_TRUE(fifo.made());
    std::optional<std::filesystem::path> written;
    ASSERT_TRUE(test_support::returns_within(
        10s, [&] { written = write_icon_file(folder.path() / "Tindrale"); }, [&] { fifo.release(); }));
    EXPECT_EQ(written, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.path()));
}
#endif

}  // namespace
}  // namespace tindrale::tray
