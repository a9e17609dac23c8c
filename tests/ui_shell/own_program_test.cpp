// The window never offers the program itself for linking and never follows it, whether the
// system names it tindrale (Linux) or tindrale.exe (Windows).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/shell_harness.h"
#include "ui_shell/fake_engine.h"

namespace tindrale::ui {
namespace {

using test::ShellHarness;

// An engine whose own executable is `own` and whose watcher reports the own window (in capitals),
// then notepad.exe; it returns once the manager has handled both.
std::unique_ptr<engine::Engine> engine_after_own_window(const config::AppConfig& config, const std::string& own) {
    test::FakeEngineSystem system;
    engine::EngineServices services = system.services();
    services.own_executable = own;
    services.start_foreground_watcher = [own](common::Sender<std::string> names) {
        std::string shouted = own;
        for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        (void)names.try_send(shouted);
        (void)names.try_send("notepad.exe");
        return std::make_unique<test::FakeEngineSystem::NoWatcher>();
    };
    auto started = engine::Engine::start(config, services);
    if (!started) return nullptr;
    auto e = std::move(*started);
    for (int i = 0; i < 5000 && e->last_foreground_exe() != "notepad.exe"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return e->last_foreground_exe() == "notepad.exe" ? std::move(e) : nullptr;
}

TEST(OwnProgram, ProfileCardsOfferOnlyOtherProgramsAndAutoSwitchPassesOverIt) {
    for (const std::string own : {"tindrale", "tindrale.exe"}) {
        SCOPED_TRACE(own);
        config::AppConfig config;
        config.profiles = {{"Default", std::nullopt, {}}, {"Self", own, {}}};
        config.active_profile = "Default";
        config.auto_switch_profiles = true;
        auto e = engine_after_own_window(config, own);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->settings().active_profile, "Default");
        ShellHarness h({.config = config, .engine = std::move(e)});
        h.show(Page::Profiles);
        EXPECT_EQ(h.view().config.active_profile, "Default");
        EXPECT_EQ(h.texts("pc-link-0"), (std::vector<std::string>{"Link notepad.exe"}));
        EXPECT_EQ(h.texts("pc-link-1"), (std::vector<std::string>{"Link notepad.exe"}));
        for (const std::string& text : h.all_texts()) EXPECT_NE(text, "Link " + own);
        h.view().engine->shutdown();
    }
}

}  // namespace
}  // namespace tindrale::ui
