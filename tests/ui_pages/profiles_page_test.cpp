// The Profiles page in the headless main window: its cards and controls, the clipboard exchange
// checked with Python's tomllib, the import's toasts, and the page against golden images.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fakes/shell_harness.h"
#include "gui/backends/ft_text_system.h"
#include "test_support/element_tree.h"
#include "test_support/golden_image.h"
#include "test_support/long_names.h"
#include "config/store.h"
#include "platform/fs.h"
#include "test_support/temp_dir.h"
#include "ui/pages/settings_actions.h"
#include "ui/shell/actions.h"
#include "ui/pages/confirm_click.h"
#include "ui/pages/profile_actions.h"
#include "ui/widgets/tooltip.h"
#include "ui_shell/fake_engine.h"

namespace tindrale::ui {
namespace {

using test::HarnessStart;
using test::ShellHarness;

const std::filesystem::path kOut = std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "profiles";
const std::string kScript = std::string(TINDRALE_SOURCE_DIR) + "/tests/ui_pages/profile_exchange.py";

config::NamedProfile named(std::string name, std::optional<std::string> exe = std::nullopt) {
    return config::NamedProfile{std::move(name), std::move(exe), {}};
}

config::AppConfig three_profiles() {
    config::AppConfig c;
    c.profiles = {named("Default"), named("Race", "GAME.EXE"), named("Shooter", "a.exe")};
    c.profiles[1].settings.emulation = config::EmulationMode::DualSense;
    c.profiles[1].settings.left_stick.curve = config::ResponseCurve::Aggressive;
    std::swap(c.profiles[2].settings.button_map.cross, c.profiles[2].settings.button_map.circle);
    c.profiles[2].settings.emulation = config::EmulationMode::None;
    c.active_profile = "Race";
    return c;
}

// An engine that has seen `exe` in the foreground.
std::unique_ptr<engine::Engine> engine_with_foreground(const config::AppConfig& config, const std::string& exe) {
    test::FakeEngineSystem system;
    return system.start_with_foreground(config, exe);
}

HarnessStart start_with(config::AppConfig config, std::unique_ptr<engine::Engine> engine = nullptr) {
    HarnessStart s;
    s.config = std::move(config);
    s.engine = std::move(engine);
    s.size = {1280, 860};
    return s;
}

std::map<std::string, std::string> run_script(const std::string& mode, const std::filesystem::path& file) {
    const std::string command = "python3 '" + kScript + "' " + mode + " '" + file.string() + "'";
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        const auto eq = s.find('=');
        if (eq != std::string::npos) values[s.substr(0, eq)] = s.substr(eq + 1);
    }
    values["exit"] = std::to_string(pclose(pipe));
    return values;
}

// The exchange checks need Python 3.11's tomllib (a Windows test run has no Python).
bool have_tomllib() { return std::system("python3 -c \"import tomllib\"") == 0; }

void set_clipboard(ShellHarness& h, const std::string& text) { ASSERT_TRUE(h.backend().write_clipboard(text)); }

TEST(ProfilesPage, CardsControlsAndHintWithoutEngine) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Profiles);
    EXPECT_TRUE(h.has_text("Focus any game or application window, then return here to link it to a profile"));
    EXPECT_TRUE(h.has_text("Currently active"));
    EXPECT_TRUE(h.has_text("Default buttons"));
    EXPECT_TRUE(h.has_text("Xbox 360"));
    EXPECT_EQ(h.find("pc-del-0"), nullptr);  // a single profile cannot be deleted
    EXPECT_EQ(h.find("pc-activate-0"), nullptr);
    EXPECT_EQ(h.find("pc-link-0"), nullptr);

    ASSERT_TRUE(h.click("prof-create-btn"));
    ASSERT_TRUE(h.click("pc-dup-0"));
    h.render();
    EXPECT_EQ(h.view().config.active_profile, "Default (2)");
    ASSERT_EQ(h.view().config.profiles.size(), 3u);
    for (const char* id : {"pc-del-0", "pc-del-1", "pc-del-2", "pc-activate-0", "pc-activate-1"})
        EXPECT_NE(h.find(id), nullptr) << id;
    EXPECT_EQ(h.find("pc-activate-2"), nullptr);

    ASSERT_TRUE(h.click("pc-activate-1"));
    EXPECT_EQ(h.view().config.active_profile, "Profile 2");
    ASSERT_TRUE(h.confirm("pc-del-0"));  // deleting "Default" (asks twice): ids now count from 0 again
    h.render();
    EXPECT_EQ(h.view().config.profiles.front().name, "Profile 2");
    EXPECT_NE(h.find("pc-del-1"), nullptr);
    EXPECT_EQ(h.find("pc-del-2"), nullptr);
    ASSERT_TRUE(h.click("prof-auto-sw"));
    EXPECT_FALSE(h.view().config.auto_switch_profiles);
    EXPECT_EQ(h.fake().saved.size(), 5u);  // one save per click
    EXPECT_EQ(h.fake().saved.back(), h.view().config);
}

