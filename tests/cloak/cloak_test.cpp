/*
 * Tests the cloak that manages HidHide: the multi-string encoding, ASCII case-insensitive
 * matching, and apply() run against an in-memory HidHide device. The tests check the order of
 * control calls, how this program's whitelist entry and the pads' blacklist entries are added and
 * removed, and what state remains after failures. CloakRig wires a fake device access with the
 * device and a drive C mapping, so the executable path can be turned into a volume device path.
 * Releasing a CloakState runs the same disable as apply with false.
 */
#include <gtest/gtest.h>

#include "cloak/cloak.h"
#include "fakes/fake_device_io.h"

namespace tindrale::cloak {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kExe = R"(C:\Games\Tindrale\tindrale.exe)";
// kExe with its drive letter replaced by the volume device that drive C is mapped to.
constexpr const char* kTranslatedExe = R"(\Device\HarddiskVolume3\Games\Tindrale\tindrale.exe)";
constexpr const char* kPadA = R"(HID\VID_054C&PID_0CE6&MI_03\7&1A2B&0&0000)";
constexpr const char* kPadB = R"(HID\VID_054C&PID_0DF2&MI_03\7&3C4D&0&0000)";
// An entry added by someone else, which must survive every apply.
constexpr const char* kForeign = R"(HID\VID_046D&PID_C52B\6&FFFF&0&0000)";

// Joins UTF-16 pieces into one vector; pieces given with an explicit length, such as {u"\0", 1},
// carry zero units that a plain literal would end at.
std::vector<std::uint16_t> units_of(std::initializer_list<std::u16string_view> parts) {
    std::vector<std::uint16_t> units;
    for (std::u16string_view p : parts) units.insert(units.end(), p.begin(), p.end());
    return units;
}

// Each non-empty entry becomes UTF-16LE bytes plus a zero unit, and one more zero unit ends the
// list; "ab" gives a, b, the entry's terminator, then the list's.
TEST(MultiString, EncodingLeavesOutEmptyEntriesAndEndsWithAZeroUnit) {
    const std::pair<Strings, std::vector<std::uint8_t>> cases[] = {
        {{}, {0, 0, 0, 0}},
        {{"", ""}, {0, 0, 0, 0}},
        {{"ab"}, {'a', 0, 'b', 0, 0, 0, 0, 0}},
        {{"a", "", "\xC3\xA9"}, {'a', 0, 0, 0, 0xE9, 0, 0, 0, 0, 0}},
        {{"\xF0\x9F\x8E\xAE"}, {0x3C, 0xD8, 0xAE, 0xDF, 0, 0, 0, 0}},  // a surrogate pair
    };
    for (const auto& [entries, bytes] : cases) EXPECT_EQ(encode_multi_string(entries), bytes);
}

// A double zero ends the list, anything after it is ignored, and text with no terminator at the
// end is not returned.
TEST(MultiString, DecodingStopsAtTheEndOrTheFirstEmptyEntry) {
    const std::pair<std::vector<std::uint16_t>, Strings> cases[] = {
        {units_of({u"one", {u"\0", 1}, u"two", {u"\0\0", 2}}), {"one", "two"}},
        {units_of({u"one", {u"\0", 1}, u"tw"}), {"one"}},  // a fragment without its zero is dropped
        {units_of({u"one", {u"\0\0", 2}, u"after", {u"\0", 1}}), {"one"}},
        {{}, {}},
        {{0}, {}},
        {{0xD800, 'x', 0, 0}, {"\xEF\xBF\xBDx"}},  // an unpaired surrogate becomes U+FFFD
    };
    for (const auto& [units, entries] : cases) EXPECT_EQ(decode_multi_string(units), entries);
}

// Matching needs the whole entry, so a prefix does not count; "[" and "{" differ by 0x20 like
// upper and lower case letters, but are not letters and are not folded.
TEST(MultiString, CaseInsensitiveOnlyForAsciiLetters) {
    EXPECT_TRUE(contains_ignore_case({"x", "HID\\VID_054C"}, "hid\\vid_054c"));
    EXPECT_FALSE(contains_ignore_case({"HID\\VID_054C"}, "hid\\vid_054"));
    EXPECT_FALSE(contains_ignore_case({"\xC3\x89"}, "\xC3\xA9"));  // É and é differ
    EXPECT_TRUE(equals_ignore_case("[@]", "[@]"));
    EXPECT_FALSE(equals_ignore_case("[", "{"));
}

// A HidHide device keeping its lists in memory, and a drive C on a volume device.
struct CloakRig {
    // Registers the fake HidHide under its control device path, and maps drive C to the volume in
    // kTranslatedExe.
    CloakRig() {
        access.devices[kDevicePath] = device_share;
        access.dos_devices['C'] = R"(\Device\HarddiskVolume3)";
    }

