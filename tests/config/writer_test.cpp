/*
 * Tests the TOML writer for the application config. It compares settings_to_toml and
 * profile_to_toml output byte for byte against a hand-written fixture and against hand-built text.
 * It checks the exact spellings of format_float and format_string and reads each value back
 * through read_app_config_text or read_named_profile_text. It also checks the header, inline-array
 * and piecewise-layout rules of render_toml and TomlLayout. Each round-trip test relies on the
 * reader accepting everything the writer emits.
 */
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/reader.h"
#include "config/serialize.h"
#include "config/store.h"
#include "config/toml_writer.h"

namespace tindrale::config {
namespace {

// Reads in binary mode so line endings are compared exactly. A file that fails to open yields an
// empty string, which the golden test guards against with ASSERT_FALSE.
std::string fixture(const char* name) {
    std::ifstream in(std::string(TINDRALE_SOURCE_DIR) + "/tests/config/fixtures/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Records a missing result with EXPECT_TRUE instead of aborting and returns an empty string, so
// the caller keeps running and its later comparisons fail visibly.
std::string settings_text(const AppConfig& c) {
    auto t = settings_to_toml(c);
    EXPECT_TRUE(t);
    return t ? t.value() : std::string();
}

// The text between the first line that starts with `from` and the first later line starting with `to`.
std::string section_run(const std::string& text, const std::string& from, const std::string& to) {
    // Searching for a leading newline means a match at offset zero is never found. If a is npos, a
    // + 1 wraps to zero, which is harmless because the npos check follows.
    const auto a = text.find("\n" + from);
    const auto b = text.find("\n" + to, a + 1);
    if (a == std::string::npos || b == std::string::npos) return "<missing>";
    // Keeps the `from` line and runs through the newline before `to`. For example, in
    // "x\n[a]\nv\n[b]" with from "[a" and to "[b", a = 1 and b = 7, so the result is "[a]\nv\n".
    return text.substr(a + 1, b - a);
}

// Because the golden is hand-written, any change to key order, blank lines or number spelling in
// the defaults shows up here.
TEST(ConfigWriter, DefaultSettingsFileMatchesTheHandWrittenGolden) {
    const std::string golden = fixture("default_profiles.toml");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(settings_text(AppConfig::defaults()), golden);
}

TEST(ConfigWriter, ExportOfTheDefaultProfile) {
    // A profile with no linked_exe writes no linked_exe line, so the name is followed directly by
    // the [settings] table.
    auto t = profile_to_toml(NamedProfile{"Default", std::nullopt, {}});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rfind("name = \"Default\"\n\n[settings]\nemulation = \"Xbox360\"\noverride_lightbar = false\n", 0), 0u);
    // The same body as the settings file, with key paths starting at settings.
    const std::string golden = fixture("default_profiles.toml");
    std::string expected = golden.substr(golden.find("[profiles.settings]"));
    // 17 is the length of "profiles.settings". The search restarts from the beginning each time
    // and ends because the replacement "settings" cannot form a new match.
    for (std::size_t at; (at = expected.find("profiles.settings")) != std::string::npos;) expected.replace(at, 17, "settings");
    EXPECT_EQ(t.value(), "name = \"Default\"\n\n" + expected);
}

TEST(ConfigWriter, ActionsAndMacrosLayout) {
    AppConfig c;
    // Relies on a default-constructed AppConfig already holding at least one profile.
    auto& a = c.profiles[0].settings.action_map;
    a.cross = ButtonAction::Key{65, 3, false};
    a.l2 = ButtonAction::Media{MediaKey::VolumeUp};
    ButtonAction::Macro m;
    m.len = 2;
    m.steps[0] = MacroStep{65, 0, 50};
    m.steps[1] = MacroStep{66, 0, 50};
    a.r1 = m;
    // The writer emits every macro slot, not just the first len. Here 2 filled slots plus 6 zeroed
    // ones fill the 8-slot array.
    std::string empty_steps;
    for (int i = 0; i < 6; ++i)
        empty_steps += "\n[[profiles.settings.action_map.r1.Macro.steps]]\nvk = 0\nmodifiers = 0\ndelay_ms = 0\n";
    // Buttons follow the key order: cross, ..., r1, l2, ...
    const std::string expected =
        "[profiles.settings.action_map.cross.Key]\n"
        "vk = 65\n"
        "modifiers = 3\n"
        "hold = false\n"
        "\n"
        "[profiles.settings.action_map.r1.Macro]\n"
        "len = 2\n"
        "\n"
        "[[profiles.settings.action_map.r1.Macro.steps]]\n"
        "vk = 65\n"
        "modifiers = 0\n"
        "delay_ms = 50\n"
        "\n"
        "[[profiles.settings.action_map.r1.Macro.steps]]\n"
        "vk = 66\n"
        "modifiers = 0\n"
        "delay_ms = 50\n" +
        empty_steps +
        "\n"
        "[profiles.settings.action_map.l2]\n"
        "Media = \"VolumeUp\"\n"
        "\n";
    const std::string text = settings_text(c);
    // Buttons left without an action emit nothing, so only the three set buttons appear between
    // action_map and turbo.
    EXPECT_EQ(section_run(text, "[profiles.settings.action_map", "[profiles.settings.turbo]"), expected);
    // action_map has sub-tables but no plain values, so it gets no header of its own.
    EXPECT_EQ(text.find("[profiles.settings.action_map]"), std::string::npos);

    // Only the one action on l2: its entry and nothing else under action_map.
    AppConfig one;
    // The Key fields are written in the order vk, modifiers, hold.
    one.profiles[0].settings.action_map.l2 = ButtonAction::Key{112, 0, true};
    EXPECT_EQ(section_run(settings_text(one), "[profiles.settings.action_map", "[profiles.settings.turbo]"),
              "[profiles.settings.action_map.l2.Key]\nvk = 112\nmodifiers = 0\nhold = true\n\n");
}

TEST(ConfigWriter, MacroSlotsAfterLenSurviveSaveAndLoad) {
    AppConfig c;
    ButtonAction::Macro m;
    m.len = 2;
    // Slots past len hold distinct values, so whole-config equality proves they are written and
    // read back unchanged.
    for (std::uint16_t i = 0; i < 8; ++i) m.steps[i] = MacroStep{static_cast<std::uint16_t>(0x41 + i), 1, static_cast<std::uint16_t>(i * 10)};
    c.profiles[0].settings.action_map.dpad_right = m;
    ButtonAction::Macro big;
    // A len larger than the slot count is written exactly as given.
    big.len = 12;
    c.profiles[0].settings.action_map.dpad_left = big;
    auto back = read_app_config_text(settings_text(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.value(), c);
    EXPECT_NE(settings_text(c).find("len = 12\n"), std::string::npos);
}

TEST(ConfigWriter, FloatSpelling) {
    struct Case {
        double value;
        const char* text;
    };
    // A widened float prints the double's shortest round-trip digits (0.05f gives
    // 0.05000000074505806). Integral values gain ".0", no exponent form is used even for FLT_MAX,
    // and NaN of either sign prints "nan".
    const Case cases[] = {
        {static_cast<double>(0.05f), "0.05000000074505806"},
        {static_cast<double>(0.8f), "0.800000011920929"},
        {0.75, "0.75"},
        {1.0, "1.0"},
        {8000.0, "8000.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {static_cast<double>(1e-7f), "0.00000010000000116860974"},
        {static_cast<double>(1e20f), "100000002004087734272.0"},
        {static_cast<double>(std::numeric_limits<float>::max()), "340282346638528859811704183484516925440.0"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;

    AppConfig cfg;
    auto& p = cfg.profiles[0].settings;
    // These values are checked by classification after the read because NaN never compares equal
    // and -0.0 equals 0.0.
    p.lightbar_brightness = std::numeric_limits<float>::infinity();
    p.rumble_strength = std::numeric_limits<float>::quiet_NaN();
    p.gyro_sensitivity = -0.0f;
    const std::string text = settings_text(cfg);
    EXPECT_NE(text.find("\nlightbar_brightness = inf\n"), std::string::npos);
    EXPECT_NE(text.find("\nrumble_strength = nan\n"), std::string::npos);
    EXPECT_NE(text.find("\ngyro_sensitivity = -0.0\n"), std::string::npos);
    auto back = read_app_config_text(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isinf(back->profiles[0].settings.lightbar_brightness));
    EXPECT_TRUE(std::isnan(back->profiles[0].settings.rumble_strength));
    EXPECT_TRUE(std::signbit(back->profiles[0].settings.gyro_sensitivity));
}

TEST(ConfigWriter, StringSpelling) {
    struct Case {
        std::string value;
        std::string text;
    };
    const Case cases[] = {
        {"Default", "\"Default\""},
        {"", "\"\""},
        {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xAE", "\"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xAE\""},
        {"C:\\Games\\game.exe", "'C:\\Games\\game.exe'"},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"it's C:\\x", "\"it's C:\\\\x\""},
        {"a\tb\nc\x01\x7F", "\"a\\tb\\nc\\u0001\\u007F\""},
        {"back\\slash\nline", "\"back\\\\slash\\nline\""},
    };
    for (const auto& c : cases) {
        auto f = format_string(c.value);
        ASSERT_TRUE(f) << c.value;
        EXPECT_EQ(f.value(), c.text) << c.value;
        // Each spelling reads back as the same text.
        auto back = read_named_profile_text("name = " + f.value() + "\nsettings = {}");
        ASSERT_TRUE(back) << f.value();
        EXPECT_EQ(back->name, c.value);
    }
    // A byte sequence that is not valid UTF-8 makes format_string fail, and that failure carries
    // up through settings_to_toml.
    EXPECT_FALSE(format_string("bad \xFF byte"));
    AppConfig bad;
    bad.profiles[0].name = "\xC3";
    EXPECT_FALSE(settings_to_toml(bad));
}

TEST(ConfigWriter, ProfileLinesAndLists) {
    AppConfig c;
    c.profiles[0].linked_exe = "game.exe";
    c.profiles.push_back(NamedProfile{"Second", std::nullopt, {}});
    const std::string text = settings_text(c);
    // linked_exe appears only for the profile that sets it, and each [[profiles]] block follows
    // the previous one after a blank line.
    EXPECT_NE(text.find("\n[[profiles]]\nname = \"Default\"\nlinked_exe = \"game.exe\"\n\n[profiles.settings]\n"),
              std::string::npos);
    EXPECT_NE(text.find("rate_hz = 12\n\n[[profiles]]\nname = \"Second\"\n\n[profiles.settings]\n"), std::string::npos);
    EXPECT_EQ(text.find("linked_exe", text.find("name = \"Second\"")), std::string::npos);
    // Integer arrays such as the lightbar colour are laid out one item per line with four-space
    // indents and a trailing comma.
    EXPECT_NE(text.find("\nlightbar_rgb = [\n    0,\n    96,\n    255,\n]\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);

    AppConfig none;
    none.profiles.clear();
    // With no profiles there is no array-of-tables header to write, so an inline empty array
    // follows the last root key.
    EXPECT_TRUE(settings_text(none).ends_with("dsx_udp_port = 6969\nprofiles = []\n"));
}

TEST(ConfigWriter, TreeLayoutRules) {
    // A table with keys but no plain values has no header; an empty one does.
    TomlTable inner;
    inner.add("k", TomlValue{std::int64_t{1}});
    TomlTable mid;
    mid.add("inner", TomlValue{inner});
    mid.add("empty", TomlValue{TomlTable{}});
    TomlTable root;
    root.add("mid", TomlValue{mid});
    root.add("one", TomlValue{TomlArray{{TomlValue{std::string("x")}}}});
    root.add("mixed", TomlValue{TomlArray{{TomlValue{std::int64_t{1}}, TomlValue{inner}}}});
    auto text = render_toml(root);
    ASSERT_TRUE(text);
    // Plain values come before sections even though mid was added first. The all-scalar array
    // stays inline, while the array holding a table is spread over lines with that table written
    // inline.
    EXPECT_EQ(text.value(),
              "one = [\"x\"]\n"
              "mixed = [\n    1,\n    { k = 1 },\n]\n"
              "\n[mid.inner]\nk = 1\n"
              "\n[mid.empty]\n");
}

// A document laid out a piece at a time, the root without its last key and then each element
// of that array of tables, is the text of the whole tree: the settings file is laid out this
// way, one profile at a time.
TEST(ConfigWriter, ElementsLaidOutAfterTheRootReadAsTheWholeTree) {
    TomlTable inner;
    inner.add("k", TomlValue{std::int64_t{1}});
    TomlTable headless;  // keys but no plain values: only its sub-section has a header
    headless.add("inner", TomlValue{inner});
    TomlTable element;
    element.add("name", TomlValue{std::string("a")});
    element.add("sub", TomlValue{inner});
    element.add("odd key", TomlValue{headless});
    element.add("steps", TomlValue{TomlArray{{TomlValue{inner}, TomlValue{inner}}}});
    // The elements cover an ordinary table, one with only sub-sections, and an empty one.
    const std::vector<TomlTable> elements{element, headless, TomlTable{}};

    TomlTable plain_root;
    plain_root.add("flag", TomlValue{true});
    plain_root.add("table", TomlValue{inner});
    struct Case {
        const char* what;
        TomlTable root;
        std::string array_key;
    };
    const Case cases[] = {
        {"after plain values and a section", plain_root, "profiles"},
        {"as the first thing in the text", TomlTable{}, "profiles"},
        {"under a key that needs quotes", plain_root, "my profiles"},
    };
    for (const Case& c : cases) {
        TomlTable whole = c.root;
        TomlArray array;
        for (const TomlTable& e : elements) array.items.push_back(TomlValue{e});
        whole.add(c.array_key, TomlValue{array});
        auto expected = render_toml(whole);
        ASSERT_TRUE(expected) << c.what;

        TomlLayout layout;
        ASSERT_TRUE(layout.add_root(c.root)) << c.what;
        for (const TomlTable& e : elements) ASSERT_TRUE(layout.add_root_array_element(c.array_key, e)) << c.what;
        // Size is checked first because take consumes the layout through an rvalue.
        EXPECT_EQ(layout.size(), expected.value().size()) << c.what;
        EXPECT_EQ(std::move(layout).take(), expected.value()) << c.what;
    }
}

}  // namespace
}  // namespace tindrale::config