std::string tooltip_of(ShellHarness& h, std::string_view id) {
    const gui::Element* e = h.find(id);
    if (!e) return {};
    auto view = std::dynamic_pointer_cast<gui::ViewCell<widgets::TextTooltip>>(e->tooltip_view(h.app()));
    return view ? view->value.text() : std::string();
}

// The first click on Delete only arms it; a second click on the same button within the window
// deletes. A late second click, or a click on another card's Delete, arms again.
TEST(ProfilesPage, DeleteAsksForASecondClick) {
    ShellHarness h(start_with(three_profiles()));
    h.show(Page::Profiles);
    EXPECT_EQ(tooltip_of(h, "pc-del-0"), "Delete profile");

    ASSERT_TRUE(h.click("pc-del-0"));
    h.render();
    EXPECT_EQ(h.view().config.profiles.size(), 3u);
    EXPECT_TRUE(h.fake().saved.empty());
    EXPECT_EQ(tooltip_of(h, "pc-del-0"), "Click again to delete");
    EXPECT_EQ(tooltip_of(h, "pc-del-1"), "Delete profile");

    h.advance(kConfirmWindow + std::chrono::milliseconds(1));  // too late: arms again
    h.render();
    EXPECT_EQ(tooltip_of(h, "pc-del-0"), "Delete profile");
    ASSERT_TRUE(h.click("pc-del-0"));
    EXPECT_EQ(h.view().config.profiles.size(), 3u);

    ASSERT_TRUE(h.click("pc-del-1"));  // another card: arms that one instead
    EXPECT_EQ(h.view().config.profiles.size(), 3u);
    ASSERT_TRUE(h.click("pc-del-0"));
    EXPECT_EQ(h.view().config.profiles.size(), 3u);

    h.advance(kConfirmWindow - std::chrono::milliseconds(1));
    ASSERT_TRUE(h.click("pc-del-0"));
    ASSERT_EQ(h.view().config.profiles.size(), 2u);
    EXPECT_EQ(h.view().config.profiles.front().name, "Race");
    ASSERT_EQ(h.fake().saved.size(), 1u);
    h.render();
    EXPECT_EQ(tooltip_of(h, "pc-del-0"), "Delete profile");  // the next card starts unarmed
}

// The tooltip that shows while the pointer rests on Delete says what the next click does: it
// changes when the button arms and when the window of time ends, and after a delete the card
// that moved under the pointer is not armed and says so.
TEST(ProfilesPage, ShownDeleteTooltipFollowsTheArming) {
    // Cards alike, so that after a delete the next card's Delete comes under the pointer.
    config::AppConfig c;
    c.profiles = {named("Default"), named("Race"), named("Shooter")};
    c.active_profile = "Shooter";
    ShellHarness h(start_with(c));
    h.show(Page::Profiles);
    ASSERT_TRUE(h.hover("pc-del-0"));
    EXPECT_EQ(h.shown_tooltip(), "Delete profile");

    ASSERT_TRUE(h.click("pc-del-0"));
    h.render();
    EXPECT_TRUE(is_armed(h.view(), delete_target({0, "Default"})));
    EXPECT_EQ(h.shown_tooltip(), "Click again to delete");
    ASSERT_TRUE(h.save_png(kOut / "delete-armed.png"));

    h.advance(kConfirmWindow);  // the window ends while the pointer rests there
    h.render();
    EXPECT_FALSE(h.view().armed);
    EXPECT_EQ(h.shown_tooltip(), "Delete profile");

    // A tooltip that first shows while the button is armed.
    ASSERT_TRUE(h.click("pc-del-0"));
    h.move_to({1, 1}, false);
    h.advance(std::chrono::milliseconds(500));  // with the hover's wait, past the double-click time
    ASSERT_TRUE(h.hover("pc-del-0"));
    EXPECT_EQ(h.shown_tooltip(), "Click again to delete");
    ASSERT_TRUE(h.click("pc-del-0"));
    h.render();
    ASSERT_EQ(h.view().config.profiles.front().name, "Race");
    EXPECT_FALSE(is_armed(h.view(), delete_target({0, "Race"})));
    EXPECT_EQ(h.shown_tooltip(), "Delete profile");
    EXPECT_EQ(tooltip_of(h, "pc-del-0"), "Delete profile");
}