    // The lambdas read exe and virtual_ids each time they are called, so later changes to them are
    // seen, and the rig must outlive the state.
    std::unique_ptr<CloakState> make_state() {
        CloakSystem system;
        system.devices = &access;
        system.exe_path = [this] { return exe; };
        system.is_virtual = [this](std::string_view id) { return virtual_ids.count(std::string(id)) != 0; };
        return std::make_unique<CloakState>(system);
    }

    fakes::FakeDeviceAccess access;
    // The shared pointer goes into the access map, while the reference lets tests change the
    // device's lists, flags and failures directly.
    std::shared_ptr<fakes::FakeHidHide> device_share = std::make_shared<fakes::FakeHidHide>();
    fakes::FakeHidHide& device = *device_share;
    std::optional<ExePath> exe = ExePath{kExe, true};
    std::set<std::string> virtual_ids;
};

class CloakTest : public testing::Test, public CloakRig {};

// The first apply opens the device once without overlapped I/O, and reads each list twice before
// writing it: the first read is the size query, as the "get size" error text in DriverFailures
// shows.
TEST_F(CloakTest, EnableHidesThePadsAllowsThisProgramAndSwitchesHidingOn) {
    device.whitelist = {R"(\Device\HarddiskVolume1\Other\app.exe)"};
    device.blacklist = {kForeign};
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true, {kPadA, kPadB}));
    EXPECT_EQ(device.whitelist, (Strings{R"(\Device\HarddiskVolume1\Other\app.exe)", kTranslatedExe}));
    EXPECT_EQ(device.blacklist, (Strings{kForeign, kPadA, kPadB}));
    EXPECT_TRUE(device.active);
    EXPECT_TRUE(state->activated());
    EXPECT_EQ(state->hidden_ids(), (std::set<std::string>{kPadA, kPadB}));
    EXPECT_EQ(access.opened_overlapped, std::vector<bool>{false});
    EXPECT_EQ(device.calls, (std::vector<std::uint32_t>{kIoctlGetWhitelist, kIoctlGetWhitelist, kIoctlSetWhitelist,
                                                        kIoctlGetBlacklist, kIoctlGetBlacklist, kIoctlSetBlacklist,
                                                        kIoctlGetActive, kIoctlSetActive}));

    // Again with the same ids: the same list is written again, the allowed list and the flag stay.
    device.calls.clear();
    // The whitelist already holds this program and hiding is already on, so only the blacklist is
    // written.
    ASSERT_TRUE(apply(*state, true, {kPadA, kPadB}));
    EXPECT_EQ(device.blacklist, (Strings{kForeign, kPadA, kPadB}));
    EXPECT_EQ(device.count(kIoctlSetBlacklist), 1);
    EXPECT_EQ(device.count(kIoctlSetWhitelist), 0);
    EXPECT_EQ(device.count(kIoctlSetActive), 0);

    // A pad that left is taken out; the foreign entry stays.
    ASSERT_TRUE(apply(*state, true, {kPadB}));
    EXPECT_EQ(device.blacklist, (Strings{kForeign, kPadB}));

    // Disable: this program's entries go, another program's entry keeps hiding on.
    ASSERT_TRUE(apply(*state, false, {}));
    EXPECT_EQ(device.blacklist, (Strings{kForeign}));
    EXPECT_TRUE(device.active);
    EXPECT_FALSE(state->activated());
    EXPECT_TRUE(state->hidden_ids().empty());
    EXPECT_EQ(device.whitelist.size(), 2u);  // the program stays allowed
}

