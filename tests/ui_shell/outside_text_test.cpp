// Texts from settings files, the clipboard, the system or a release feed in the real window: the
// title bar's message, the tooltip, names inside toasts and status lines, and the update check's
// error each stay inside the window, cut with "…", however long the text.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/clip.h"
#include "fakes/shell_harness.h"
#include "gui/backends/ft_text_system.h"
#include "ui/shell/banners.h"
#include "ui/widgets/tooltip.h"
#include "ui_shell/fake_engine.h"
#include "updater/release.h"

namespace tindrale::ui {
namespace {

using test::HarnessStart;
using test::ShellHarness;

const std::filesystem::path kOut = std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "outside_text";
constexpr gui::Size kSmallest{1120, 700};  // the main window's least size
constexpr float kTallWindow = 1600;
const std::string kEllipsis(common::kEllipsis);

std::string repeat(std::string_view piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

config::AppConfig two_profiles(std::string name) {
    config::AppConfig c;
    c.profiles = {config::NamedProfile{"Default", std::nullopt, {}}, config::NamedProfile{std::move(name), std::nullopt, {}}};
    c.active_profile = "Default";
    return c;
}

HarnessStart start_with(config::AppConfig config, std::unique_ptr<engine::Engine> engine = nullptr) {
    HarnessStart s;
    s.config = std::move(config);
    s.engine = std::move(engine);
    s.size = kSmallest;
    return s;
}

// The text of a run as it was shaped and drawn (a cut one ends in "…").
std::string drawn(const gui::Element& run) {
    const auto* layout = dynamic_cast<const gui::backends::FtTextLayout*>(run.node().layout.final_text.get());
    return layout ? layout->text() : std::string();
}

void collect_runs(const gui::Element& e, std::string_view text, std::vector<const gui::Element*>& out) {
    if (e.kind() == gui::Element::Kind::Text && e.run_text() == text) out.push_back(&e);
    for (const auto& child : e.child_elements()) collect_runs(child, text, out);
}

std::vector<const gui::Element*> runs_with_text(const gui::Element& root, std::string_view text) {
    std::vector<const gui::Element*> out;
    collect_runs(root, text, out);
    return out;
}

const gui::Element* parent_of(const gui::Element& root, const gui::Element* child) {
    for (const auto& c : root.child_elements()) {
        if (&c == child) return &root;
        if (const gui::Element* found = parent_of(c, child)) return found;
    }
    return nullptr;
}

void expect_inside(const gui::Rect& inner, const gui::Rect& outer, const std::string& what) {
    EXPECT_GE(inner.x, outer.x - 0.5f) << what;
    EXPECT_GE(inner.y, outer.y - 0.5f) << what;
    EXPECT_LE(inner.right(), outer.right() + 0.5f) << what;
    EXPECT_LE(inner.bottom(), outer.bottom() + 0.5f) << what;
}

// A message of any length fits between the title and the window buttons, on one line, cut at its
// end with "…".
TEST(OutsideText, TitleBarMessageStaysBetweenTitleAndButtons) {
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"no_spaces", "Update failed: " + repeat("x", 4u << 20)},
        {"words", "Download failed: " + repeat("curl said something long ", 4u << 20)},
        {"line_breaks", "Extraction failed: " + repeat("line\n", 1u << 20)},
    };
    for (const auto& c : cases) {
        ShellHarness h(start_with(two_profiles("Race")));
        h.update([&](TindraleView& v, Cx& cx) {
            v.show_error(c.text);
            cx.notify();
        });
        h.render();
        ASSERT_TRUE(h.save_png(kOut / (std::string("title_") + c.label + ".png")));
        const gui::Element* run =
            test_support::find_text(*h.window().root_element(), common::clip_line(c.text, kMostMessageCharacters));
        ASSERT_NE(run, nullptr) << c.label;
        const std::string shown = drawn(*run);
        EXPECT_TRUE(shown.ends_with(kEllipsis)) << c.label;
        EXPECT_LT(shown.size(), 4096u) << c.label;
        const auto drag = h.bounds(ids::kTitlebarDrag), minimise = h.bounds(ids::kWinMin), close = h.bounds(ids::kWinClose);
        ASSERT_TRUE(drag && minimise && close);
        EXPECT_LE(run->bounds().right(), minimise->x) << c.label;
        EXPECT_LE(run->bounds().height, 20.0f) << c.label;  // one line
        EXPECT_FLOAT_EQ(close->right(), kSmallest.width) << c.label;
        expect_inside(run->bounds(), *drag, c.label);
    }
}

// A toast naming a profile cuts the name, not the message: the closing quote and the words after
// it stay, and the whole message shows uncut in the title bar.
TEST(OutsideText, ToastsCutTheNameNotTheMessage) {
    const std::string name = repeat("Wide profile name ", 4u << 10) + "end";
    const std::string start = common::clip_line(name, kMostNameCharacters);
    ASSERT_TRUE(start.ends_with(kEllipsis));
    ShellHarness h(start_with(two_profiles(name)));
    h.show(Page::Profiles);
    ASSERT_TRUE(h.click("pc-copy-1"));
    const std::string copied = "Copied '" + start + "' TOML to clipboard";
    EXPECT_EQ(h.view().toast, copied);
    ASSERT_TRUE(h.click("prof-import-btn"));
    const std::string imported = "Imported profile '" + start + "'";
    EXPECT_EQ(h.view().toast, imported);
    EXPECT_EQ(h.view().config.profiles.size(), 3u);  // the name itself is kept whole
    EXPECT_TRUE(h.view().config.profiles[2].name.starts_with(name));
    h.render();
    ASSERT_TRUE(h.save_png(kOut / "toast_import.png"));
    const gui::Element* run = test_support::find_text(*h.window().root_element(), imported);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(drawn(*run), imported);
}

// The tooltip of a name grows to its widest at most, stays inside the window and ends in "…".
TEST(OutsideText, TooltipOfAHugeNameIsBounded) {
    const struct {
        const char* label;
        std::string name;
        bool cut;
    } cases[] = {
        {"short", "Race", false},
        {"latin", repeat("abcdefghijklmnopqrstuvwxyz", 4u << 20), true},
        {"marks", "a" + repeat("\u0301", 1u << 20), true},
    };
    for (const auto& c : cases) {
        ShellHarness h(start_with(two_profiles(c.name)));
        h.show(Page::Profiles);
        ASSERT_TRUE(h.hover("pc-name-1")) << c.label;
        const auto tip = h.window().tooltip_bounds();
        ASSERT_TRUE(tip) << c.label;
        ASSERT_TRUE(h.save_png(kOut / (std::string("tooltip_") + c.label + ".png")));
        expect_inside(*tip, {0, 0, kSmallest.width, kSmallest.height}, c.label);
        EXPECT_LE(tip->width, 8 + widgets::kTooltipMaxWidth + 0.5f) << c.label;
        EXPECT_LE(tip->height, 8 + 16 + 2 + 17 + 0.5f) << c.label;  // offset, padding, border, one line
        const gui::Element* tip_tree = h.window().tooltip_element();
        ASSERT_NE(tip_tree, nullptr);
        const gui::Element* run = test_support::find_text(*tip_tree, h.shown_tooltip());
        ASSERT_NE(run, nullptr) << c.label;
        const std::string shown = drawn(*run);
        EXPECT_EQ(shown.ends_with(kEllipsis), c.cut) << c.label;
        if (!c.cut) {
            EXPECT_EQ(shown, c.name);
        }
        EXPECT_LE(shown.size(), 4 * widgets::kTooltipMostCharacters) << c.label;
    }
}

// The foreground executable is named by its start in the Profiles page's status line.
TEST(OutsideText, ForegroundAppLineStaysInTheWindow) {
    const std::string exe = repeat("x", 255) + ".exe";
    config::AppConfig config = two_profiles("Race");
    config.auto_switch_profiles = false;
    test::FakeEngineSystem system;
    auto e = system.start_with_foreground(config, exe);
    ASSERT_TRUE(e && e->last_foreground_exe());
    ShellHarness h(start_with(config, std::move(e)));
    h.show(Page::Profiles);
    ASSERT_TRUE(h.save_png(kOut / "foreground_line.png"));
    const std::string line = "Last detected foreground app: " + common::clip_line(exe, kMostNameCharacters);
    const gui::Element* run = test_support::find_text(*h.window().root_element(), line);
    ASSERT_NE(run, nullptr);
    expect_inside(run->bounds(), {0, 0, kSmallest.width, kSmallest.height}, "line");
    h.view().engine->shutdown();
}

// A failed manual check reports outside text: a release feed's tag of megabytes is named by its
// start, and a tool's long error wraps in a box of bounded width. The status box beside the
// installed version stays inside its card, the title bar's message inside the window.
TEST(OutsideText, UpdateCheckErrorsStayInsideTheWindow) {
    const std::string feed = "{\"tag_name\": \"v1.0.0-" + repeat("x", 5u << 20) + "\", \"assets\": []}";
    const updater::UpdateCheckResult hostile = updater::evaluate_release_feed(feed, "https://web.test.invalid");
    ASSERT_FALSE(hostile);
    EXPECT_EQ(hostile.error().to_string(), "Unsupported release version tag: v1.0.0-" + std::string(40, 'x') + kEllipsis);
    const struct {
        const char* label;
        updater::UpdateCheckResult result;
    } cases[] = {
        {"tag", hostile},
        {"tool", updater::UpdateCheckResult(err(updater::UpdateError::of(updater::UpdateError::Kind::CheckFailed,
                                                                         repeat("curl: (35) the connection was reset ", 600))))},
        {"word", updater::UpdateCheckResult(
                     err(updater::UpdateError::of(updater::UpdateError::Kind::CheckFailed, repeat("x", 4096))))},
    };
    for (const auto& c : cases) {
        HarnessStart start = start_with(config::AppConfig::defaults());
        start.size.height = kTallWindow;  // the Updates card in view
        ShellHarness h(std::move(start));
        h.show(Page::Settings);
        ASSERT_TRUE(h.click("set-check-updates"));
        h.fake().check_slot->set(c.result);
        h.advance(std::chrono::milliseconds(250));
        const std::string error = c.result.error().to_string();
        EXPECT_EQ(h.view().update_status, error);
        EXPECT_EQ(h.view().toast, error);
        h.render();
        ASSERT_TRUE(h.save_png(kOut / (std::string("update_error_") + c.label + ".png")));
        const gui::Element& root = *h.window().root_element();
        const gui::Element* title = test_support::find_text(root, common::clip_line(error, kMostMessageCharacters));
        ASSERT_NE(title, nullptr) << c.label;
        const gui::Rect window{0, 0, kSmallest.width, kTallWindow};
        expect_inside(title->bounds(), window, c.label);
        // The status box: the run under the installed version's row, inside the Updates card.
        const gui::Element* installed = test_support::find_text(root, "Installed version");
        ASSERT_NE(installed, nullptr);
        const gui::Element* note = nullptr;
        for (const gui::Element* run : runs_with_text(root, title->run_text())) {
            if (run != title) note = run;
        }
        ASSERT_NE(note, nullptr) << c.label;
        const gui::Element* box = parent_of(root, note);
        ASSERT_NE(box, nullptr) << c.label;
        const auto check = h.bounds("set-check-updates");
        ASSERT_TRUE(check);
        expect_inside(box->bounds(), {installed->bounds().x, installed->bounds().y - 40, check->right() - installed->bounds().x, 400},
                      c.label);
        EXPECT_LT(box->bounds().width, 600.0f) << c.label;
    }
}

}  // namespace
}  // namespace tindrale::ui