// Anything but a second click on the armed Delete disarms it: a click on empty page, or on
// another card's Delete (which arms that one).
TEST(ProfilesPage, AClickElsewhereDisarmsDelete) {
    ShellHarness h(start_with(three_profiles()));
    h.show(Page::Profiles);
    ASSERT_TRUE(h.click("pc-del-0"));
    ASSERT_TRUE(h.view().armed);
    const gui::Element* title = test_support::find_text(*h.window().root_element(), "My profiles");
    ASSERT_NE(title, nullptr);
    const gui::Point empty{title->bounds().x + 10, title->bounds().y + 5};
    h.move_to(empty, false);
    h.press(empty);
    h.release(empty);
    h.render();
    EXPECT_FALSE(h.view().armed);
    EXPECT_EQ(tooltip_of(h, "pc-del-0"), "Delete profile");
    ASSERT_TRUE(h.click("pc-del-0"));  // arms again, deletes nothing
    EXPECT_EQ(h.view().config.profiles.size(), 3u);

    ASSERT_TRUE(h.click("pc-del-1"));
    EXPECT_TRUE(is_armed(h.view(), delete_target({1, "Race"})));
    EXPECT_FALSE(is_armed(h.view(), delete_target({0, "Default"})));
    EXPECT_EQ(h.view().config.profiles.size(), 3u);
    EXPECT_TRUE(h.fake().saved.empty());
}

// A name as repeated duplication makes it, longer than its card.
const std::string kLongName = "Default (2) (2) (2) (2) (2) (2) (2) (2) (2) (2) (2) (2) (2) (2";

// Three profiles, the active one with the long name.
config::AppConfig long_name_profiles() {
    config::AppConfig config = three_profiles();
    config.profiles[1].name = kLongName;
    config.active_profile = kLongName;
    return config;
}

