/*
 * Checks the text readers for controller profiles and the whole app configuration: which TOML
 * documents they accept, what values come out, and the exact or partly fixed wording of their
 * errors. Small helpers reduce a read result either to one string ("<ok>" or the error message) or
 * to the read value, so most tests are tables of document and expected outcome. The cases cover
 * several areas. Enumerations may be written as a string or as a one-key table. Arrays may stand
 * in for records by position. Unknown keys are skipped. The first failure in text order is the one
 * reported. Errors carry a key path and a position. NaN keeps its sign and floats are rounded. Two
 * checks run before parsing: one refuses non-ASCII characters outside strings, the other refuses
 * deep nesting.
 */
#include "config/reader.h"

#include <bit>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "config/text_guard.h"
#include "config/toml_reader.h"

namespace tindrale::config {
namespace {

// What reading a document gave: "<ok>" or the error message.
std::string profile_error(std::string_view doc) {
    // Folds the result into one string so a case table can use EXPECT_EQ. A document that reads
    // shows up as "<ok>" in the failure output instead of as an empty message.
    auto r = read_controller_profile_text(doc);
    return r ? "<ok>" : r.error().message;
}

// Same folding as profile_error, for the top-level application document with its profile list.
std::string app_error(std::string_view doc) {
    auto r = read_app_config_text(doc);
    return r ? "<ok>" : r.error().message;
}

// On failure this records a non-fatal expectation that shows the document and the error's full
// to_string text. It then returns a default-built profile so the calling test can keep going and
// report later mismatches too.
ControllerProfile profile_ok(std::string_view doc) {
    auto r = read_controller_profile_text(doc);
    EXPECT_TRUE(r) << doc << "\n-> " << (r ? "" : r.error().to_string());
    return r ? r.value() : ControllerProfile{};
}

// Application-level counterpart of profile_ok, with the same non-fatal failure and default-built
// return.
AppConfig app_ok(std::string_view doc) {
    auto r = read_app_config_text(doc);
    EXPECT_TRUE(r) << doc << "\n-> " << (r ? "" : r.error().to_string());
    return r ? r.value() : AppConfig{};
}

// Variant lists shared by several expected messages. They hold backquoted names in declaration
// order, and "one of" is used when there are more than two names.
constexpr const char* kEmulationList = "one of `None`, `Xbox360`, `DualShock4`, `DualSense`";
constexpr const char* kActionList = "one of `None`, `Key`, `Media`, `Macro`";

// Messages whose whole text is fixed.
struct ExactCase {
    // A whole TOML document, read as a controller profile. The message must match the reader's
    // error text character for character.
    std::string doc;
    std::string message;
};

// Every message here is fully fixed, so the whole text is compared.
TEST(ConfigReader, FixedMessagesOfProfileSettings) {
    // The Macro step array must hold exactly 8 entries, so a 7-entry array triggers the length
    // error while an 8-entry one gets past it to the next check.
    const std::string steps7 = "[{}, {}, {}, {}, {}, {}, {}]";
    const std::string steps8 = "[{}, {}, {}, {}, {}, {}, {}, {}]";
    // Enum strings must match a variant name exactly: case and trailing spaces count, and an empty
    // string is unknown. The table form needs exactly one key whose value is an empty table or
    // empty array. Any other kind of value gives "wanted string or table". Record variants report
    // missing fields, unexpected keys and positional length, each by its own message.
    const std::vector<ExactCase> cases = {
        // enumerations, string form
        {"emulation = \"xbox360\"", std::string("unknown variant `xbox360`, expected ") + kEmulationList},
        {"emulation = \"Xbox360 \"", std::string("unknown variant `Xbox360 `, expected ") + kEmulationList},
        {"emulation = \"\"", std::string("unknown variant ``, expected ") + kEmulationList},
        {"gyro_output = \"Keyboard\"", "unknown variant `Keyboard`, expected `Mouse` or `RightStick`"},
        {"bt_audio_route = \"Loud\"", "unknown variant `Loud`, expected one of `Auto`, `Both`, `Speaker`, `Headphones`"},
        {"bt_mic_route = \"x\"", "unknown variant `x`, expected one of `Auto`, `Internal`, `Headset`"},
        {"left_stick = { curve = \"Steep\" }",
         "unknown variant `Steep`, expected one of `Linear`, `Quadratic`, `Cubic`, `Aggressive`"},
        {"turbo = { target = \"PS\" }",
         "unknown variant `PS`, expected one of `None`, `Cross`, `Circle`, `Square`, `Triangle`, `L1`, `R1`, `L2`, `R2`, "
         "`L3`, `R3`, `Options`, `Create`, `Touchpad`, `MicMute`, `DpadUp`, `DpadDown`, `DpadLeft`, `DpadRight`"},
        // enumerations, table form
        {"emulation = {}", "wanted exactly 1 element, found 0 elements"},
        {"emulation = { Xbox360 = {}, DualSense = {} }", "wanted exactly 1 element, more than 1 element"},
        {"emulation = { Xbox360 = 1 }", "expected table, found integer"},
        {"emulation = { Xbox360 = 1.5 }", "expected table, found float"},
        {"emulation = { Xbox360 = \"\" }", "expected table, found string"},
        {"emulation = { Xbox360 = false }", "expected table, found boolean"},
        {"emulation = { Xbox360 = 1979-05-27 }", "expected table, found datetime"},
        {"emulation = { Xbox360 = [1] }", "expected empty table"},
        {"emulation = { Xbox360 = [{}] }", "expected empty table"},
        {"emulation = { Xbox360 = { a = 1 } }", "expected empty table"},
        {"[[emulation.Xbox360]]", "expected empty array"},
        {"emulation = { Xbox = {} }", std::string("unknown variant `Xbox`, expected ") + kEmulationList},
        {"[emulation]", "wanted exactly 1 element, found 0 elements"},
        {"[emulation]\nXbox360 = {}\nother = 1", "wanted exactly 1 element, more than 1 element"},
        {"[emulation]\nxbox = {}", std::string("unknown variant `xbox`, expected ") + kEmulationList},
        {"emulation = 1", "wanted string or table"},
        {"emulation = 1.0", "wanted string or table"},
        {"emulation = true", "wanted string or table"},
        {"emulation = 1979-05-27T07:32:00Z", "wanted string or table"},
        {"emulation = []", "wanted string or table"},
        {"[[emulation]]", "wanted string or table"},
        // arrays
        {"lightbar_rgb = [1, 2]", "invalid length 2, expected an array of length 3"},
        {"lightbar_rgb = []", "invalid length 0, expected an array of length 3"},
        // button actions
        {"action_map = { cross = \"Bogus\" }", std::string("unknown variant `Bogus`, expected ") + kActionList},
        {"action_map = { cross = {} }", "wanted exactly 1 element, found 0 elements"},
        {"action_map = { cross = { Key = { vk = 65 }, Media = \"VolumeUp\" } }",
         "wanted exactly 1 element, more than 1 element"},
        {"[action_map.cross]\nKey = { vk = 65 }\nMedia = \"VolumeUp\"", "wanted exactly 1 element, more than 1 element"},
        {"action_map = { cross = { Foo = {} } }", std::string("unknown variant `Foo`, expected ") + kActionList},
        {"action_map = { cross = 5 }", "wanted string or table"},
        {"action_map = { cross = [] }", "wanted string or table"},
        {"action_map = { cross = { None = 1 } }", "expected table, found integer"},
        {"action_map = { cross = { None = { a = 1 } } }", "expected empty table"},
        {"action_map = { cross = { Key = { modifiers = 1 } } }", "missing field `vk`"},
        {"action_map = { cross = { Key = 1979-05-27 } }", "missing field `vk`"},
        {"action_map = { cross = { Key = { vk = 65, extra = 1 } } }",
         "unexpected keys in table: extra, available keys: vk, modifiers, hold"},
        // unknown keys are listed in document order and reported before any value is read
        {"action_map = { cross = { Key = { zz = 1, vk = \"bad\", aa = 2 } } }",
         "unexpected keys in table: zz, aa, available keys: vk, modifiers, hold"},
        {"action_map = { cross = { Key = [] } }", "invalid length 0, expected struct variant ButtonAction::Key with 3 elements"},
        {"action_map = { cross = { Media = \"Loud\" } }",
         "unknown variant `Loud`, expected one of `VolumeUp`, `VolumeDown`, `VolumeMute`, `PlayPause`, `NextTrack`, "
         "`PrevTrack`"},
        {"action_map = { cross = { Macro = { len = 1 } } }", "missing field `steps`"},
        {"action_map = { cross = { Macro = {} } }", "missing field `steps`"},
        {"action_map = { cross = { Macro = 1979-05-27 } }", "missing field `steps`"},
        {"action_map = { cross = { Macro = { steps = " + steps8 + " } } }", "missing field `len`"},
        {"action_map = { cross = { Macro = { steps = " + steps7 + ", len = 1 } } }",
         "invalid length 7, expected an array of length 8"},
        {"action_map = { cross = { Macro = { len = 1, foo = 2 } } }",
         "unexpected keys in table: foo, available keys: steps, len"},
        {"action_map = { cross = { Macro = [" + steps8 + "] } }",
         "invalid length 1, expected struct variant ButtonAction::Macro with 2 elements"},
        {"action_map = { cross = { Macro = [] } }",
         "invalid length 0, expected struct variant ButtonAction::Macro with 2 elements"},
    };
    // The document is streamed after the check, so a failure names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(profile_error(c.doc), c.message) << c.doc;
}

// Messages whose placeholders are worded by the reader: the fixed part and the expected text.
struct ShapeCase {
    // Only the fixed start of the message and, where given, its ending are compared. The middle
    // names the offending value in the reader's own words, so it is left unpinned.
    const char* doc;
    const char* prefix;
    const char* expected;  // the "expected ..." text that must end the message, or ""
};

// Out-of-range integers give "invalid value". A value of the wrong kind gives "invalid type", and
// where a record was wanted the message ends by naming its struct.
TEST(ConfigReader, GeneralMessagesNameWhatWasExpected) {
    // A float such as 4.0 is not accepted where an integer is wanted, and neither a string nor an
    // integer stands in for a boolean.
    const ShapeCase cases[] = {
        {"player_leds = 256", "invalid value: ", ""},
        {"player_leds = -1", "invalid value: ", ""},
        {"player_leds = 4.0", "invalid type: ", ""},
        {"idle_dim_secs = 65536", "invalid value: ", ""},
        {"lightbar_rgb = [1, 2, 256]", "invalid value: ", ""},
        {"lightbar_brightness = \"1.0\"", "invalid type: ", ""},
        {"lightbar_brightness = true", "invalid type: ", ""},
        {"override_lightbar = 1", "invalid type: ", ""},
        {"override_lightbar = \"true\"", "invalid type: ", ""},
        {"left_stick = \"x\"", "invalid type: ", "expected struct StickTuning"},
        {"left_stick = 1", "invalid type: ", "expected struct StickTuning"},
        {"triggers = true", "invalid type: ", "expected struct TriggerTuning"},
        {"left_custom_trigger = 2.5", "invalid type: ", "expected struct CustomTriggerConfig"},
        {"button_map = \"identity\"", "invalid type: ", "expected struct ButtonMap"},
        {"action_map = 0", "invalid type: ", "expected struct ActionMap"},
        {"turbo = false", "invalid type: ", "expected struct TurboConfig"},
        {"lightbar_rgb = { r = 1 }", "invalid type: ", "expected an array of length 3"},
        {"lightbar_rgb = \"#0060ff\"", "invalid type: ", "expected an array of length 3"},
        {"[[lightbar_rgb]]", "invalid type: ", ""},
        {"action_map = { cross = \"Key\" }", "invalid type: ", "expected struct variant ButtonAction::Key"},
        {"action_map = { cross = \"Macro\" }", "invalid type: ", "expected struct variant ButtonAction::Macro"},
        {"action_map = { cross = \"Media\" }", "invalid type: ", ""},
        {"action_map = { cross = { Key = 65 } }", "invalid type: ", "expected struct variant ButtonAction::Key"},
        {"action_map = { cross = { Macro = \"x\" } }", "invalid type: ", "expected struct variant ButtonAction::Macro"},
        {"action_map = { cross = { Macro = { steps = \"x\", len = 1 } } }", "invalid type: ",
         "expected an array of length 8"},
        {"action_map = { cross = { Macro = { steps = [65, {}, {}, {}, {}, {}, {}, {}], len = 1 } } }", "invalid type: ",
         "expected struct MacroStep"},
        {"action_map = { cross = { Macro = { steps = [{}, {}, {}, {}, {}, {}, {}, {}], len = 256 } } }",
         "invalid value: ", ""},
    };
    for (const auto& c : cases) {
        const std::string m = profile_error(c.doc);
        // rfind with position 0 only looks for a match at the very start, so a result of 0 means
        // the message begins with the prefix.
        EXPECT_EQ(m.rfind(c.prefix, 0), 0u) << c.doc << " -> " << m;
        // The reader joins the found part and the expected part with ", ". Putting that separator
        // into the tail keeps a mere substring match from passing.
        const std::string tail = std::string(", ") + c.expected;
        // An empty expected text means the ending varies, so only the prefix is checked.
        if (*c.expected) {
            EXPECT_TRUE(m.ends_with(tail)) << c.doc << " -> " << m;
        }
    }
}

// Errors from the top-level document and from its profile entries.
TEST(ConfigReader, MessagesOfTheDocumentAndProfiles) {
    // In positional form a profile needs its three fields (name, linked_exe, settings), so arrays
    // of length 2 or 0 are refused. A bad value in the first profile is reported ahead of the
    // second profile's missing name.
    const ExactCase cases[] = {
        {"[[profiles]]\nname = \"A\"", "missing field `settings`"},
        {"[[profiles]]\nlinked_exe = \"a.exe\"", "missing field `name`"},
        {"profiles = [[\"A\", \"a.exe\"]]", "invalid length 2, expected struct NamedProfile with 3 elements"},
        {"profiles = [[]]", "invalid length 0, expected struct NamedProfile with 3 elements"},
        // a bad value wins over a missing key of a later profile
        {"[[profiles]]\nname = \"A\"\n[profiles.settings]\nplayer_leds = \"x\"\n[[profiles]]\nsettings = {}",
         "<bad value>"},
    };
    for (const auto& c : cases) {
        const std::string m = app_error(c.doc);
        // "<bad value>" marks the case whose message wording depends on the value, so only its
        // prefix is checked.
        if (c.message == "<bad value>") {
            EXPECT_EQ(m.rfind("invalid type: ", 0), 0u) << m;
        } else {
            EXPECT_EQ(m, c.message) << c.doc;
        }
    }
    // A single [profiles] header makes profiles a table rather than an array of tables, so the
    // reader asks for a sequence.
    const std::string seq = app_error("[profiles]\nname = \"A\"\nsettings = {}");
    EXPECT_EQ(seq.rfind("invalid type: ", 0), 0u) << seq;
    EXPECT_TRUE(seq.ends_with(", expected a sequence")) << seq;
    // dsu_port is refused above 65535, and active_profile must be a string.
    EXPECT_EQ(app_error("dsu_port = 65536").rfind("invalid value: ", 0), 0u);
    EXPECT_EQ(app_error("active_profile = 5").rfind("invalid type: ", 0), 0u);
}

TEST(ConfigReader, FirstFailureInDocumentOrderWins) {
    // toml++ sorts keys; the reader must still report the earlier value in the text.
    EXPECT_EQ(profile_error("player_leds = 300\nemulation = \"x\"").rfind("invalid value: ", 0), 0u);
    // The same two faults in the other order are reported the other way round. The choice follows
    // the text, not the parser's key order.
    EXPECT_EQ(profile_error("emulation = \"x\"\nplayer_leds = 300").rfind("unknown variant", 0), 0u);
}

TEST(ConfigReader, ErrorCarriesKeyPathAndPosition) {
    // The second profile's stick table holds a string where a number is wanted.
    auto r = read_app_config_text(
        "[[profiles]]\nname = \"A\"\nsettings = {}\n"
        "[[profiles]]\nname = \"B\"\n[profiles.settings.left_stick]\ndeadzone = \"wide\"\n");
    ASSERT_FALSE(r);
    // The key path holds names only. It has no array index for the second profile, so line and
    // column are what tell the two profiles apart.
    EXPECT_EQ(r.error().key_path, (std::vector<std::string>{"profiles", "settings", "left_stick", "deadzone"}));
    EXPECT_EQ(r.error().line, 7u);
    EXPECT_EQ(r.error().column, 12u);

    // An unknown name used as a table key is reported at the key.
    auto k = read_controller_profile_text("[emulation]\n  Xbox = {}\n");
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().line, 2u);
    EXPECT_EQ(k.error().column, 3u);
}

TEST(ConfigReader, EmptyDocumentIsTheDefaultConfiguration) {
    // A document with no keys at all, including one that is only a comment, equals the full
    // default configuration, default profile list included.
    EXPECT_EQ(app_ok(""), AppConfig::defaults());
    EXPECT_EQ(app_ok("# nothing but a comment\n"), AppConfig::defaults());
    // Setting one top-level key leaves the other keys, including the profile list, at their
    // defaults.
    const AppConfig only_active = app_ok("active_profile = \"Racing\"");
    EXPECT_EQ(only_active.active_profile, "Racing");
    EXPECT_EQ(only_active.profiles, AppConfig::defaults().profiles);
}

TEST(ConfigReader, TurboRateDependsOnWhetherTheTableIsThere) {
    // With no turbo key the profile-level default applies, and its rate is 12. Once a turbo table
    // or array is present, missing fields take the record's own defaults, where the rate is 10.
    EXPECT_EQ(profile_ok("").turbo, (TurboConfig{false, PadButton::Cross, 12}));
    EXPECT_EQ(profile_ok("turbo = {}").turbo, (TurboConfig{false, PadButton::Cross, 10}));
    EXPECT_EQ(profile_ok("turbo = { enabled = true }").turbo, (TurboConfig{true, PadButton::Cross, 10}));
    // Positional turbo fields run enabled, target, rate_hz. Missing trailing positions take record
    // defaults, and extra trailing elements are ignored even when they are of another kind.
    EXPECT_EQ(profile_ok("turbo = [true]").turbo, (TurboConfig{true, PadButton::Cross, 10}));
    EXPECT_EQ(profile_ok("turbo = [true, \"R2\", 5, \"ignored\"]").turbo, (TurboConfig{true, PadButton::R2, 5}));
    EXPECT_EQ(profile_ok("[turbo]\nrate_hz = 30").turbo, (TurboConfig{false, PadButton::Cross, 30}));
    // A positional profile too short to hold turbo keeps the profile default.
    auto a = read_app_config_text("profiles = [[\"A\", \"\", []]]");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->profiles[0].settings, ControllerProfile::defaults());
}