// Of the ids given, only kPadA is written: the empty id, the virtual one and the other ids are
// left out, and the virtual entry already on the list is removed.
TEST_F(CloakTest, VirtualPadsAreNeverHiddenAndVirtualEntriesAreDropped) {
    virtual_ids = {"HID\\TINDRALE-VDS-BAFA\\1", "SWD\\OTHER-VIRTUAL"};
    device.blacklist = {"SWD\\OTHER-VIRTUAL", kForeign};
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true,
                      {"", R"(HID\VID_045E&PID_028E&IG_00\9&1&0&0000)", R"(hid\vid_054c&pid_05c4\1)",
                       R"(HID\VID_054C&Pid_05C4\2)", "HID\\TINDRALE-VDS-BAFA\\1", kPadA}));
    EXPECT_EQ(device.blacklist, (Strings{kForeign, kPadA}));
    EXPECT_EQ(state->hidden_ids(), (std::set<std::string>{kPadA}));
}

// The first spelling written stays on the list; later case variants add nothing.
TEST_F(CloakTest, CaseVariantsOfAnEarlierEntryAreKeptNotDuplicated) {
    const std::string lower = "hid\\vid_054c&pid_0ce6&mi_03\\7&1a2b&0&0000";
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true, {lower}));
    EXPECT_EQ(device.blacklist, (Strings{lower}));
    // The same pad reported in upper case: the entry is kept and nothing is appended.
    ASSERT_TRUE(apply(*state, true, {kPadA}));
    EXPECT_EQ(device.blacklist, (Strings{lower}));
    EXPECT_EQ(state->hidden_ids(), (std::set<std::string>{kPadA}));
    // Two ids that differ only in case are both wanted; the list holds one of them.
    ASSERT_TRUE(apply(*state, true, {kPadA, lower}));
    EXPECT_EQ(device.blacklist, (Strings{lower}));
    EXPECT_EQ(state->hidden_ids(), (std::set<std::string>{kPadA, lower}));
    // The allowed entry is matched without regard to case too.
    device.whitelist = {"\\device\\harddiskvolume3\\games\\tindrale\\TINDRALE.EXE"};
    device.calls.clear();
    ASSERT_TRUE(apply(*state, true, {kPadA}));
    EXPECT_EQ(device.count(kIoctlSetWhitelist), 0);
}

// The fake leaves off the final zero units, so the last entry arrives with no terminator and is
// dropped by the decoder.
TEST_F(CloakTest, ListsWithoutTheirFinalZeroUnits) {
    device.drop_final_zeros = true;
    device.blacklist = {kForeign, kPadB};
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true, {kPadA}));
    // The trailing fragment (kPadB) was not read; the list written back holds what was.
    EXPECT_EQ(device.blacklist, (Strings{kForeign, kPadA}));
}

// An empty list is written as its two zero units, and hiding is still switched on.
TEST_F(CloakTest, EnableWithNoIdsStillSwitchesHidingOn) {
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true, {}));
    EXPECT_TRUE(device.active);
    EXPECT_TRUE(state->activated());
    EXPECT_EQ(device.last_set_bytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // Disable with nothing else on the list switches hiding off again.
    ASSERT_TRUE(apply(*state, false, {}));
    EXPECT_FALSE(device.active);
    EXPECT_FALSE(state->activated());
}