// A name longer than its card is cut with "…" inside the card (left of the Active mark) and
// shown whole in the name's tooltip.
TEST(ProfilesPage, LongNameStaysInItsCardWithTheWholeNameInTheTooltip) {
    ShellHarness h(start_with(long_name_profiles()));
    h.show(Page::Profiles);
    ASSERT_TRUE(h.save_png(kOut / "long_name.png"));
    const gui::Element* e = h.find("pc-name-1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tooltip_of(h, "pc-name-1"), kLongName);
    const auto& run = e->child_elements().front().node();
    ASSERT_TRUE(run.layout.final_text);
    EXPECT_LE(run.layout.final_text->size().width, e->bounds().width + 0.5f);
    // The cut name ends before the Active mark of its card.
    const gui::Element* active = test_support::find_text(*h.window().root_element(), "Active");
    ASSERT_NE(active, nullptr);
    EXPECT_LE(e->bounds().x + e->bounds().width, active->bounds().x);
    EXPECT_GT(e->bounds().width, 150.0f);  // and keeps the room it has
}

// Names far longer than any window, kept as they are stored: the card and the top bar show each
// cut with "…" within its box, having shaped only a start of it, and nothing is saved.
TEST(ProfilesPage, HugeNamesShowCutWithAnEllipsis) {
    auto repeat = [](std::string text, std::string_view piece, std::size_t bytes) {
        while (text.size() < bytes) text += piece;
        return text;
    };
    const std::vector<std::pair<std::string, std::string>> names{
        {"marks", repeat("a", "\u0301", 1 << 20)},
        {"bidi", repeat("", "\u202B\u05D0a", 1 << 20)},
        {"latin", repeat("", "abcdefghijklmnopqrstuvwxyz", 4 << 20)},
    };
    for (const auto& [label, name] : names) {
        config::AppConfig config = three_profiles();
        config.profiles[1].name = name;
        config.active_profile = name;
        ShellHarness h(start_with(config));
        h.show(Page::Profiles);
        ASSERT_TRUE(h.save_png(kOut / ("huge_name_" + label + ".png")));
        const gui::Element* card = h.find("pc-name-1");
        const gui::Element* bar = h.find("topbar-profile-btn");
        ASSERT_TRUE(card && bar) << label;
        const gui::Element* bar_name = test_support::find_text(*bar, name);
        ASSERT_NE(bar_name, nullptr) << label;
        for (const gui::Element* run : {&card->child_elements().front(), bar_name}) {
            const auto* shown = dynamic_cast<const gui::backends::FtTextLayout*>(run->node().layout.final_text.get());
            ASSERT_NE(shown, nullptr) << label;
            EXPECT_TRUE(shown->text().ends_with("\u2026")) << label;
            EXPECT_LT(shown->text().size(), 4096u) << label;
            EXPECT_LE(shown->size().width, run->bounds().width + 0.5f) << label;
            EXPECT_GT(shown->size().width, 0) << label;
        }
        EXPECT_EQ(h.view().config.active_profile, name) << label;
        EXPECT_TRUE(h.fake().saved.empty()) << label;
    }
}

TEST(ProfilesPage, LinkOfferFollowsTheForegroundExecutable) {
    config::AppConfig config = three_profiles();
    config.auto_switch_profiles = false;  // keep the engine from switching on its own
    auto e = engine_with_foreground(config, "game.exe");
    ASSERT_TRUE(e && e->last_foreground_exe());
    ShellHarness h(start_with(config, std::move(e)));
    h.show(Page::Profiles);
    EXPECT_TRUE(h.has_text("Last detected foreground app: game.exe"));
    EXPECT_NE(h.find("pc-link-0"), nullptr);  // unlinked
    EXPECT_EQ(h.find("pc-link-1"), nullptr);  // GAME.EXE is game.exe
    EXPECT_NE(h.find("pc-unlink-1"), nullptr);
    EXPECT_NE(h.find("pc-link-2"), nullptr);  // a.exe differs
    EXPECT_NE(h.find("pc-unlink-2"), nullptr);
    EXPECT_EQ(h.texts("pc-link-2"), (std::vector<std::string>{"Link game.exe"}));
    EXPECT_TRUE(h.has_text("GAME.EXE"));
    EXPECT_TRUE(h.has_text("2 remapped"));
    EXPECT_TRUE(h.has_text("Passthrough"));
    EXPECT_TRUE(h.has_text("Aggressive"));

    ASSERT_TRUE(h.click("pc-link-2"));
    EXPECT_EQ(h.view().config.profiles[2].linked_exe, "game.exe");
    ASSERT_TRUE(h.click("pc-unlink-1"));
    EXPECT_FALSE(h.view().config.profiles[1].linked_exe);
    ASSERT_EQ(h.fake().saved.size(), 2u);
    h.view().engine->shutdown();
}

// The Link button of a long foreground name keeps inside its card, cut with "…", and still links
// the whole name.
TEST(ProfilesPage, LinkButtonOfALongForegroundNameStaysInsideItsCard) {
    const std::vector<std::string> names{"ThisIsAVeryLongGameExecutableNameOfForty.exe",
                                         std::string(251, 'g') + ".exe"};
    for (const std::string& exe : names) {
        config::AppConfig config = three_profiles();
        config.auto_switch_profiles = false;
        auto e = engine_with_foreground(config, exe);
        ASSERT_TRUE(e && e->last_foreground_exe());
        ShellHarness h(start_with(config, std::move(e)));
        h.show(Page::Profiles);
        ASSERT_TRUE(h.save_png(kOut / ("link_button_" + std::to_string(exe.size()) + ".png")));
        for (int i : {0, 1, 2}) {
            const std::string n = std::to_string(i);
            const auto card = h.bounds("pc-card-" + n);
            const auto link = h.bounds("pc-link-" + n);
            ASSERT_TRUE(card && link) << exe.size() << " " << i;
            EXPECT_GE(link->x, card->x) << exe.size() << " " << i;
            EXPECT_LE(link->right(), card->right()) << exe.size() << " " << i;
            EXPECT_LE(link->bottom(), card->bottom()) << exe.size() << " " << i;
        }
        const gui::Element* label = test_support::find_text(*h.find("pc-link-0"), "Link " + exe);
        ASSERT_NE(label, nullptr);
        const auto* shown = dynamic_cast<const gui::backends::FtTextLayout*>(label->node().layout.final_text.get());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->text().ends_with("\u2026")) << exe.size();
        ASSERT_TRUE(h.click("pc-link-0"));
        EXPECT_EQ(h.view().config.profiles[0].linked_exe, exe);
        h.view().engine->shutdown();
    }
}

TEST(ProfileClipboard, AFailedClipboardWriteIsReportedNotClaimed) {
    ShellHarness h(start_with(three_profiles()));
    h.show(Page::Profiles);
    h.backend().fail_clipboard_writes("clipboard is owned by another program");
    ASSERT_TRUE(h.click("pc-copy-1"));
    EXPECT_EQ(h.view().toast, "Export failed: clipboard is owned by another program");
}