TEST(ConfigReader, PositionalRecords) {
    // A one-element array fills only the first field, deadzone. Every other field keeps the
    // StickTuning default.
    ControllerProfile p = profile_ok("left_stick = [0.1]");
    StickTuning expected;
    expected.deadzone = 0.1f;
    EXPECT_EQ(p.left_stick, expected);

    // Seven positions fill the seven fields in declaration order. The eighth element, a table with
    // an unknown key, is ignored.
    p = profile_ok("right_stick = [0.2, 0.1, 0.05, \"Axial\", true, false, \"Cubic\", { any = 1 }]");
    EXPECT_EQ(p.right_stick, (StickTuning{0.2f, 0.1f, 0.05f, DeadzoneShape::Axial, true, false, ResponseCurve::Cubic}));
    // Only the first trigger value is given; the second keeps its default of 255.
    EXPECT_EQ(profile_ok("triggers = [10]").triggers, (TriggerTuning{10, 255}));
    // Two positions set the mode and the next field. The four remaining fields keep the defaults
    // shown (6, 5, 7, 30).
    EXPECT_EQ(profile_ok("left_custom_trigger = [\"Bow\", 2]").left_custom_trigger,
              (CustomTriggerConfig{CustomTriggerMode::Bow, 2, 6, 5, 7, 30}));
    // Positions 1 and 2 of a button_map array are cross and circle. Buttons not listed keep their
    // identity mapping, as square does here.
    p = profile_ok("button_map = [\"Circle\", \"Cross\"]");
    EXPECT_EQ(p.button_map.cross, PadButton::Circle);
    EXPECT_EQ(p.button_map.circle, PadButton::Cross);
    EXPECT_EQ(p.button_map.square, PadButton::Square);
    // Position 2 of the action map is circle. Its value uses the one-key table form of a Media
    // action.
    p = profile_ok("action_map = [\"None\", { Media = \"NextTrack\" }]");
    EXPECT_EQ(p.action_map.circle, (ButtonAction{ButtonAction::Media{MediaKey::NextTrack}}));

    // The first profile is an array with two extra trailing elements, which are ignored. The
    // second is a table whose settings are an empty array. Both settings come out as the defaults.
    auto a = app_ok("profiles = [[\"Race\", \"game.exe\", {}, 1979-05-27, [1, 2]], { name = \"B\", settings = [] }]");
    ASSERT_EQ(a.profiles.size(), 2u);
    EXPECT_EQ(a.profiles[0].name, "Race");
    EXPECT_EQ(a.profiles[0].linked_exe, std::optional<std::string>("game.exe"));
    EXPECT_EQ(a.profiles[0].settings, ControllerProfile::defaults());
    EXPECT_EQ(a.profiles[1].settings, ControllerProfile::defaults());

    // Whole profile settings by position: emulation first, override_lightbar second.
    auto b = app_ok("profiles = [[\"A\", \"a.exe\", [\"DualSense\", true]]]");
    EXPECT_EQ(b.profiles[0].settings.emulation, EmulationMode::DualSense);
    EXPECT_TRUE(b.profiles[0].settings.override_lightbar);
}