// Hiding was already on before apply, so the state does not record switching it on, and a disable
// leaves it on.
TEST_F(CloakTest, HidingAlreadyOnIsNotClaimed) {
    device.active = true;
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true, {kPadA}));
    EXPECT_FALSE(state->activated());
    ASSERT_TRUE(apply(*state, false, {}));
    EXPECT_TRUE(device.active);  // someone else switched it on
    EXPECT_TRUE(device.blacklist.empty());
}

// Disable without an earlier enable does not even open the device, whether called directly or by
// the release.
TEST_F(CloakTest, DisableWithoutEnableTouchesNothing) {
    auto state = make_state();
    access.devices.clear();  // not even an installed driver is needed
    EXPECT_TRUE(apply(*state, false, {kPadA}));
    EXPECT_EQ(access.opens, 0);
    state.reset();  // the release runs the same disable
    EXPECT_EQ(access.opens, 0);
}

// The release removes kPadA; hiding stays on because kForeign is still listed.
TEST_F(CloakTest, ReleasingTheStateUndoesTheCloak) {
    device.blacklist = {kForeign};
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true, {kPadA}));
    state.reset();
    EXPECT_EQ(device.blacklist, (Strings{kForeign}));
    EXPECT_TRUE(device.active);
}

// Forward slashes are accepted; UNC, bare-drive and drive-relative paths are refused, as is an
// ExePath whose flag is false. An unmapped drive fails in QueryDosDeviceW, and an unknown path
// leaves the whitelist alone while the blacklist is still updated.
TEST_F(CloakTest, ExecutablePaths) {
    struct Case {
        std::optional<ExePath> exe;
        std::optional<std::string> error;  // none: allowed as `allowed`
        Strings allowed;
    };
    const Case cases[] = {
        {ExePath{"C:/Games/x.exe", true}, std::nullopt, {R"(\Device\HarddiskVolume3\Games\x.exe)"}},
        {ExePath{R"(\\server\share\x.exe)", true}, "invalid executable path for HidHide whitelist: \\\\server\\share\\x.exe", {}},
        {ExePath{"C:", true}, "invalid executable path for HidHide whitelist: C:", {}},
        {ExePath{"C:x.exe", true}, "invalid executable path for HidHide whitelist: C:x.exe", {}},
        {ExePath{"C:\\G\xEF\xBF\xBD.exe", false}, "invalid executable path for HidHide whitelist: C:\\G\xEF\xBF\xBD.exe", {}},
        {ExePath{R"(D:\x.exe)", true}, "OS error in QueryDosDeviceW: code 2", {}},
        {std::nullopt, std::nullopt, {}},  // unknown: the allowed list is left alone
    };
    // The fixture is reused, so the lists, the calls and exe are reset for each case, and the
    // state is released at the end of it.
    for (const Case& c : cases) {
        exe = c.exe;
        device.whitelist.clear();
        device.blacklist = {kForeign};
        device.calls.clear();
        auto state = make_state();
        auto applied = apply(*state, true, {kPadA});
        if (c.error) {
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error().to_string(), *c.error);
            // Neither list was changed, nor the state.
            EXPECT_EQ(device.count(kIoctlSetWhitelist) + device.count(kIoctlSetBlacklist), 0);
            EXPECT_TRUE(state->hidden_ids().empty());
        } else {
            ASSERT_TRUE(applied) << applied.error().to_string();
            EXPECT_EQ(device.whitelist, c.allowed);
            EXPECT_EQ(device.blacklist, (Strings{kForeign, kPadA}));
        }
        device.blacklist.clear();
        state.reset();
    }
}