TEST(ProfileClipboard, ExportIsReadByTomllibWithExactlyItsKeys) {
    if (!have_tomllib()) GTEST_SKIP() << "needs python3 with tomllib";
    ShellHarness h(start_with(three_profiles()));
    h.show(Page::Profiles);
    std::filesystem::create_directories(kOut);
    struct Case {
        const char* id;
        std::string keys;
        std::string name;
        std::string emulation;
    };
    for (const Case& k : {Case{"pc-copy-0", "name,settings", "Default", "Xbox360"},
                          Case{"pc-copy-1", "name,linked_exe,settings", "Race", "DualSense"}}) {
        ASSERT_TRUE(h.click(k.id));
        const auto text = h.backend().read_clipboard();
        ASSERT_TRUE(text);
        const auto file = kOut / (std::string(k.id) + ".toml");
        std::ofstream(file) << *text;
        auto values = run_script("read", file);
        EXPECT_EQ(values["exit"], "0");
        EXPECT_EQ(values["keys"], k.keys);
        EXPECT_EQ(values["name"], k.name);
        EXPECT_EQ(values["emulation"], k.emulation);
        EXPECT_EQ(values["settings_keys"], std::to_string(config::kControllerProfileKeyCount));
        EXPECT_EQ(h.view().toast, "Copied '" + k.name + "' TOML to clipboard");
    }
    EXPECT_EQ(run_script("read", kOut / "pc-copy-1.toml")["linked_exe"], "GAME.EXE");
    EXPECT_TRUE(h.fake().saved.empty());  // a copy saves nothing

    // The exported text back in: "Race (2)", linked, active; then "Race (3)".
    ASSERT_TRUE(h.click("prof-import-btn"));
    EXPECT_EQ(h.view().config.active_profile, "Race (2)");
    EXPECT_EQ(h.view().config.profiles.back().linked_exe, "GAME.EXE");
    EXPECT_EQ(h.view().config.profiles.back().settings, h.view().config.profiles[1].settings);
    EXPECT_EQ(h.view().toast, "Imported profile 'Race (2)'");
    ASSERT_TRUE(h.click("prof-import-btn"));
    EXPECT_EQ(h.view().config.active_profile, "Race (3)");
}

TEST(ProfileClipboard, DocumentWrittenByPythonImports) {
    if (!have_tomllib()) GTEST_SKIP() << "needs python3 with tomllib";
    ShellHarness h(start_with(three_profiles()));
    h.show(Page::Profiles);
    std::filesystem::create_directories(kOut);
    const auto file = kOut / "python-written.toml";
    ASSERT_EQ(run_script("write", file)["exit"], "0");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    set_clipboard(h, text.str());
    ASSERT_TRUE(h.click("prof-import-btn"));
    const config::NamedProfile& p = h.view().config.profiles.back();
    EXPECT_EQ(p.name, "Race (2)");  // blanks around the name dropped, then numbered
    EXPECT_EQ(p.linked_exe, "Race.exe");
    EXPECT_EQ(p.settings.emulation, config::EmulationMode::DualShock4);
    EXPECT_EQ(p.settings.lightbar_rgb, (std::array<std::uint8_t, 3>{200, 10, 30}));
    EXPECT_FALSE(p.settings.enable_rumble);
    EXPECT_EQ(h.view().config.active_profile, "Race (2)");
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.fake().saved.back().profiles.back(), p);
}

TEST(ProfileClipboard, ImportOutcomes) {
    struct Case {
        std::optional<std::string> clipboard;
        std::string toast;
        std::optional<std::string> added;  // none: nothing changes
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Clipboard has no text to import", std::nullopt},
        {"", "Clipboard has no text to import", std::nullopt},
        {" \t\r\n\u00A0\u3000", "Clipboard has no text to import", std::nullopt},
        {"not = [toml", "Clipboard is not valid Tindrale profile TOML", std::nullopt},
        {"emulation = 7", "Clipboard is not valid Tindrale profile TOML", std::nullopt},
        {"# only a comment\n", "Imported profile 'Imported'", "Imported"},
        {"name = \"   \"\n[settings]\n", "Imported profile 'Imported'", "Imported"},
        // A named text that does not read as a profile is refused rather than taken as defaults.
        {"name = \"Solo\"\n", "Clipboard is not valid Tindrale profile TOML", std::nullopt},
        {"name = \"Solo\"\n[settings]\nemulation = \"Nope\"\n", "Clipboard is not valid Tindrale profile TOML",
         std::nullopt},
        {"emulation = \"DualSense\"\n", "Imported profile 'Imported'", "Imported"},
        {"name = \"Default\"\n[settings]\n", "Imported profile 'Default (2)'", "Default (2)"},
    };
    for (const auto& k : cases) {
        ShellHarness h(start_with(config::AppConfig::defaults()));
        h.show(Page::Profiles);
        if (k.clipboard) set_clipboard(h, *k.clipboard);
        const config::AppConfig before = h.view().config;
        ASSERT_TRUE(h.click("prof-import-btn"));
        EXPECT_EQ(h.view().toast, k.toast) << k.clipboard.value_or("<none>");
        if (!k.added) {
            EXPECT_EQ(h.view().config, before);
            EXPECT_TRUE(h.fake().saved.empty());
        } else {
            EXPECT_EQ(h.view().config.active_profile, *k.added);
            EXPECT_EQ(h.view().config.profiles.back().name, *k.added);
        }
    }
}