// Every accepted spelling of an enum, from plain string to table header and dotted key.
TEST(ConfigReader, EnumerationForms) {
    EXPECT_EQ(profile_ok("emulation = \"DualSense\"").emulation, EmulationMode::DualSense);
    EXPECT_EQ(profile_ok("emulation = { Xbox360 = {} }").emulation, EmulationMode::Xbox360);
    // An empty array is taken in place of the empty table for a variant's value.
    EXPECT_EQ(profile_ok("emulation = { None = [] }").emulation, EmulationMode::None);
    EXPECT_EQ(profile_ok("[emulation]\nDualShock4 = {}").emulation, EmulationMode::DualShock4);
    // A dotted key builds the same one-key table as the inline or header forms do.
    EXPECT_EQ(profile_ok("emulation.DualSense = {}").emulation, EmulationMode::DualSense);
    // The name `Both` reads as a value equal to BtAudioRoute::Speaker. That holds in both the
    // string and the table form, so the two names compare equal after reading.
    EXPECT_EQ(profile_ok("bt_audio_route = \"Both\"").bt_audio_route, BtAudioRoute::Speaker);
    EXPECT_EQ(profile_ok("bt_audio_route = { Both = {} }").bt_audio_route, BtAudioRoute::Speaker);
    EXPECT_EQ(profile_ok("bt_audio_route = \"Headphones\"").bt_audio_route, BtAudioRoute::Headphones);
    EXPECT_EQ(profile_ok("gyro_mode = \"TouchpadTouch\"").gyro_mode, GyroActivation::TouchpadTouch);
    EXPECT_EQ(profile_ok("lightbar_mode = \"TriggerReactive\"").lightbar_mode, LightbarMode::TriggerReactive);
    // A quoted key is the same key as its bare spelling.
    EXPECT_EQ(profile_ok("\"emulation\" = \"None\"").emulation, EmulationMode::None);
}

