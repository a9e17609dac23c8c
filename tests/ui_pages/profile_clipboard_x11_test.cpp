// "Import clipboard" in the main window on a real X server (the SDL backend), against clipboard
// owners that answer slowly, badly or with harm. What counts is read from the model: the
// profiles, the active profile, the toast and the settings file. These tests run when DISPLAY is
// set; CTest runs them on a private Xvfb server and they skip elsewhere.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/store.h"
#include "fakes/fake_shell_services.h"
#include "gui/backends/sdl_cairo_backend.h"
#include "gui_render/clipboard_owner.h"
#include "gui_render/x_error_handler.h"
#include "test_support/temp_dir.h"
#include "ui/pages/profile_actions.h"

namespace tindrale::ui {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kNoText = "Clipboard has no text to import";
const std::string kProfileText = "name = \"Race\"\n[settings]\nemulation = \"DualSense\"\n";

std::unique_ptr<gui::test::ClipboardOwner> own_clipboard(std::vector<std::string> args) {
    return gui::test::ClipboardOwner::start(TINDRALE_X_CLIPBOARD_OWNER, std::move(args));
}

class ProfileClipboardOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        auto created = gui::backends::SdlCairoBackend::create();
        ASSERT_TRUE(created.ok()) << created.error().to_string();
        backend_ = std::move(*created);
        app_ = std::make_unique<gui::App>(*backend_);
        test::HarnessStart start;
        start.size = {1120, 700};
        main_ = test::MainWindowWithSettingsFile::open(*app_, dir_.path() / "Tindrale" / "profiles.toml", std::move(start));
        ASSERT_TRUE(main_);
        main_->update([](TindraleView& v, Cx& cx) {
            v.open_page(Page::Profiles);
            cx.notify();
        });
        ASSERT_TRUE(run_until([&] { return main_->window().element_bounds("prof-import-btn").has_value(); }));
        // Let the window be mapped and drawn before the pointer goes to it.
        run_for(std::chrono::milliseconds(300));
    }

    void TearDown() override {
        main_.reset();
        app_.reset();
        backend_.reset();
    }

    // Runs the loop until `done` holds, checking every 10 ms; false after `limit`.
    bool run_until(const std::function<bool()>& done, Clock::duration limit = std::chrono::seconds(15)) {
        struct Until final : gui::LoopHandler {
            gui::App* app;
            gui::Backend* backend;
            const std::function<bool()>* done;
            Clock::time_point give_up;
            bool met = false;
            std::optional<Clock::time_point> run_due_work() override {
                auto next = app->run_due_work();
                const auto now = Clock::now();
                met = (*done)();
                if (met || now > give_up) backend->quit();
                const auto soon = now + std::chrono::milliseconds(10);
                return next && *next < soon ? *next : soon;
            }
        } loop;
        loop.app = app_.get();
        loop.backend = backend_.get();
        loop.done = &done;
        loop.give_up = Clock::now() + limit;
        backend_->run(loop);
        return loop.met;
    }
    void run_for(Clock::duration time) {
        const auto end = Clock::now() + time;
        run_until([end] { return Clock::now() >= end; });
    }

    void import_now() {
        main_->update([](TindraleView& v, Cx& cx) { on_import_profile(v, cx); });
    }

    // The middle of the import button on the screen.
    std::string import_button_on_screen() const {
        const auto b = main_->window().element_bounds("prof-import-btn");
        int x = 0, y = 0;
        SDL_GetWindowPosition(static_cast<SDL_Window*>(main_->window().native_handle()), &x, &y);
        return std::to_string(x + static_cast<int>(b->x + b->width / 2)) + " " +
               std::to_string(y + static_cast<int>(b->y + b->height / 2));
    }

    TindraleView& view() { return main_->view(); }

    test_support::TempDir dir_;
    std::unique_ptr<gui::backends::SdlCairoBackend> backend_;
    std::unique_ptr<gui::App> app_;
    std::optional<test::MainWindowWithSettingsFile> main_;
};

// An owner that drips a text without end holds the window for one read, which ends at its limit,
// and the clicks made meanwhile start no other: three quick clicks cost one read.
TEST_F(ProfileClipboardOnX, ThreeQuickClicksOnADrippingOwnerStartOneBoundedRead) {
    constexpr int kInterval = 100;
    auto owner = own_clipboard({"drip", std::to_string(kInterval)});
    ASSERT_TRUE(owner);
    const std::string at = import_button_on_screen();
    std::atomic<bool> clicked{false};
    std::thread clicker([&] {
        const std::string clicks = std::string(TINDRALE_XTEST_POINTER) + " move " + at +
                                   " press release sleep 300 press release press release";
        EXPECT_EQ(std::system(clicks.c_str()), 0);
        clicked = true;
    });
    const bool settled = run_until([&] { return clicked && view().toast.has_value(); });
    clicker.join();
    ASSERT_TRUE(settled);
    // Clicks handled after the read are dispatched by now; one that started a read would have
    // asked the owner again.
    run_for(std::chrono::milliseconds(300));
    owner->stop();
    EXPECT_EQ(owner->count("request"), 1);
    EXPECT_LE(owner->count("piece"), gui::kClipboardReadLimit / std::chrono::milliseconds(kInterval) + 1);
    EXPECT_EQ(view().toast, kNoText);
    EXPECT_TRUE(main_->unchanged());
}

// Anything but UTF8_STRING bytes, or a text that is empty or blank, imports nothing and says
// there is no text. The same text handed over properly imports.
TEST_F(ProfileClipboardOnX, MalformedOrEmptyAnswersImportNothing) {
    const std::vector<std::vector<std::string>> owners = {
        {"format32", kProfileText},
        {"incr-type", kProfileText},
        {"text", ""},
        {"text", " \t\r\n "},
    };
    for (const auto& args : owners) {
        const std::string what = args[0] + " '" + args[1].substr(0, 8) + "'";
        auto owner = own_clipboard(args);
        ASSERT_TRUE(owner) << what;
        import_now();
        EXPECT_EQ(owner->count("request"), 1) << what;
        EXPECT_EQ(view().toast, kNoText) << what;
        EXPECT_TRUE(main_->unchanged()) << what;
    }
    auto owner = own_clipboard({"incr", kProfileText});
    ASSERT_TRUE(owner);
    import_now();
    EXPECT_EQ(view().toast, "Imported profile 'Race'");
    EXPECT_EQ(view().config.active_profile, "Race");
    EXPECT_EQ(view().config.profiles.back().settings.emulation, config::EmulationMode::DualSense);
    EXPECT_FALSE(main_->unchanged());
    EXPECT_EQ(main_->fake().saved.size(), 1u);
}

// With Xlib's own error handler in place (the engine's foreground watcher, which installs another,
// is not running), an owner that destroys the reader's window leaves the program running.
TEST_F(ProfileClipboardOnX, OwnerDestroyingTheReadersWindowLeavesTheProgramRunning) {
    auto owner = own_clipboard({"destroy"});
    ASSERT_TRUE(owner);
    gui::test::XErrorHandlerSwap xlib_default(gui::test::XErrorHandlerSwap::Kind::XlibDefault);
    import_now();
    EXPECT_EQ(owner->count("request"), 1);
    EXPECT_EQ(view().toast, kNoText);
    EXPECT_TRUE(main_->unchanged());
    EXPECT_TRUE(xlib_default.installed());
}

}  // namespace
}  // namespace tindrale::ui