// Clicks that the window system took before a read ended waited behind it: they start no other
// read. One taken after it does.
TEST(ProfileClipboard, ClicksTakenBeforeAReadEndedStartNoOther) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Profiles);
    set_clipboard(h, "name = \"Race\"\n[settings]\n");
    const auto b = h.bounds("prof-import-btn");
    ASSERT_TRUE(b);
    const gui::Point c{b->x + b->width / 2, b->y + b->height / 2};
    // Taken now, handled after the read that the next click starts.
    const gui::PointerEvent queued[] = {{gui::PointerEvent::Kind::Down, c, gui::MouseButton::Left, true},
                                        {gui::PointerEvent::Kind::Up, c, gui::MouseButton::Left, false}};
    ASSERT_TRUE(h.click("prof-import-btn"));
    ASSERT_EQ(h.view().config.profiles.back().name, "Race");
    for (const gui::PointerEvent& e : queued) h.platform().send_pointer(e);
    h.render();
    EXPECT_EQ(h.view().config.profiles.size(), 2u);
    EXPECT_EQ(h.fake().saved.size(), 1u);
    ASSERT_TRUE(h.click("prof-import-btn"));
    EXPECT_EQ(h.view().config.profiles.back().name, "Race (2)");
    EXPECT_EQ(h.view().toast, "Imported profile 'Race (2)'");
}

// A clipboard text above 1 MiB is refused before it is read, and nothing changes.
TEST(ProfileClipboard, TextAbove1MiBIsRefused) {
    ShellHarness h(start_with(three_profiles()));
    h.show(Page::Profiles);
    const config::AppConfig before = h.view().config;
    const std::string name(2u << 20, 'n');  // 2 MiB, a well-formed profile otherwise
    set_clipboard(h, "name = \"" + name + "\"\n[settings]\n");
    ASSERT_TRUE(h.click("prof-import-btn"));
    EXPECT_EQ(h.view().toast, "Clipboard text is too large to be a profile");
    EXPECT_EQ(h.view().config, before);
    EXPECT_TRUE(h.fake().saved.empty());
}

// A 512 KiB profile text, one letter and 256 Ki combining accents as its name, imports whole
// (the action alone: the page is not drawn with it).
TEST(ProfileClipboard, LongCombiningNameImportsWhole) {
    ShellHarness h(start_with(three_profiles()));
    h.show(Page::Profiles);
    const std::string name = test_support::letter_with_accents(256 * 1024);
    set_clipboard(h, "name = \"" + name + "\"\n[settings]\nemulation = \"DualSense\"\n");
    h.update([](TindraleView& v, Cx& cx) { on_import_profile(v, cx); });
    ASSERT_EQ(h.view().config.profiles.size(), 4u);
    EXPECT_EQ(h.view().config.profiles.back().name, name);
    EXPECT_EQ(h.view().config.profiles.back().settings.emulation, config::EmulationMode::DualSense);
    EXPECT_EQ(h.view().config.active_profile, name);
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.fake().saved.back(), h.view().config);
    // The toast names it by a bounded start: the letter and the accents that fit.
    EXPECT_EQ(h.view().toast, "Imported profile '" + test_support::letter_with_accents(kMostNameCharacters - 2) + "\u2026'");
}

TEST(ProfileClipboard, ImportWhoseSaveFailsShowsTheSaveFailure) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Profiles);
    h.fake().save_error = "disk full";
    set_clipboard(h, "name = \"Race\"\n[settings]\n");
    ASSERT_TRUE(h.click("prof-import-btn"));
    EXPECT_EQ(h.view().toast, "Failed to save config: disk full");
    EXPECT_EQ(h.view().config.active_profile, "Race");  // kept for the next save
}

// ---- the settings file's size ----

// "Default" and fifteen profiles with 1 MiB names: the settings text a little under 16 MiB, with
// no room for another such name.
config::AppConfig near_the_limit() {
    config::AppConfig c = config::AppConfig::defaults();
    for (char letter = 'a'; letter < 'a' + 15; ++letter) c.profiles.push_back(named(std::string(1u << 20, letter)));
    return c;
}

std::unique_ptr<engine::Engine> fake_engine(const config::AppConfig& config) {
    test::FakeEngineSystem system;
    auto started = engine::Engine::start(config, system.services());
    return started ? std::move(*started) : nullptr;
}

std::string file_bytes(const std::filesystem::path& file) { return platform::read_file(file).value_or("<unreadable>"); }

const char* const kTooLargeToast = "Not saved: the settings would exceed 16 MiB";