// A float read from "-nan" must keep its sign bit when it is narrowed into the profile's float
// fields.
TEST(ConfigReader, NotANumberKeepsItsSign) {
    struct Case {
        const char* doc;
        bool negative;  // of the first value read: rumble_strength or left_stick.deadzone
        bool second_negative;  // of left_stick.anti_deadzone
    };
    // The cases cover a plain value and a value after a byte-order mark. They also cover a value
    // after a multi-byte string in the same inline table, and keys spread across a header table.
    const Case cases[] = {
        {"rumble_strength = -nan", true, false},
        {"rumble_strength = nan", false, false},
        {"rumble_strength = +nan", false, false},
        {"\xEF\xBB\xBFrumble_strength = -nan", true, false},
        // Columns count code points: the string before the value is longer in bytes.
        {"left_stick = { note = \"\xC3\xA9\xE2\x80\x94\xF0\x9F\x8E\xAE\", deadzone = -nan, anti_deadzone = nan }",
         true, false},
        {"lightbar_speed = nan\n[left_stick]\ndeadzone = nan\nanti_deadzone = -nan\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        const ControllerProfile p = profile_ok(c.doc);
        // The first four cases set rumble_strength and the last two set left_stick.deadzone, so
        // whichever one is NaN is the value under test.
        const float first = std::isnan(p.rumble_strength) ? p.rumble_strength : p.left_stick.deadzone;
        ASSERT_TRUE(std::isnan(first));
        EXPECT_EQ(std::signbit(first), c.negative);
        // Where anti_deadzone is not set to a negative NaN, its sign bit must be clear.
        EXPECT_EQ(std::signbit(p.left_stick.anti_deadzone), c.second_negative);
    }
    // The sign also survives inside a profile that is nested in the application document.
    const AppConfig app = app_ok("[[profiles]]\nname = \"a\"\n[profiles.settings]\nbt_mic_gain = -nan\n");
    ASSERT_EQ(app.profiles.size(), 1u);
    EXPECT_TRUE(std::isnan(app.profiles[0].settings.bt_mic_gain) && std::signbit(app.profiles[0].settings.bt_mic_gain));
}

// Numeric forms of TOML and how they land in the profile's narrower fields.
TEST(ConfigReader, ValueForms) {
    ControllerProfile p = profile_ok("lightbar_brightness = 1");
    // An integer is accepted for a float field. 0x3F800000 is the IEEE single-precision pattern of
    // exactly 1.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.lightbar_brightness), 0x3F800000u);
    // Doubles beyond float range become infinities of the same sign rather than being refused.
    p = profile_ok("lightbar_brightness = 1e300\nlightbar_speed = -1e300\nrumble_strength = nan\ngyro_deadzone = 0.1");
    EXPECT_TRUE(std::isinf(p.lightbar_brightness) && p.lightbar_brightness > 0);
    EXPECT_TRUE(std::isinf(p.lightbar_speed) && p.lightbar_speed < 0);
    EXPECT_TRUE(std::isnan(p.rumble_strength));
    // 0x3DCCCCCD is the single-precision value nearest to 0.1.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.gyro_deadzone), 0x3DCCCCCDu);
    // Rounded to the nearest single-precision value (0.05 as a double rounds to 0x3D4CCCCD).
    EXPECT_EQ(std::bit_cast<std::uint32_t>(profile_ok("left_stick.deadzone = 0.05").left_stick.deadzone), 0x3D4CCCCDu);
    // 16777217 is 2^24 + 1, which single precision cannot hold. It rounds to 2^24 = 16777216,
    // whose pattern is 0x4B800000.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(profile_ok("bt_mic_gain = 16777217").bt_mic_gain), 0x4B800000u);

    // Each integer field is set at its upper bound, and hex, octal and binary forms are accepted:
    // 0x10 = 16, 0o17 = 15, 0b11 = 3.
    p = profile_ok("player_leds = 255\nidle_dim_secs = 65535\nflick_stick_flick_ms = 0x10\nlightbar_rgb = [0, 0o17, 0b11]");
    EXPECT_EQ(p.player_leds, 255);
    EXPECT_EQ(p.idle_dim_secs, 65535);
    EXPECT_EQ(p.flick_stick_flick_ms, 16);
    EXPECT_EQ(p.lightbar_rgb, (std::array<std::uint8_t, 3>{0, 15, 3}));
    // Elements after the third are ignored whatever their kind.
    EXPECT_EQ(profile_ok("lightbar_rgb = [1, 2, 3, \"four\", {}]").lightbar_rgb, (std::array<std::uint8_t, 3>{1, 2, 3}));
    // 65535 is the largest accepted port; 65536 is refused in the document-level message test.
    EXPECT_EQ(app_ok("dsu_port = 65535").dsu_port, 65535);

    // A date-time where a record belongs reads as an empty table.
    EXPECT_EQ(profile_ok("left_stick = 1979-05-27").left_stick, StickTuning{});

    // An empty string for linked_exe is kept as a present, empty value, not as an absent one.
    auto a = app_ok("[[profiles]]\nname = \"A\"\nlinked_exe = \"\"\nsettings = {}");
    EXPECT_EQ(a.profiles[0].linked_exe, std::optional<std::string>(""));
    // TOML drops a newline directly after the opening ''' of a multi-line literal string, so only
    // " multi" remains.
    a = app_ok("[[profiles]]\nname = '''\n multi'''\nsettings = {}");
    EXPECT_EQ(a.profiles[0].name, " multi");
}

TEST(ConfigReader, UnknownKeysAreSkippedAtEveryLevel) {
    // Keys that differ only in case (Active_Profile, Emulation) count as unknown and are skipped,
    // so those values stay at their defaults. The first Macro step carries an extra key, which is
    // skipped too; the Key action's record, by contrast, refuses extra keys. The eight
    // [[...steps]] headers make the step array exactly 8 long.
    const AppConfig a = app_ok(
        "mystery = { deep = { deeper = [1, { x = \"y\" }] } }\n"
        "Active_Profile = \"ignored\"\n"
        "[[profiles]]\nname = \"Default\"\nunknown = 1979-05-27\n"
        "[profiles.settings]\nEmulation = \"DualSense\"\n"
        "[profiles.settings.left_stick]\nsize = \"big\"\n"
        "[profiles.settings.action_map.cross.Macro]\nlen = 1\n"
        "[[profiles.settings.action_map.cross.Macro.steps]]\nvk = 1\nextra = \"kept out\"\n"
        "[[profiles.settings.action_map.cross.Macro.steps]]\n[[profiles.settings.action_map.cross.Macro.steps]]\n"
        "[[profiles.settings.action_map.cross.Macro.steps]]\n[[profiles.settings.action_map.cross.Macro.steps]]\n"
        "[[profiles.settings.action_map.cross.Macro.steps]]\n[[profiles.settings.action_map.cross.Macro.steps]]\n"
        "[[profiles.settings.action_map.cross.Macro.steps]]\n"
        "[whole.unknown.section]\nx = 1\n");
    EXPECT_EQ(a.active_profile, "Default");
    ASSERT_EQ(a.profiles.size(), 1u);
    EXPECT_EQ(a.profiles[0].settings.emulation, EmulationMode::Xbox360);
    EXPECT_EQ(a.profiles[0].settings.left_stick, StickTuning{});
    // as_macro gives a pointer to the Macro alternative, or nullptr when the action holds another
    // kind.
    const auto* m = a.profiles[0].settings.action_map.cross.as_macro();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->len, 1);
    // Only vk was set, so the step's other two fields keep their zero defaults.
    EXPECT_EQ(m->steps[0], (MacroStep{1, 0, 0}));
}

