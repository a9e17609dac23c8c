/*
 * Tests the tray's window-free logic: tooltip text drawn from a TrayState, cutting text to a
 * UTF-16 unit limit, the menu entries with their ids, the command byte for each chosen id, the
 * icon key that decides redraws, and the bounded notification queue. state() builds each case from
 * the five fields the tests vary.
 */
#include "tray/tray_state.h"

#include <gtest/gtest.h>

#include "common/utf.h"

namespace tindrale::tray {
namespace {

TrayState state(std::uint64_t count, std::uint8_t emulation, bool has_controller, std::uint8_t percent, bool charging) {
    TrayState s;
    s.controller_count = count;
    s.emulation = emulation;
    s.has_controller = has_controller;
    s.battery_percent = percent;
    s.charging = charging;
    return s;
}

TEST(TrayTooltip, Table) {
    struct Case {
        TrayState state;
        std::string tip;
    };
    // The rows show emulation 0..3 named Passthrough, Xbox 360, DualShock 4 and DualSense. A count
    // of 0 reads Idle with no battery. The percent, and Charging, appear only with a controller,
    // and counts above one add "(n connected)".
    const std::vector<Case> cases = {
        {state(0, 1, true, 50, true), "Tindrale - Xbox 360 (Idle)"},
        {state(1, 3, true, 57, true), "Tindrale - DualSense \u00b7 57% Charging"},
        {state(3, 0, true, 80, false), "Tindrale - Passthrough \u00b7 80% (3 connected)"},
        {state(2, 1, false, 80, false), "Tindrale - Xbox 360 (2 connected)"},
        {state(1, 2, false, 0, false), "Tindrale - DualShock 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(tooltip_text(c.state), c.tip);
}

TEST(TrayTooltip, CutAtWholeCharactersOf127Units) {
    // 126 ASCII units then a character of two UTF-16 units: it would cross 127 and is dropped.
    const std::string text = std::string(126, 'a') + "\U0001F3AE" + "b";
    // 126 + 2 units would be 128, so the emoji is dropped and the b after it goes too.
    EXPECT_EQ(platform::cut_to_utf16_units(text, 127), std::string(126, 'a'));
    EXPECT_EQ(platform::cut_to_utf16_units(std::string(127, 'a') + "b", 127), std::string(127, 'a'));
    // U+00B7 takes two UTF-8 bytes but one UTF-16 unit, so a limit of 1 keeps one.
    EXPECT_EQ(platform::cut_to_utf16_units("\u00b7\u00b7", 1), "\u00b7");
    // The second input ends in malformed UTF-8; only the converted length is held to 127.
    for (const auto& s : {std::string(300, 'x'), std::string(100, 'x') + std::string(40, '\xC3')}) {
        EXPECT_LE(common::utf8_to_utf16(platform::cut_to_utf16_units(s, 127)).size(), 127u);
    }
}

TEST(TrayMenu, EntriesFollowTheState) {
    TrayState s = state(1, 3, true, 50, false);
    s.window_visible = true;
    s.cloak_active = true;
    s.hidhide_installed = false;
    const auto entries = menu_entries(s);
    ASSERT_EQ(entries.size(), 10u);
    // Id 0 marks a separator, three of them among the ten entries. Ids 1002, 1003, 1004 and 1007
    // are the four mode lines, in emulation order 0..3.
    const std::vector<std::uint32_t> ids{1001, 0, 1002, 1003, 1004, 1007, 0, 1005, 0, 1006};
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(entries[i].id, ids[i]) << i;
    EXPECT_EQ(entries[0].text, "Hide to Tray");
    EXPECT_EQ(entries[2].text, "Mode: Off (Passthrough)");
    EXPECT_EQ(entries[5].text, "Mode: DualSense");
    EXPECT_EQ(entries[9].text, "Quit Tindrale");
    for (std::size_t i : {2u, 3u, 4u}) EXPECT_FALSE(entries[i].checked) << i;
    EXPECT_TRUE(entries[5].checked);
    EXPECT_TRUE(entries[7].checked);  // cloaking shown as on and greyed without HidHide
    EXPECT_TRUE(entries[7].greyed);

    // A hidden window flips the first line to Show, emulation 0 checks the passthrough line, and
    // HidHide present lifts the grey.
    s.window_visible = false;
    s.hidhide_installed = true;
    s.emulation = 0;
    const auto hidden = menu_entries(s);
    EXPECT_EQ(hidden[0].text, "Show Tindrale");
    EXPECT_TRUE(hidden[2].checked);
    EXPECT_FALSE(hidden[7].greyed);
}

TEST(TrayMenu, ChosenIdsMapToCommandBytes) {
    // The mode ids map to bytes 0..3, matching the emulation numbers. 1000, 1008 and 0 give no
    // command.
    const std::vector<std::pair<std::uint32_t, std::optional<std::uint8_t>>> table = {
        {1000, std::nullopt}, {1001, 5}, {1002, 0}, {1003, 1}, {1004, 2},
        {1005, 7},            {1006, 8}, {1007, 3}, {1008, std::nullopt}, {0, std::nullopt},
    };
    for (const auto& [id, byte] : table) {
        const auto command = command_for_menu_id(id);
        ASSERT_EQ(command.has_value(), byte.has_value()) << id;
        if (byte) {
            EXPECT_EQ(static_cast<std::uint8_t>(*command), *byte) << id;
        }
    }
}

TEST(TrayIconKey, RedrawOnlyWhenTheGaugeChanges) {
    const IconKey none{};
    const IconKey shown57 = icon_key(state(1, 1, true, 57, false));
    EXPECT_EQ(shown57, (IconKey{1, 57, false}));
    // With a count of 0, the key clears has_controller and charging even though the state sets
    // both.
    EXPECT_EQ(icon_key(state(0, 1, true, 57, true)).has_controller, 0);  // nothing connected
    EXPECT_FALSE(icon_key(state(0, 1, true, 57, true)).charging);
    EXPECT_TRUE(needs_redraw(none, shown57));
    EXPECT_FALSE(needs_redraw(shown57, shown57));
    EXPECT_TRUE(needs_redraw(shown57, IconKey{1, 58, false}));
    EXPECT_TRUE(needs_redraw(shown57, IconKey{1, 57, true}));
    // Without a controller the percent is not drawn, so a change in it asks for no redraw.
    EXPECT_FALSE(needs_redraw(IconKey{0, 10, false}, IconKey{0, 90, false}));  // percent unused
    // A state that differs only in window or cloak does not touch the icon.
    TrayState a = state(1, 1, true, 57, false);
    TrayState b = a;
    b.window_visible = !a.window_visible;
    b.cloak_active = !a.cloak_active;
    EXPECT_FALSE(needs_redraw(icon_key(a), icon_key(b)));
}

TEST(TrayNotifications, AtMostEightTheOldestGoesFirst) {
    NotificationQueue queue;
    // Nine pushes into room for eight drop the oldest, t1; the third field cycles 0, 1, 2.
    for (int i = 1; i <= 9; ++i) queue.push({std::string("t").append(std::to_string(i)), "body", static_cast<std::uint8_t>(i % 3)});
    const auto all = queue.take_all();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all.front().title, "t2");
    EXPECT_EQ(all.back().title, "t9");
    // take_all leaves the queue empty.
    EXPECT_TRUE(queue.take_all().empty());
}

}  // namespace
}  // namespace tindrale::tray