TEST(SettingsFileSize, AnEditThatWouldOutgrowTheFileIsRefusedAndTheFileKept) {
    test_support::TempDir dir;
    const auto file = dir.path() / "Tindrale" / "profiles.toml";
    const config::AppConfig start = near_the_limit();
    const std::size_t size = config::settings_to_toml(start).value().size();
    ASSERT_LT(size, config::kMaxSettingsFileSize);
    ASSERT_GT(size + (1u << 20), config::kMaxSettingsFileSize);
    ASSERT_TRUE(config::save_to(file, start));
    const std::string bytes = file_bytes(file);

    ShellHarness h(start_with(start, fake_engine(start)));
    ASSERT_TRUE(h.view().engine);
    h.fake().settings_file = file;
    // A profile text a little under the import's 1 MiB.
    set_clipboard(h, "name = \"" + std::string((1u << 20) - 64, 'z') + "\"\n[settings]\n");
    const std::string big = start.profiles[1].name;
    const std::string long_exe = std::string(1u << 20, 'e') + ".exe";
    struct Case {
        const char* what;
        std::function<void(TindraleView&, Cx&)> edit;
    };
    const Case edits[] = {
        {"duplicate", [&](TindraleView& v, Cx& cx) { on_duplicate_profile(v, big, cx); }},
        {"import", [](TindraleView& v, Cx& cx) { on_import_profile(v, cx); }},
        {"link", [&](TindraleView& v, Cx& cx) { on_link_profile(v, "Default", long_exe, cx); }},
    };
    for (const Case& c : edits) {
        h.update(c.edit);
        EXPECT_EQ(h.view().toast, kTooLargeToast) << c.what;
        EXPECT_EQ(h.view().config, start) << c.what;
        EXPECT_EQ(h.view().engine->settings(), start) << c.what;
        EXPECT_TRUE(h.fake().saved.empty()) << c.what;
        EXPECT_TRUE(file_bytes(file) == bytes) << c.what;
    }
    // The next start finds every profile.
    const config::LoadOutcome restart = config::load_from(file);
    EXPECT_TRUE(restart.from_file);
    EXPECT_EQ(restart.config, start);

    // An edit that fits is saved as before.
    h.update([](TindraleView& v, Cx& cx) { on_duplicate_profile(v, "Default", cx); });
    EXPECT_EQ(h.view().toast, std::nullopt);
    EXPECT_EQ(h.view().config.active_profile, "Default (2)");
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(config::load_from(file).config, h.view().config);
    h.view().engine->shutdown();
}

TEST(SettingsFileSize, AtTheLimitAByteMoreIsRefusedAlsoWhileDragging) {
    // A configuration whose text is exactly 16 MiB, the active profile's sticks swapped.
    config::AppConfig start = config::AppConfig::defaults();
    start.profiles[0].settings.swap_sticks = true;
    start.profiles.push_back(named(""));
    start.profiles.back().name.assign(config::kMaxSettingsFileSize - config::settings_to_toml(start).value().size(), 'x');
    ASSERT_EQ(config::settings_to_toml(start).value().size(), config::kMaxSettingsFileSize);

    ShellHarness h(start_with(start, fake_engine(start)));
    ASSERT_TRUE(h.view().engine);
    // "swap_sticks = false" is one byte longer than "= true".
    h.update([](TindraleView& v, Cx& cx) { on_swap_sticks(v, cx); });
    EXPECT_EQ(h.view().toast, kTooLargeToast);
    EXPECT_EQ(h.view().config, start);
    EXPECT_TRUE(h.fake().saved.empty());

    // A slider drag hands each step to the engine unsaved: a longer number is refused before the
    // engine sees it, and the drag ends.
    h.update([](TindraleView& v, Cx& cx) {
        v.clear_toast();
        v.dragging_slider = static_cast<std::uint8_t>(SliderKind::LightbarBrightness);
        v.commit_slider(SliderKind::LightbarBrightness, 0.3f, cx);
    });
    EXPECT_EQ(h.view().toast, kTooLargeToast);
    EXPECT_EQ(h.view().config, start);
    EXPECT_EQ(h.view().engine->settings(), start);
    EXPECT_EQ(h.view().dragging_slider, kNone8);
    EXPECT_TRUE(h.fake().saved.empty());

    // "start_minimized = true" is one byte shorter than "= false": that edit is saved.
    h.update([](TindraleView& v, Cx& cx) { on_toggle_start_minimized(v, cx); });
    EXPECT_EQ(h.view().toast, std::nullopt);
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_TRUE(h.fake().saved.back().start_minimized);
    EXPECT_EQ(h.view().engine->settings().start_minimized, true);
    h.view().engine->shutdown();
}