TEST(ConfigReader, ProfileListKeepsOrderAndDuplicates) {
    // The reader itself keeps an empty profile list empty. Filling it in belongs to the store's
    // normalisation.
    EXPECT_TRUE(app_ok("profiles = []").profiles.empty());
    // Two profiles share the name "B". Both are kept, in text order, with their own settings.
    const AppConfig a = app_ok(
        "[[profiles]]\nname = \"B\"\nsettings = { emulation = \"None\" }\n"
        "[[profiles]]\nname = \"B\"\nsettings = { emulation = \"DualSense\" }\n"
        "[[profiles]]\nname = \"A\"\nsettings = {}\n");
    ASSERT_EQ(a.profiles.size(), 3u);
    EXPECT_EQ(a.profiles[0].settings.emulation, EmulationMode::None);
    EXPECT_EQ(a.profiles[1].settings.emulation, EmulationMode::DualSense);
    EXPECT_EQ(a.profiles[2].name, "A");
}

TEST(ConfigReader, ButtonActionsAndMacros) {
    using K = ButtonAction::Key;
    struct Case {
        const char* value;
        ButtonAction expected;
    };
    // One Macro value meets both forms below. len 12 is above the 8 step slots and is kept as
    // read. Slot 0 has vk 65. Slot 7 has modifiers 4 and delay_ms 100, which shows the positional
    // step order is vk, modifiers, delay_ms.
    ButtonAction::Macro nine;
    nine.len = 12;
    nine.steps[0] = MacroStep{65, 0, 0};
    nine.steps[7] = MacroStep{0, 4, 100};
    // In the table-form Macro, slot 6 is a date-time, which reads as an empty table and so as a
    // default step. The unknown key in slot 7 is skipped.
    const Case cases[] = {
        {"\"None\"", ButtonAction{}},
        {"{ None = {} }", ButtonAction{}},
        {"{ None = [] }", ButtonAction{}},
        {"{ Key = { vk = 65 } }", K{65, 0, false}},
        {"{ Key = [65] }", K{65, 0, false}},
        {"{ Key = [65, 3, true, \"extra\"] }", K{65, 3, true}},
        {"{ Key = { hold = true, modifiers = 9, vk = 0xFFFF } }", K{65535, 9, true}},
        {"{ Media = \"PlayPause\" }", ButtonAction::Media{MediaKey::PlayPause}},
        {"{ Media = { PrevTrack = {} } }", ButtonAction::Media{MediaKey::PrevTrack}},
        // the ninth step is not looked at, len above 8 is kept
        {"{ Macro = { len = 12, steps = [[65], {}, {}, {}, {}, {}, 1979-05-27, { delay_ms = 100, modifiers = 4, x = 1 }, "
         "\"not read\"] } }",
         nine},
        {"{ Macro = [[[65], {}, {}, {}, {}, {}, {}, [0, 4, 100]], 12, \"extra\"] }", nine},
    };
    for (const auto& c : cases) {
        // Each value is placed under l2 of an inline action_map, so only that one button changes.
        const std::string doc = std::string("action_map = { l2 = ") + c.value + " }";
        EXPECT_EQ(profile_ok(doc).action_map.l2, c.expected) << doc;
    }

    // Header-opened forms, as the writer lays them out.
    const ControllerProfile p = profile_ok(
        "[action_map.cross.Key]\nvk = 65\nmodifiers = 3\nhold = false\n"
        "[action_map.l2]\nMedia = \"VolumeUp\"\n");
    EXPECT_EQ(p.action_map.cross, (ButtonAction{K{65, 3, false}}));
    EXPECT_EQ(p.action_map.l2, (ButtonAction{ButtonAction::Media{MediaKey::VolumeUp}}));
    // A button that is not mentioned keeps the None action.
    EXPECT_TRUE(p.action_map.r1.is_none());
}