// Each case gets a fresh rig. hidden_replaced marks failures after the blacklist write, where
// hidden_ids already holds the new id; in no case is hiding recorded as switched on. The 0x8007
// texts carry the Win32 code inside an HRESULT, so 5 becomes 0x80070005.
TEST_F(CloakTest, DriverFailures) {
    struct Case {
        const char* name;
        std::function<void(CloakRig&)> setup;
        bool enable;
        std::string text;
        bool hidden_replaced;
    };
    const Case cases[] = {
        {"not installed", [](CloakRig& t) { t.access.devices.clear(); }, true,
         "HidHide driver is not installed or unavailable", false},
        {"size query", [](CloakRig& t) { t.device.fail[kIoctlGetWhitelist] = 5; }, true,
         "OS error in DeviceIoControl(get size): code 5", false},
        {"list write", [](CloakRig& t) { t.device.fail[kIoctlSetBlacklist] = 5; }, true,
         "Win32 API DeviceIoControl(set list) failed with code 0x80070005", false},
        {"flag read", [](CloakRig& t) { t.device.fail[kIoctlGetActive] = 1; }, true,
         "Win32 API DeviceIoControl(get bool) failed with code 0x80070001", true},
        {"flag write", [](CloakRig& t) { t.device.fail[kIoctlSetActive] = 1; }, true,
         "Win32 API DeviceIoControl(set bool) failed with code 0x80070001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloakRig t;
        c.setup(t);
        auto state = t.make_state();
        auto applied = apply(*state, c.enable, {kPadA});
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().to_string(), c.text);
        EXPECT_EQ(state->hidden_ids().empty(), !c.hidden_replaced);
        EXPECT_FALSE(state->activated());
        // Failures are cleared before the state goes out of scope, so the disable run by its
        // release can succeed; the state is declared after the rig and is destroyed first.
        t.device.fail.clear();
    }
}

// The size query is answered with 8 bytes, and the read of the list then fails with 31, which
// appears as 0x8007001F.
TEST(CloakList, ReadFailsAfterTheSize) {
    // A device that answers the size but not the list.
    struct Refusing final : platform::ControlDevice {
        platform::ControlReply control(std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t> out) override {
            return out.empty() ? platform::ControlReply{false, 122, 8} : platform::ControlReply{false, 31, 0};
        }
        Result<std::unique_ptr<platform::OverlappedChannel>, std::uint32_t> open_channel() override { return err(std::uint32_t{1}); }
        void cancel_all() override {}
    } refusing;
    auto list = get_list(refusing, kIoctlGetBlacklist);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().to_string(), "Win32 API DeviceIoControl(get list) failed with code 0x8007001F");
}

// A failed disable keeps both the hidden ids and the activation; after that, a failing switch-off
// alone is ignored, so apply succeeds and activation is cleared while the device stays active.
TEST_F(CloakTest, DisableFailureLeavesTheStateAndAFailedSwitchOffIsIgnored) {
    auto state = make_state();
    ASSERT_TRUE(apply(*state, true, {kPadA}));
    device.fail[kIoctlSetBlacklist] = 5;
    ASSERT_FALSE(apply(*state, false, {}));
    EXPECT_EQ(state->hidden_ids(), (std::set<std::string>{kPadA}));
    EXPECT_TRUE(state->activated());
    device.fail = {{kIoctlSetActive, 5}};
    EXPECT_TRUE(apply(*state, false, {}));
    EXPECT_FALSE(state->activated());
    EXPECT_TRUE(device.active);
}

// is_installed reports whether the access can reach the HidHide control device.
TEST_F(CloakTest, ProbeLooksForTheControlDevice) {
    EXPECT_TRUE(is_installed(access));
    access.devices.clear();
    EXPECT_FALSE(is_installed(access));
}

// These are the overloads with no fake access, which query the real system.
TEST(CloakProbe, TheSystemHasNoHidHideHere) {
    // Linux has no HidHide; the Wine test prefix has none installed either.
    EXPECT_FALSE(is_installed());
    CloakState state;
    auto applied = apply(state, true, {"HID\\VID_054C&PID_0CE6\\1"});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), CloakError::not_installed());
}

}  // namespace
}  // namespace tindrale::cloak