// A settings file of `count` profiles written compactly by hand, each with only a name: the
// loader reads it, while the program's own layout writes every key of every profile, some
// 2.5 KB each.
std::string compact_settings_text(std::size_t count) {
    std::string text = "active_profile = \"P0\"\n";
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("[[profiles]]\nname = \"P{}\"\n[profiles.settings]\n", i);
    return text;
}

// Such a file of 20,000 profiles is three times what a save may write: every edit is refused,
// and the file, the model and the engine stay as they were. The profiles that would start past
// one and a half times the limit are given names that could not be written at all, so a check
// that laid them out would fail for that instead of refusing the size. Nor does a refused new
// profile move the others to make room for it first.
TEST(SettingsFileSize, EveryEditOfACompactFileFarPastTheLimitIsRefusedAndTheFileKept) {
    test_support::TempDir dir;
    const auto file = dir.path() / "Tindrale" / "profiles.toml";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << compact_settings_text(20000);
    const std::string bytes = file_bytes(file);
    config::LoadOutcome loaded = config::load_from(file);
    ASSERT_TRUE(loaded.from_file);
    config::AppConfig start = std::move(loaded.config);
    for (std::size_t i = start.profiles.size() / 2; i < start.profiles.size(); ++i) start.profiles[i].name = "\xFF";

    ShellHarness h(start_with(start, fake_engine(start)));
    ASSERT_TRUE(h.view().engine);
    h.fake().settings_file = file;
    h.show(Page::Profiles);
    struct Case {
        const char* what;
        std::function<void(ShellHarness&)> edit;
    };
    const auto run = [](void (*action)(TindraleView&, Cx&)) {
        return [action](ShellHarness& harness) { harness.update(action); };
    };
    const Case edits[] = {
        {"new profile", [](ShellHarness& harness) { ASSERT_TRUE(harness.click("prof-create-btn")); }},
        {"auto-switch", run(on_toggle_auto_switch)},
        {"cloak", run(on_toggle_cloak)},
        {"slider drag", [](ShellHarness& harness) {
             harness.update([](TindraleView& v, Cx& cx) {
                 v.dragging_slider = static_cast<std::uint8_t>(SliderKind::LightbarBrightness);
                 v.commit_slider(SliderKind::LightbarBrightness, 0.3f, cx);
             });
         }},
    };
    const config::NamedProfile* const stored = h.view().config.profiles.data();
    for (const Case& c : edits) {
        h.update([](TindraleView& v, Cx&) { v.clear_toast(); });
        c.edit(h);
        EXPECT_EQ(h.view().config.profiles.data(), stored) << c.what;
        EXPECT_EQ(h.view().toast, kTooLargeToast) << c.what;
        EXPECT_EQ(h.view().config, start) << c.what;
        EXPECT_EQ(h.view().accepted_config, start) << c.what;
        EXPECT_EQ(h.view().engine->settings(), start) << c.what;
        EXPECT_EQ(h.view().dragging_slider, kNone8) << c.what;
        EXPECT_TRUE(h.fake().saved.empty()) << c.what;
        EXPECT_TRUE(file_bytes(file) == bytes) << c.what;
    }
    h.view().engine->shutdown();
}

// ---- golden images ----

struct GoldenCase {
    const char* name;
    enum Profiles { One, Three, LongName } profiles;
};

class ProfilesImage : public ::testing::TestWithParam<GoldenCase> {};

// TINDRALE_UPDATE_GOLDEN=1 rewrites the images.
TEST_P(ProfilesImage, MatchesItsGoldenImage) {
    std::unique_ptr<engine::Engine> e;
    config::AppConfig config = config::AppConfig::defaults();
    if (GetParam().profiles == GoldenCase::LongName) config = long_name_profiles();
    if (GetParam().profiles == GoldenCase::Three) {
        config = three_profiles();
        config.auto_switch_profiles = false;
        e = engine_with_foreground(config, "game.exe");
        ASSERT_TRUE(e);
    }
    ShellHarness h(start_with(config, std::move(e)));
    h.show(Page::Profiles);
    const gui::Image actual = h.render();
    const std::string name = std::string("page-") + GetParam().name + ".png";
    const auto golden = std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_pages/golden" / name;
    std::filesystem::create_directories(kOut);
    ASSERT_TRUE(gui::backends::write_png(actual, kOut / name));
    if (h.view().engine) h.view().engine->shutdown();
    tindrale::test::expect_matches_golden(actual, golden, kOut);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfilesImage,
                         ::testing::Values(GoldenCase{"profiles-one", GoldenCase::One},
                                           GoldenCase{"profiles-three", GoldenCase::Three},
                                           GoldenCase{"profiles-long-name", GoldenCase::LongName}),
                         tindrale::test::GoldenCaseName());

}  // namespace
}  // namespace tindrale::ui