TEST(ConfigReader, NamedReadersWorkOnParsedValues) {
    // parse_toml_document gives a toml::table, or an error, without any profile reading. The named
    // readers are then applied to single nodes of it.
    auto doc = parse_toml_document("a = [0.1, 0.2]\nb = { vk = 1 }\nc = \"VolumeMute\"\nd = [1, 2, 3]\n");
    ASSERT_TRUE(doc);
    const toml::table& t = doc.value();
    // Array element 2 lands in anti_deadzone, the second StickTuning field.
    auto s = read_record_array<StickTuning>(*t["a"].as_array());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->anti_deadzone, 0.2f);
    auto step = read_record_table<MacroStep>(*t["b"].as_table());
    ASSERT_TRUE(step);
    EXPECT_EQ(step->vk, 1);
    // t.get returns a node pointer. The key is known to exist here, so it is dereferenced
    // directly.
    auto media = read_enum<MediaKey>(*t.get("c"));
    ASSERT_TRUE(media);
    EXPECT_EQ(media.value(), MediaKey::VolumeMute);
    auto rgb = read_lightbar_rgb(*t.get("d"));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb.value(), (std::array<std::uint8_t, 3>{1, 2, 3}));
    // The inline { vk = 1 } is classified as an inline table, the form the readers use to pick
    // their path.
    EXPECT_EQ(toml_form(*t.get("b")), TomlForm::InlineTable);
    // With a single name there is no "one of" or "or", only the backquoted name.
    EXPECT_EQ(variant_list({"A"}), "`A`");
}

