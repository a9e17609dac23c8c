// The profile edits on a configuration: naming, create, duplicate, activate, reset, link, unlink,
// delete and auto-switch, with what each asks of the view afterwards; and the card texts.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/pages/profile_ops.h"

namespace tindrale::ui::profiles {
namespace {

using config::AppConfig;
using config::NamedProfile;

// Builds a profile with default settings and an optional linked executable. Tests that need other
// settings change them after the call.
NamedProfile named(std::string name, std::optional<std::string> exe = std::nullopt) {
    NamedProfile p{std::move(name), std::move(exe), {}};
    return p;
}

// The active name is stored as given, even when no profile in the list bears it. Several cases
// below rely on that, such as "gone" or "x".
AppConfig with(std::vector<NamedProfile> list, std::string active) {
    AppConfig c;
    c.profiles = std::move(list);
    c.active_profile = std::move(active);
    return c;
}

// Keeps list order, so a comparison checks both which names remain and where an edit appended or
// removed one.
std::vector<std::string> names(const AppConfig& c) {
    std::vector<std::string> out;
    for (const auto& p : c.profiles) out.push_back(p.name);
    return out;
}

TEST(ProfileNames, NewProfileTakesTheFirstFreeNumberFromTwo) {
    struct Case {
        std::vector<std::string> present;
        std::string expected;
    };
    // Each row gives the names already present and the expected new name. For example, with
    // "Profile 2" and "Profile 3" taken, the first free number from two is 4. Names that only look
    // like a number, such as "Profile 02" or "Profile  2", leave 2 free. A number too large for an
    // integer leaves the count at 3 once 2 is taken.
    const std::vector<Case> cases = {
        {{"Default"}, "Profile 2"},
        {{"Default", "Profile 3"}, "Profile 2"},
        {{"Default", "Profile 2", "Profile 3"}, "Profile 4"},
        {{"Profile 2", "Profile 4"}, "Profile 3"},
        {{"profile 2"}, "Profile 2"},   // case matters
        {{"Profile 2 "}, "Profile 2"},  // no trimming
        {{"Profile 1"}, "Profile 2"},
        {{}, "Profile 2"},
        // Only the number as the rule writes it is taken.
        {{"Profile 02", "Profile +2", "Profile 2x", "Profile  2"}, "Profile 2"},
        {{"Profile 2", "Profile 99999999999999999999999"}, "Profile 3"},
    };
    // Each case starts from a fresh list, and the printed names identify a failing row.
    for (const auto& c : cases) {
        std::vector<NamedProfile> list;
        for (const auto& n : c.present) list.push_back(named(n));
        EXPECT_EQ(new_profile_name(list), c.expected) << ::testing::PrintToString(c.present);
    }
}

TEST(ProfileOps, CreateCopiesTheActiveSettingsUnlinkedAndMakesItActive) {
    // "Race" is both active and linked. The new profile must take its DualSense emulation but not
    // its link, and it is appended after the existing two.
    AppConfig c = with({named("Default"), named("Race", "race.exe")}, "Race");
    c.profiles[1].settings.emulation = config::EmulationMode::DualSense;
    // Creation returns {false, true}, while duplication and deletion return {true, true}.
    EXPECT_EQ(create_profile(c), (Followup{false, true}));
    EXPECT_EQ(names(c), (std::vector<std::string>{"Default", "Race", "Profile 2"}));
    EXPECT_EQ(c.active_profile, "Profile 2");
    EXPECT_EQ(c.profiles[2].settings.emulation, config::EmulationMode::DualSense);
    EXPECT_FALSE(c.profiles[2].linked_exe);

    // An active name that no profile bears: the first profile's settings.
    AppConfig stray = with({named("A"), named("B")}, "gone");
    stray.profiles[0].settings.lightbar_rgb = {1, 2, 3};
    create_profile(stray);
    EXPECT_EQ(stray.profiles[2].settings.lightbar_rgb, (std::array<std::uint8_t, 3>{1, 2, 3}));

    // An empty list: the built-in settings.
    AppConfig empty = with({}, "x");
    // No profile means no number is taken. The single new profile gets ControllerProfile{} and the
    // name "Profile 2".
    create_profile(empty);
    ASSERT_EQ(empty.profiles.size(), 1u);
    EXPECT_EQ(empty.profiles[0].settings, config::ControllerProfile{});
    EXPECT_EQ(empty.active_profile, "Profile 2");
}

TEST(ProfileOps, DuplicateNumbersTheCopyAndDropsTheLink) {
    struct Case {
        std::vector<std::string> present;
        std::string source;
        std::string expected;
    };
    // The copy is named source plus " (N)", with N the first free number from two. Copying "Race
    // (2)" therefore yields "Race (2) (2)", not "Race (3)".
    const std::vector<Case> cases = {
        {{"Race"}, "Race", "Race (2)"},
        {{"Race", "Race (2)"}, "Race", "Race (3)"},
        {{"Race", "Race (2)"}, "Race (2)", "Race (2) (2)"},
        {{"Default", "Default (2)", "Default (3)"}, "Default", "Default (4)"},
    };
    for (const auto& k : cases) {
        std::vector<NamedProfile> list;
        // Every profile is linked to game.exe, so a copy without a link shows that duplication
        // drops it.
        for (const auto& n : k.present) list.push_back(named(n, "game.exe"));
        AppConfig c = with(list, k.present.front());
        // DualShock4 differs from the default emulation, so finding it on the copy shows the
        // settings were taken from the source.
        for (auto& p : c.profiles) p.settings.emulation = config::EmulationMode::DualShock4;
        EXPECT_EQ(duplicate_profile(c, k.source), (Followup{true, true}));
        EXPECT_EQ(c.profiles.back().name, k.expected);
        EXPECT_EQ(c.active_profile, k.expected);
        EXPECT_FALSE(c.profiles.back().linked_exe);
        EXPECT_EQ(c.profiles.back().settings.emulation, config::EmulationMode::DualShock4);
    }
    AppConfig c = with({named("A")}, "A");
    const AppConfig before = c;
    // An unknown source returns a default Followup and leaves the whole configuration equal to
    // before.
    EXPECT_EQ(duplicate_profile(c, "gone"), Followup{});
    EXPECT_EQ(c, before);
}

TEST(ProfileOps, ActivateResetLinkUnlinkAndAutoSwitch) {
    AppConfig c = with({named("A", "a.exe"), named("B")}, "A");
    c.profiles[0].settings.emulation = config::EmulationMode::None;
    c.profiles[0].settings.lightbar_rgb = {9, 9, 9};

    // Activating a name that matches no profile still stores it and still returns {true, true}.
    EXPECT_EQ(activate_profile(c, "nowhere"), (Followup{true, true}));
    EXPECT_EQ(c.active_profile, "nowhere");  // kept as given
    activate_profile(c, "B");
    EXPECT_EQ(c.active_profile, "B");

    // Reset keeps the name and link and replaces only the settings. The next lines pin what the
    // defaults are: Xbox360 emulation and lightbar 0, 96, 255.
    EXPECT_EQ(reset_profile(c, "A"), (Followup{true, true}));
    EXPECT_EQ(c.profiles[0].name, "A");
    EXPECT_EQ(c.profiles[0].linked_exe, "a.exe");
    EXPECT_EQ(c.profiles[0].settings, config::ControllerProfile{});
    EXPECT_EQ(c.profiles[0].settings.emulation, config::EmulationMode::Xbox360);
    EXPECT_EQ(c.profiles[0].settings.lightbar_rgb, (std::array<std::uint8_t, 3>{0, 96, 255}));
    // An unknown name changes nothing but still returns {true, true}.
    EXPECT_EQ(reset_profile(c, "gone"), (Followup{true, true}));  // still saves

    EXPECT_EQ(link_profile(c, "A", "b.exe"), (Followup{false, true}));
    EXPECT_EQ(c.profiles[0].linked_exe, "b.exe");  // replaces the earlier link
    link_profile(c, "B", "b.exe");                 // two profiles on one executable
    EXPECT_EQ(c.profiles[1].linked_exe, "b.exe");
    EXPECT_EQ(unlink_profile(c, "A"), (Followup{false, true}));
    EXPECT_FALSE(c.profiles[0].linked_exe);
    EXPECT_EQ(unlink_profile(c, "gone"), (Followup{false, true}));

    // The starting value is read, not assumed, so two toggles must restore it whatever the default
    // is.
    const bool first = c.auto_switch_profiles;
    EXPECT_EQ(toggle_auto_switch(c), (Followup{false, true}));
    EXPECT_NE(c.auto_switch_profiles, first);
    toggle_auto_switch(c);
    EXPECT_EQ(c.auto_switch_profiles, first);
}

// A card's reset addresses the card's own profile, also the second of two of one name; a card
// whose place no longer holds its name falls back on the first profile of the name.
TEST(ProfileOps, CardResetAddressesTheClickedCard) {
    struct Case {
        std::size_t index;
        std::string name;
        std::array<bool, 3> reset;  // which of X, X, Y end with the defaults
    };
    // The second X row shows the fallback: index 2 holds "Y", not "X", so the first "X" at index 0
    // is reset. Index 7 lies past the list, so the first "Y" at index 2 is reset. An unknown name
    // resets nothing, yet still returns {true, true}.
    const Case cases[] = {
        {1, "X", {false, true, false}},
        {0, "X", {true, false, false}},
        {2, "X", {true, false, false}},  // the list changed under the card
        {7, "Y", {false, false, true}},
        {0, "gone", {false, false, false}},
    };
    for (const Case& k : cases) {
        AppConfig c = with({named("X"), named("X"), named("Y")}, "Y");
        // Emulation None differs from the defaults, so equality with ControllerProfile{}
        // afterwards marks exactly the profiles that were reset.
        for (auto& p : c.profiles) p.settings.emulation = config::EmulationMode::None;
        EXPECT_EQ(reset_profile_card(c, k.index, k.name), (Followup{true, true})) << k.index << k.name;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(c.profiles[i].settings == config::ControllerProfile{}, k.reset[i]) << k.index << k.name << i;
    }
}

TEST(ProfileOps, Delete) {
    struct Case {
        std::vector<std::string> present;
        std::string active;
        std::string removed;
        std::vector<std::string> left;
        std::string active_after;
        Followup next;
    };
    const Followup refused{};
    const Followup done{true, true};
    // Deleting a name removes every profile bearing it: X, Y, X minus X leaves Y. A deletion that
    // would leave no profile is refused, even for two profiles of one name. Deleting the active
    // profile makes the first remaining profile active. An active name matching no profile also
    // becomes the first profile's name ("gone" becomes "A"). An unknown removed name deletes
    // nothing but still counts as done.
    const std::vector<Case> cases = {
        {{"A"}, "A", "A", {"A"}, "A", refused},
        {{"A", "B", "C"}, "A", "A", {"B", "C"}, "B", done},
        {{"A", "B", "C"}, "A", "C", {"A", "B"}, "A", done},
        {{"X", "Y", "X"}, "Y", "X", {"Y"}, "Y", done},
        {{"X", "X"}, "X", "X", {"X", "X"}, "X", refused},  // would leave no profile
        {{"A", "B"}, "gone", "gone", {"A", "B"}, "A", done},
        {{"A", "B"}, "B", "gone", {"A", "B"}, "B", done},
    };
    for (const auto& k : cases) {
        std::vector<NamedProfile> list;
        for (const auto& n : k.present) list.push_back(named(n));
        AppConfig c = with(list, k.active);
        // Every row checks the return value, the remaining names and the active name, and tags
        // failures with the removed name.
        EXPECT_EQ(delete_profile(c, k.removed), k.next) << k.removed;
        EXPECT_EQ(names(c), k.left) << k.removed;
        EXPECT_EQ(c.active_profile, k.active_after) << k.removed;
    }
}

TEST(ProfileOps, ImportedProfileIsAppendedAndActive) {
    AppConfig c = with({named("A")}, "A");
    // An imported profile keeps its link, is appended last, becomes active and returns {true,
    // true}.
    EXPECT_EQ(add_imported_profile(c, named("Race", "race.exe")), (Followup{true, true}));
    EXPECT_EQ(names(c), (std::vector<std::string>{"A", "Race"}));
    EXPECT_EQ(c.active_profile, "Race");
    EXPECT_EQ(c.profiles[1].linked_exe, "race.exe");
}

TEST(ProfileCard, LinkOfferComparesFileNamesIgnoringAsciiCase) {
    struct Case {
        std::optional<std::string> foreground;
        std::optional<std::string> linked;
        bool offered;
    };
    // A link is offered only when a foreground executable is known and differs from the linked
    // one, comparing with ASCII-only case folding. "GAME.EXE" matches "game.exe", but a trailing
    // space, or É against é, counts as different. With no foreground nothing is offered, and two
    // empty names match.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, "a.exe", false},
        {"game.exe", std::nullopt, true},
        {"game.exe", "GAME.EXE", false},
        {"game.exe", "game.exe", false},
        {"b.exe", "a.exe", true},
        {"game.exe", "game.exe ", true},
        {"\xc3\xa9.exe", "\xc3\x89.exe", true},  // only ASCII letters fold
        {"", "", false},
    };
    // Absent values print as "-" so the failing row can be read.
    for (const auto& k : cases)
        EXPECT_EQ(offers_link(k.foreground, k.linked), k.offered)
            << k.foreground.value_or("-") << " / " << k.linked.value_or("-");
}

TEST(ProfileCard, Labels) {
    config::ButtonMap map;
    EXPECT_EQ(remap_tag(map), "Default buttons");
    // Swapping cross and circle changes two entries, so the tag counts 2.
    std::swap(map.cross, map.circle);
    EXPECT_EQ(remap_tag(map), "2 remapped");
    config::ButtonMap none;
    // Setting one button to None counts as one remap.
    none.dpad_right = config::PadButton::None;
    EXPECT_EQ(remap_count(none), 1u);
    EXPECT_EQ(remap_tag(none), "1 remapped");

    // Each emulation mode and each response curve has its own fixed card label.
    EXPECT_EQ(emulation_label(config::EmulationMode::None), "Passthrough");
    EXPECT_EQ(emulation_label(config::EmulationMode::Xbox360), "Xbox 360");
    EXPECT_EQ(emulation_label(config::EmulationMode::DualShock4), "DualShock 4");
    EXPECT_EQ(emulation_label(config::EmulationMode::DualSense), "DualSense");
    EXPECT_EQ(curve_label(config::ResponseCurve::Linear), "Linear");
    EXPECT_EQ(curve_label(config::ResponseCurve::Quadratic), "Quadratic");
    EXPECT_EQ(curve_label(config::ResponseCurve::Cubic), "Cubic");
    EXPECT_EQ(curve_label(config::ResponseCurve::Aggressive), "Aggressive");
}

}  // namespace
}  // namespace tindrale::ui::profiles