TEST(ConfigReader, RejectsTextThatIsNotTomlOrRepeatsKeys) {
    // The cases are a repeated key, a table header opened twice, a header reopening a table made
    // by a dotted key, a missing value, a missing key, an unterminated string, and a malformed
    // string. None of them may read.
    for (const char* doc : {"a = 1\na = 2", "[left_stick]\n[left_stick]", "left_stick.deadzone = 0.1\n[left_stick]\n",
                            "emulation = ", "= 1", "x = \"unterminated", "x = \"\xff\""}) {
        EXPECT_NE(profile_error(doc), "<ok>") << doc;
    }
}

TEST(ConfigReader, CharactersTheParserCannotTestAreRefusedOutsideStrings) {
    // Latin-1, Cyrillic and CJK-symbol characters where only blanks or keys may stand.
    for (const char* doc : {"\xC3\xA9 = 1", "player_leds = 1 \xD0\x96", "[\xC3\xA9]", "lightbar_speed = 1.0\xC3\xA9",
                            "[left_stick]\n\xE3\x80\x81", "x = \"\"\"a\\\n \xC3\xA9\"\"\"", "x = \"\"\"a\\\xC3\xA9\"\"\"",
                            // A quote inside a bare value opens no string: the parser reads on over it.
                            "linked_exe = 5'C\xC2\xA3'", "x = [1, 2\"\xC3\xA9\"]", "x = true'\xC3\xA9'"}) {
        // Each document puts a non-ASCII character outside any string, comment or quoted key. The
        // text guard refuses these with one fixed message before the TOML parser sees them.
        auto r = read_controller_profile_text(doc);
        ASSERT_FALSE(r) << doc;
        EXPECT_EQ(r.error().message, "unexpected character outside a string") << doc;
    }
    // Inside strings, comments and quoted keys they are ordinary text.
    auto named = read_named_profile_text(
        "# \xD0\x9F\xD1\x80\xD0\xBE\xD1\x84\xD0\xB8\xD0\xBB\xD1\x8C\n"
        "name = \"\xD0\x93\xD0\xBE\xD0\xBD\xD0\xBA\xD0\xB8 caf\xC3\xA9\" # \xC3\xA9\n"
        "linked_exe = '''\xC3\xA9.exe'''\n"
        "strings = [ '\xC3\xA9', \"\xC3\xA9\",\n  # \xC3\xA9\n  \"\xC3\xA9\", { k = '\xC3\xA9' } ]\n"
        "\"\xC3\xA9\" = 1\n"
        "settings = { }\n");
    ASSERT_TRUE(named) << named.error().to_string();
    // The name comes back byte for byte.
    EXPECT_EQ(named->name, "\xD0\x93\xD0\xBE\xD0\xBD\xD0\xBA\xD0\xB8 caf\xC3\xA9");
    // A line continuation right before the closing quotes does not hide what follows.
    auto cont = read_named_profile_text("name = \"\"\"a\\\n   \"\"\"\nsettings = { player_leds = 300 }");
    ASSERT_FALSE(cont);
    EXPECT_EQ(cont.error().message.rfind("invalid value: ", 0), 0u);
    // The multi-line string adds nothing, and the dotted key a.b.c.d.e counts one level per part,
    // giving exactly 5.
    EXPECT_EQ(nesting_depth_bound("x = \"\"\"a\\\n\"\"\"\na.b.c.d.e = 1"), 5u);
}

TEST(ConfigReader, DeepNestingIsRefusedBeforeParsing) {
    // 200001 dotted parts: far past the limit of 100.
    std::string dotted = "a";
    for (int i = 0; i < 200000; ++i) dotted += ".a";
    std::string header = "[" + dotted + "]\n";
    // 5000 nested arrays in one value.
    std::string arrays = "x = " + std::string(5000, '[') + std::string(5000, ']');
    std::string inline_tables = "x = ";
    // 300 nested inline tables, each opened under a three-part dotted key.
    for (int i = 0; i < 300; ++i) inline_tables += "{a.b.c = ";
    inline_tables += "1" + std::string(300, '}');
    // A bare key made only of digits and dots. Each dot still separates key parts, so this has
    // 100001 levels.
    std::string digits = "0";
    for (int i = 0; i < 100000; ++i) digits += ".0";
    for (const std::string& doc : {dotted + " = 1", header, arrays, inline_tables, digits + " = 1"}) {
        // read_profile_exchange_text hits the same depth check, with the same fixed message,
        // before any parsing.
        auto r = read_profile_exchange_text(doc);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "document nests deeper than 100 levels");
    }
    // Dots inside strings, comments and numbers do not count.
    const std::string dots(500, '.');
    // 500 dots in comments, with the float 0.5 between them, must not add levels.
    EXPECT_EQ(profile_error("# " + dots + "\nlightbar_brightness = 0.5 # " + dots), "<ok>");
    // 500 dots inside a basic string and a multi-line literal string are text, not key separators.
    EXPECT_EQ(app_error("active_profile = \"" + dots + "\"\n[[profiles]]\nname = '''" + dots + "'''\nsettings = {}"),
              "<ok>");
    // The depth count is an estimate: this document has 3 dotted parts, 2 arrays, 1 inline table
    // and 2 more dotted parts. The test only pins it between 7 and 10.
    EXPECT_LE(nesting_depth_bound("a.b.c = [[{ d.e = 1 }]]"), 10u);
    EXPECT_GE(nesting_depth_bound("a.b.c = [[{ d.e = 1 }]]"), 7u);
}

}  // namespace
}  // namespace tindrale::config
