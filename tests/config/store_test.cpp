/*
 * Checks the settings store end to end. It covers where the settings file lives and loading it,
 * falling back to the defaults and keeping a copy of an unusable file. It also covers saving by
 * writing a temporary beside the target and renaming it over, and a 16 MiB limit enforced by both
 * load and save. Further cases are the handling of pipes, folders, devices and links at the
 * settings path, and normalisation after load. The exchange tests then cover profile export and
 * import, with imported names trimmed and made unique. Every test works in its own TempDir, and
 * EnvGuard sets or removes environment variables for the test's duration. Raw byte helpers and
 * folder listings let the tests prove that no temporary or extra copy is left behind.
 */
#include "config/store.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "common/log.h"
#include "common/utf.h"
#include "platform/fs.h"
#include "test_support/env_guard.h"
#include "test_support/file_link.h"
#include "test_support/long_names.h"
#include "test_support/temp_dir.h"
#include "test_support/waiting_pipe.h"

namespace tindrale::config {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode so line endings are compared as written. A file that cannot
// be opened gives an empty string.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates the parent folders first so a test can plant bytes where the store has not yet made its
// folder.
void write_bytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Name of an aside copy: the file's full name with ".bad" added, then the number if one is given.
// For example, "profiles.toml" with ".2" gives "profiles.toml.bad.2".
fs::path bad_copy(const fs::path& p, const std::string& number = "") {
    auto b = p;
    b += ".bad" + number;
    return b;
}

// Returns names only, in directory order. The tests compare against single-entry lists or against
// an earlier listing of the same folder.
std::vector<fs::path> folder_entries(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    return out;
}

// With APPDATA set, the path is <APPDATA>/Tindrale/profiles.toml.
TEST(ConfigStore, PathFollowsTheApplicationDataFolder) {
    test_support::TempDir dir;
    test_support::EnvGuard env("APPDATA", common::path_to_utf8(dir.path()));
    const auto p = config_path();
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, dir.path() / "Tindrale" / "profiles.toml");
    auto folder = settings_folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder.value(), dir.path() / "Tindrale");
    // Asking for the folder's path does not create it.
    EXPECT_FALSE(fs::exists(folder.value()));

    // A folder value that already ends in a separator gets no second one.
    const std::string with_separator = common::path_to_utf8(dir.path()) + static_cast<char>(fs::path::preferred_separator);
    test_support::EnvGuard trailing("APPDATA", with_separator);
    const auto q = config_path();
    ASSERT_TRUE(q);
    const char sep = static_cast<char>(fs::path::preferred_separator);
    // Compared as UTF-8 text, so a doubled separator would show as a mismatch.
    EXPECT_EQ(common::path_to_utf8(*q), with_separator + "Tindrale" + sep + "profiles.toml");
}

TEST(ConfigStore, NoApplicationDataFolder) {
    // APPDATA on Windows; the Linux build falls back to XDG_CONFIG_HOME and HOME.
    test_support::EnvGuard appdata("APPDATA", std::nullopt);
    test_support::EnvGuard xdg("XDG_CONFIG_HOME", std::nullopt);
    test_support::EnvGuard home("HOME", std::nullopt);
    EXPECT_FALSE(config_path());
    // With no folder, loading gives the defaults instead of an error, while saving fails. The
    // message names APPDATA on every platform.
    EXPECT_EQ(AppConfig::load(), AppConfig::defaults());
    auto saved = AppConfig::defaults().save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().to_string(), "APPDATA environment variable not set");
    auto folder = settings_folder();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().to_string(), "APPDATA environment variable not set");
}

TEST(ConfigStore, WithoutAPathLoadGivesDefaultsAndSaveFails) {
    // load_from without a path behaves like the missing-folder case of AppConfig::load.
    EXPECT_EQ(load_from(std::nullopt).config, AppConfig::defaults());
    auto r = save_to(std::nullopt, AppConfig::defaults());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "APPDATA environment variable not set");
}

TEST(ConfigStore, MissingFileLoadsDefaultsAndCreatesNothing) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
    // The file and its folder do not exist.
    const LoadOutcome out = load_from(file);
    EXPECT_EQ(out.config, AppConfig::defaults());
    EXPECT_FALSE(out.from_file);
    EXPECT_FALSE(out.copied_aside);
    // Loading a missing file must not create the folder. Only a save does that.
    EXPECT_FALSE(fs::exists(dir.path() / "Tindrale"));
}

TEST(ConfigStore, SaveCreatesTheFolderAndWritesAtomically) {
    test_support::TempDir dir;
    // Three folder levels are missing and are all created by the save.
    const fs::path file = dir.path() / "a" / "b" / "Tindrale" / "profiles.toml";
    AppConfig c;
    // A default-built AppConfig already has a first profile, so index 0 exists.
    c.profiles[0].settings.emulation = EmulationMode::DualSense;
    c.profiles.push_back(NamedProfile{"Racing", "race.exe", {}});
    c.active_profile = "Racing";
    ASSERT_TRUE(save_to(file, c));
    // The file holds exactly the text settings_to_toml produces, with nothing added around it.
    EXPECT_EQ(read_bytes(file), settings_to_toml(c).value());
    // Only the file itself is left in the folder: no temporary or backup beside it.
    EXPECT_EQ(folder_entries(file.parent_path()), std::vector<fs::path>{"profiles.toml"});

    // Saving again replaces the whole file.
    c.profiles.pop_back();
    c.active_profile = "Default";
    ASSERT_TRUE(save_to(file, c));
    EXPECT_EQ(read_bytes(file), settings_to_toml(c).value());
    // Reading back the second save gives the same configuration.
    EXPECT_EQ(load_from(file).config, c);
}

TEST(ConfigStore, SaveFailureCarriesTheSystemText) {
    test_support::TempDir dir;
    // A plain file where the first folder would go makes creating the folder fail.
    write_bytes(dir.path() / "blocker", "a file where the folder should be");
    auto r = save_to(dir.path() / "blocker" / "Tindrale" / "profiles.toml", AppConfig::defaults());
    ASSERT_FALSE(r);
    // The failure text ends with the system's own error in the form " (os error N)".
    EXPECT_NE(r.error().to_string().find(" (os error "), std::string::npos) << r.error().to_string();
    EXPECT_EQ(r.error().to_string().back(), ')');
}

TEST(ConfigStore, UnusableFileLoadsDefaultsAndIsCopiedAside) {
    // Each text fails in a different way; together they are wrong kind, unknown enum name, bad
    // encoding, not TOML, and missing field.
    const std::string cases[] = {
        "[[profiles]]\nname = \"A\"\nsettings = { player_leds = \"four\" }\n",  // wrong kind
        "[[profiles]]\nname = \"A\"\nsettings = { emulation = \"XBOX\" }\n",    // unknown name
        "active_profile = \"Caf\xE9\"\n",                                         // not UTF-8
        "this is [not toml\n",                                                    // not TOML
        "[[profiles]]\nname = \"A\"\n",                                           // missing settings
    };
    for (const auto& bytes : cases) {
        test_support::TempDir dir;
        const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
        write_bytes(file, bytes);
        // An existing .bad copy from an earlier failure shows that the store picks a new name
        // rather than overwriting.
        write_bytes(bad_copy(file), "an older copy");
        // Log lines go to stdout, so it is captured around the load. Logging is set to warn for
        // the config target, then reset before the capture ends so later tests log as before.
        testing::internal::CaptureStdout();
        log::init(log::Options{"tindrale::config=warn", std::nullopt});
        const LoadOutcome out = load_from(file);
        log::init(log::Options{});
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_NE(logged.find("tindrale::config: Settings file could not be loaded; using defaults"), std::string::npos)
            << logged;
        EXPECT_NE(logged.find("tindrale::config: Kept a copy of the unreadable settings file"), std::string::npos) << logged;
        EXPECT_EQ(out.config, AppConfig::defaults()) << bytes;
        EXPECT_FALSE(out.from_file);
        EXPECT_TRUE(out.copied_aside) << bytes;
        EXPECT_EQ(read_bytes(file), bytes) << "the file itself is untouched";
        EXPECT_EQ(read_bytes(bad_copy(file)), "an older copy") << "an earlier copy is never replaced";
        // The new copy goes to the next free name, .bad.2.
        EXPECT_EQ(read_bytes(bad_copy(file, ".2")), bytes);

        // Loading the same file again keeps the copy it already has.
        EXPECT_TRUE(load_from(file).copied_aside);
        EXPECT_FALSE(fs::exists(bad_copy(file, ".3")));

        // The next save overwrites the file; the copies stay.
        ASSERT_TRUE(save_to(file, out.config));
        EXPECT_EQ(read_bytes(file), settings_to_toml(AppConfig::defaults()).value());
        EXPECT_EQ(read_bytes(bad_copy(file)), "an older copy");
        EXPECT_EQ(read_bytes(bad_copy(file, ".2")), bytes);
    }
}

TEST(ConfigStore, OversizedFileIsRefusedUnreadAndKept) {
    // Bytes that are no settings text: at the limit the file is read and found unusable; one byte
    // more and it is refused unread.
    const std::string at_limit(kMaxSettingsFileSize, '\xFF');
    ASSERT_EQ(at_limit.size(), std::size_t{16} << 20);
    const std::string over = at_limit + "\xFF";
    // read_file is used rather than the ifstream helper for these 16 MiB comparisons.
    // "<unreadable>" stands in for a read that failed, so such a case cannot compare equal by
    // accident.
    const auto whole = [](const fs::path& p) { return platform::read_file(p).value_or("<unreadable>"); };
    for (const std::string* bytes : {&at_limit, &over}) {
        test_support::TempDir dir;
        const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
        write_bytes(file, *bytes);
        testing::internal::CaptureStdout();
        log::init(log::Options{"tindrale::config=warn", std::nullopt});
        const LoadOutcome out = load_from(file);
        const LoadOutcome again = load_from(file);
        log::init(log::Options{});
        const std::string logged = testing::internal::GetCapturedStdout();
        // Only the one-byte-over file is refused without being read. The file at the limit is
        // read, then fails as invalid UTF-8.
        const bool refused = bytes == &over;
        EXPECT_NE(logged.find("Settings file could not be loaded; using defaults"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("the file is larger than 16 MiB") != std::string::npos, refused) << logged;
        EXPECT_EQ(logged.find("not valid UTF-8") != std::string::npos, !refused) << logged;
        EXPECT_EQ(out.config, AppConfig::defaults());
        EXPECT_FALSE(out.from_file);
        EXPECT_TRUE(out.copied_aside);
        EXPECT_TRUE(whole(file) == *bytes) << "the file itself is untouched";
        // Both files are copied aside whole, including the one refused unread.
        EXPECT_TRUE(whole(bad_copy(file)) == *bytes);
        // The second load finds the same copy and makes no other.
        EXPECT_TRUE(again.copied_aside);
        EXPECT_FALSE(fs::exists(bad_copy(file, ".2")));

        // The next save replaces the file; the copy stays.
        ASSERT_TRUE(save_to(file, out.config));
        EXPECT_EQ(whole(file), settings_to_toml(AppConfig::defaults()).value());
        EXPECT_TRUE(whole(bad_copy(file)) == *bytes);
    }
}

// A configuration whose settings text is exactly `size` bytes: the defaults and one more profile
// whose name takes up the rest.
AppConfig config_of_text_size(std::size_t size) {
    AppConfig c = AppConfig::defaults();
    c.profiles.push_back(NamedProfile{"", std::nullopt, ControllerProfile::defaults()});
    const std::size_t base = settings_to_toml(c).value().size();
    c.profiles.back().name.assign(size - base, 'x');
    return c;
}

TEST(ConfigStore, ASaveNeverWritesWhatTheLoaderRefuses) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
    const AppConfig at_limit = config_of_text_size(kMaxSettingsFileSize);
    // Guards the helper's arithmetic before the limit itself is tested.
    ASSERT_EQ(settings_to_toml(at_limit).value().size(), kMaxSettingsFileSize);

    // At the limit the file is written and reads back whole.
    ASSERT_TRUE(save_to(file, at_limit));
    const std::string written = read_bytes(file);
    EXPECT_EQ(written.size(), kMaxSettingsFileSize);
    const LoadOutcome loaded = load_from(file);
    EXPECT_TRUE(loaded.from_file);
    // A text of exactly the limit passes both the save check and the load check, so the two limits
    // agree.
    EXPECT_EQ(loaded.config, at_limit);

    // One byte more is refused by every way of saving, and the file stays as it was.
    const AppConfig over = config_of_text_size(kMaxSettingsFileSize + 1);
    // The one refusal every path must give: the fixed text, with the TooLarge kind.
    const SaveError too_large{std::string(kSettingsTextTooLarge), SaveError::Kind::TooLarge};
    EXPECT_EQ(settings_file_text(over).error(), too_large);
    EXPECT_EQ(save_to(file, over).error(), too_large);
    // save_text_to checks the size of a ready-made text as well, not only texts it builds itself.
    EXPECT_EQ(save_text_to(file, settings_to_toml(over).value()).error(), too_large);
    EXPECT_EQ(too_large.to_string(), "the settings would exceed 16 MiB");
    // The refused save leaves the earlier file byte for byte, and no temporary file beside it.
    EXPECT_TRUE(read_bytes(file) == written);
    EXPECT_EQ(folder_entries(file.parent_path()), std::vector<fs::path>{"profiles.toml"});

    // A text made by settings_file_text is written as it is.
    const AppConfig small = AppConfig::defaults();
    // Text from settings_file_text is accepted by save_text_to and loads back as the same
    // configuration.
    ASSERT_TRUE(save_text_to(file, settings_file_text(small).value()));
    EXPECT_EQ(load_from(file).config, small);
}

// A configuration whose full text is three times the limit is refused without laying out more
// than the limit allows: the profiles that would start past one and a half times the limit have
// names that could not be written at all, and the refusal is still for size.
TEST(ConfigStore, AConfigurationFarPastTheLimitIsRefusedBeforeItsLaterProfiles) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
    AppConfig c = AppConfig::defaults();
    // One default profile's share of the text is measured as the growth when a copy of the first
    // profile is added.
    const std::size_t with_one = settings_to_toml(c).value().size();
    c.profiles.push_back(c.profiles.front());
    const std::size_t per_profile = settings_to_toml(c).value().size() - with_one;
    // Enough profiles to make about three times the limit. For example, at 2000 bytes per profile
    // that is 3 × 16777216 / 2000 = 25165 profiles.
    const std::size_t count = 3 * kMaxSettingsFileSize / per_profile;
    c.profiles.resize(count, c.profiles.front());
    // From the midpoint on, every name is one byte that cannot be written as UTF-8. Laying out
    // such a name fails.
    for (std::size_t i = count / 2; i < count; ++i) c.profiles[i].name = "\xFF";
    // Laid out whole, the text does reach them.
    EXPECT_EQ(settings_to_toml(c).error().text, "string is not valid UTF-8");

    ASSERT_TRUE(save_to(file, AppConfig::defaults()));
    const std::string written = read_bytes(file);
    const SaveError too_large{std::string(kSettingsTextTooLarge), SaveError::Kind::TooLarge};
    // settings_file_text stops once the limit is passed, so it gives the size error, not the
    // encoding error of the later names.
    EXPECT_EQ(settings_file_text(c).error(), too_large);
    EXPECT_EQ(save_to(file, c).error(), too_large);
    EXPECT_TRUE(read_bytes(file) == written);
}

// Something the user keeps at the settings path that is no regular file (a FIFO there once hung
// start-up) is theirs: the load neither waits on it nor copies it aside and gives the defaults,
// and no save replaces it.
TEST(ConfigStore, WhatIsNoRegularFileIsNeitherWaitedOnNorCopiedNorReplaced) {
    using namespace std::chrono_literals;
    using Pipe = std::optional<test_support::WaitingPipe>;
    // What a case planted at the settings path, and what the load and save must report about it.
    struct Planted {
        fs::path settings;
        fs::path leads_to;         // named by the save's failure; empty where no file can be written at all
        bool read_refused = true;  // the read names the cause rather than failing to open it
    };
    // The planting function is a captureless lambda, so it converts to a plain function pointer.
    // It may fill the shared pipe holder.
    struct Case {
        const char* name;
        Planted (*plant)(const fs::path& folder, Pipe& pipe);
    };
    const Case cases[] = {
        {"a pipe",
         [](const fs::path& folder, Pipe& pipe) {
             // WaitingPipe makes a named pipe in the folder.
             pipe.emplace(folder, "profiles.toml");
#ifdef _WIN32
             return Planted{pipe->path(), {}};  // under \\.\pipe\, where no file can be made
#else
             return Planted{pipe->path(), pipe->path()};
#endif
         }},
        {"a folder",
         [](const fs::path& folder, Pipe&) {
             fs::create_directory(folder / "profiles.toml");
#ifdef _WIN32
             return Planted{folder / "profiles.toml", folder / "profiles.toml", false};  // opening it is access denied
#else
             return Planted{folder / "profiles.toml", folder / "profiles.toml"};
#endif
         }},
#ifndef _WIN32
        {"a link to a FIFO",
         [](const fs::path& folder, Pipe& pipe) {
             // On POSIX the FIFO sits outside the settings folder, and a symlink at the settings
             // path points to it.
             pipe.emplace(folder.parent_path(), "fifo");
             fs::create_symlink(pipe->path(), folder / "profiles.toml");
             return Planted{folder / "profiles.toml", pipe->path()};
         }},
        {"a link to a device",
         [](const fs::path& folder, Pipe&) {
             fs::create_symlink("/dev/null", folder / "profiles.toml");
             return Planted{folder / "profiles.toml", "/dev/null"};
         }},
#endif
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const fs::path folder = dir.path() / "Tindrale";
        fs::create_directory(folder);
        Pipe pipe;
        const Planted p = c.plant(folder, pipe);
        // A pipe that could not be made would make the case meaningless, so the case stops there.
        ASSERT_TRUE(!pipe || pipe->made()) << c.name;
        // Releasing the pipe unblocks any open that is waiting on it, so a load that does wait
        // cannot hang the test run.
        const auto release = [&] {
            if (pipe) pipe->release();
        };

        LoadOutcome out;
        testing::internal::CaptureStdout();
        log::init(log::Options{"tindrale::config=warn", std::nullopt});
        // The load runs under a 10-second deadline. The release callback is passed so a blocked
        // load can be freed.
        const bool in_time = test_support::returns_within(10s, [&] { out = load_from(p.settings); }, release);
        log::init(log::Options{});
        const std::string logged = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(in_time) << c.name << ": the load waited";
        EXPECT_EQ(out.config, AppConfig::defaults()) << c.name;
        EXPECT_FALSE(out.from_file) << c.name;
        EXPECT_FALSE(out.copied_aside) << c.name;
        // The fixed not-regular message appears only where the read names the cause; a Windows
        // folder fails on open instead.
        EXPECT_EQ(logged.find(kSettingsFileNotRegular) != std::string::npos, p.read_refused) << c.name << ": " << logged;

        // The program runs on the defaults; saving the user's first change replaces nothing.
        std::error_code ec;
        // The kind of the entry itself and of what it leads to are recorded before the save, so
        // that both can be compared after.
        const auto kind = fs::symlink_status(p.settings, ec).type();
        const auto target_kind = fs::status(p.settings, ec).type();
        const auto entries = folder_entries(folder);
        AppConfig changed = AppConfig::defaults();
        changed.dsu_enabled = true;
        // A changed configuration, so that a save would write different bytes.
        const auto saved = save_to(p.settings, changed);
        ASSERT_FALSE(saved) << c.name;
        // Where a file could be written at all, the failure names the final target followed by "
        // is not a regular file".
        if (!p.leads_to.empty()) {
            EXPECT_EQ(saved.error().to_string(), common::path_to_utf8(p.leads_to) + " is not a regular file") << c.name;
        }
        EXPECT_EQ(fs::symlink_status(p.settings, ec).type(), kind) << c.name;
        EXPECT_EQ(fs::status(p.settings, ec).type(), target_kind) << c.name;
        // The folder listing is unchanged after the load and the failed save.
        EXPECT_EQ(folder_entries(folder), entries) << c.name << ": no copy and no temporary file";
    }
}

TEST(ConfigStore, SavingThroughALinkUpdatesItsTargetAndKeepsTheLink) {
    struct Case {
        const char* what;
        std::vector<std::pair<fs::path, fs::path>> links;  // link (below the temp folder), its text
    };
    const Case cases[] = {
        {"a link", {{"Tindrale/profiles.toml", ""}}},  // empty: the target's absolute path
        {"a chain of links, relative",
         {{"Tindrale/profiles.toml", "../synced/middle.toml"}, {"synced/middle.toml", "profiles.toml"}}},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const fs::path target = dir.path() / "synced" / "profiles.toml";
        write_bytes(target, "active_profile = \"Default\"\n");
        fs::create_directories(dir.path() / "Tindrale");
        for (const auto& [link, text] : c.links) {
            // Relative texts are converted to the platform's separator before the link is made.
            // Where file links cannot be made, the test is skipped.
            if (!test_support::make_file_link(text.empty() ? target : fs::path(text).make_preferred(), dir.path() / link.relative_path()))
                GTEST_SKIP() << "no links to files here";
        }
        const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
        AppConfig changed = AppConfig::defaults();
        changed.dsu_enabled = true;
        const auto saved = save_to(file, changed);
        ASSERT_TRUE(saved) << c.what << ": " << saved.error().to_string();
        // The save wrote its text into the final target of the chain.
        EXPECT_EQ(read_bytes(target), settings_to_toml(changed).value()) << c.what;
        // Each link is still a link afterwards rather than being replaced by a plain file.
        for (const auto& [link, text] : c.links) EXPECT_TRUE(test_support::is_file_link(dir.path() / link)) << c.what;
        // Written beside the target and renamed over it: no temporary file is left anywhere.
        for (const char* folder : {"Tindrale", "synced"})
            for (const auto& name : folder_entries(dir.path() / folder))
                EXPECT_FALSE(name.string().starts_with(".")) << c.what << ": " << name;
        // Loading through the links reads the target that was just written.
        EXPECT_EQ(load_from(file).config, changed) << c.what;
    }
}

TEST(ConfigStore, SavingThroughALinkToNothingFailsAndKeepsTheLink) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
    fs::create_directories(file.parent_path());
    // The link points into a folder that does not exist, so there is no file to write.
    if (!test_support::make_file_link(dir.path() / "unmounted" / "profiles.toml", file))
        GTEST_SKIP() << "no links to files here";
    const auto saved = save_to(file, AppConfig::defaults());
    ASSERT_FALSE(saved);
    // The failure carries the system's error text, as with any failed write.
    EXPECT_NE(saved.error().to_string().find(" (os error "), std::string::npos) << saved.error().to_string();
    EXPECT_TRUE(test_support::is_file_link(file));
    // The link is kept, and no temporary file is left beside it.
    EXPECT_EQ(folder_entries(file.parent_path()), std::vector<fs::path>{"profiles.toml"});
}

#ifndef _WIN32
TEST(ConfigStore, SavingKeepsAPrivateFilePrivate) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "Tindrale" / "profiles.toml";
    ASSERT_TRUE(save_to(file, AppConfig::defaults()));
    // Owner-only read and write on the file the first save made.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    AppConfig changed = AppConfig::defaults();
    // Flipping one flag makes the second save write different bytes.
    changed.auto_check_updates = !changed.auto_check_updates;
    ASSERT_TRUE(save_to(file, changed));
    // The replacing file carries over the owner-only permissions.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(load_from(file).config, changed);
}
#endif

TEST(ConfigStore, GoodFileIsNotCopied) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "profiles.toml";
    // An empty file is valid settings text, so it loads as the defaults.
    write_bytes(file, "");
    const LoadOutcome out = load_from(file);
    // from_file is true even though the configuration equals the defaults: the file itself was
    // used.
    EXPECT_TRUE(out.from_file);
    EXPECT_EQ(out.config, AppConfig::defaults());
    EXPECT_FALSE(fs::exists(bad_copy(file)));
}

TEST(ConfigStore, NormalisationAfterLoad) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> names;
        std::string active;
    };
    // An empty list gets a single "Default" profile. active_profile matches a profile name
    // ignoring case, and the profile's own spelling is then kept. With no match, the first profile
    // becomes active. In the last case " B" matches nothing, and "B" is picked as the only and
    // first profile.
    const Case cases[] = {
        {"empty list gets Default", "active_profile = \"Other\"\nprofiles = []\n", {"Default"}, "Default"},
        {"case differs", "active_profile = \"default\"\n[[profiles]]\nname = \"Default\"\nsettings = {}\n", {"Default"},
         "Default"},
        {"no match takes the first",
         "active_profile = \"Gone\"\n[[profiles]]\nname = \"B\"\nsettings = {}\n[[profiles]]\nname = \"C\"\nsettings = {}\n",
         {"B", "C"}, "B"},
        {"match is kept",
         "active_profile = \"C\"\n[[profiles]]\nname = \"B\"\nsettings = {}\n[[profiles]]\nname = \"C\"\nsettings = {}\n",
         {"B", "C"}, "C"},
        {"blank name is still a name", "active_profile = \" B\"\n[[profiles]]\nname = \"B\"\nsettings = {}\n", {"B"}, "B"},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        const fs::path file = dir.path() / "profiles.toml";
        write_bytes(file, c.text);
        const AppConfig cfg = load_from(file).config;
        std::vector<std::string> names;
        for (const auto& p : cfg.profiles) names.push_back(p.name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(cfg.active_profile, c.active) << c.what;
    }

    // A default-built AppConfig already holds a profile at index 0, so the two added profiles sit
    // at indexes 1 and 2.
    AppConfig audio;
    audio.profiles.push_back(NamedProfile{"Mic", std::nullopt, {}});
    audio.profiles.push_back(NamedProfile{"Off", std::nullopt, {}});
    // Index 0 has the audio flag only. Index 1 has the audio flag and the mic flag. Index 2 has
    // neither.
    audio.profiles[0].settings.virtual_audio_device = true;
    audio.profiles[1].settings.virtual_audio_device = true;
    audio.profiles[1].settings.virtual_mic_device = true;
    normalize(audio);
    // Index 0 ends with both the speaker and the mic on. Index 1 keeps its mic without a speaker.
    // Index 2, with no audio flag, gets no speaker.
    EXPECT_TRUE(audio.profiles[0].settings.virtual_speaker_device);
    EXPECT_TRUE(audio.profiles[0].settings.virtual_mic_device);
    EXPECT_FALSE(audio.profiles[1].settings.virtual_speaker_device);
    EXPECT_TRUE(audio.profiles[1].settings.virtual_mic_device);
    EXPECT_FALSE(audio.profiles[2].settings.virtual_speaker_device);

    AppConfig defaults = AppConfig::defaults();
    // Normalising the defaults changes nothing.
    normalize(defaults);
    EXPECT_EQ(defaults, AppConfig::defaults());
}

TEST(ConfigStore, LoadAndSaveThroughTheApplicationDataFolder) {
    test_support::TempDir dir;
    test_support::EnvGuard env("APPDATA", common::path_to_utf8(dir.path()));
    // No file exists yet, so the first load gives the defaults.
    EXPECT_EQ(AppConfig::load(), AppConfig::defaults());
    AppConfig c;
    c.dsu_enabled = true;
    c.dsu_port = 26761;
    // A field set several levels deep, to check the round trip through the real path.
    c.profiles[0].settings.action_map.options = ButtonAction::Media{MediaKey::VolumeMute};
    ASSERT_TRUE(c.save());
    // The save made the folder and the file under APPDATA.
    EXPECT_TRUE(fs::exists(dir.path() / "Tindrale" / "profiles.toml"));
    EXPECT_EQ(AppConfig::load(), c);
}

TEST(ConfigExchange, ExportThenImportGivesAUniqueName) {
    AppConfig c;
    NamedProfile p{"Default", "game.exe", {}};
    p.settings.emulation = EmulationMode::DualShock4;
    p.settings.action_map.cross = ButtonAction::Key{65, 3, true};
    auto text = profile_to_toml(p);
    ASSERT_TRUE(text);

    // The default configuration already has "Default", so the import is renamed "Default (2)". The
    // linked exe and the settings come through unchanged.
    auto first = profile_from_toml(text.value(), c.profiles);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Default (2)");
    EXPECT_EQ(first->linked_exe, std::optional<std::string>("game.exe"));
    EXPECT_EQ(first->settings, p.settings);

    c.profiles.push_back(first.value());
    // With "Default (2)" now present, the next free counter is 3.
    auto second = profile_from_toml(text.value(), c.profiles);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "Default (3)");

    // The comparison restarts after each renaming.
    const std::vector<NamedProfile> tricky{{"A (2)", std::nullopt, {}}, {"A", std::nullopt, {}}};
    // "A" is taken, so "A (2)" is tried, then "A (3)". The existing names are checked again after
    // each step, which is why their order in the list does not matter.
    EXPECT_EQ(unique_profile_name("A", tricky), "A (3)");
    EXPECT_EQ(unique_profile_name("B", tricky), "B");
    // Only the counter as "{} ({})" writes it is taken, and a name ending in one is a base too.
    const std::vector<NamedProfile> spelled{
        {"A", std::nullopt, {}}, {"A (02)", std::nullopt, {}}, {"A(2)", std::nullopt, {}}, {"A (2", std::nullopt, {}}};
    // "A (02)", "A(2)" and "A (2" are not in the counter's exact spelling, so "A (2)" is still
    // free.
    EXPECT_EQ(unique_profile_name("A", spelled), "A (2)");
    const std::vector<NamedProfile> nested{{"Race (2)", std::nullopt, {}}, {"Race (2) (2)", std::nullopt, {}}};
    // "Race (2)" is treated as a base in its own right, so the counter is added after it rather
    // than raised.
    EXPECT_EQ(unique_profile_name("Race (2)", nested), "Race (2) (3)");
}

TEST(ConfigExchange, ImportedNamesAreTrimmed) {
    struct Case {
        std::string name_literal;
        std::string expected;
    };
    const Case cases[] = {
        {"\"  Pad\\t\"", "Pad"},
        {"\"\xC2\xA0\xE3\x80\x80Pad \xE2\x80\xA8\"", "Pad"},  // no-break space, ideographic space, line separator
        {"\"   \"", "Imported"},
        {"\"\"", "Imported"},
        {"\"Two  words\"", "Two  words"},
        // Characters that show nothing go at the ends like white space, and stay inside.
        {"\"\xE2\x80\x8BZero\"", "Zero"},                                      // zero-width space
        {"\"\xE2\x80\x8B\xE2\x81\xA0\xEF\xB8\x8F\"", "Imported"},                // U+200B U+2060 U+FE0F
        {"\" \xE2\x80\x8B Pad\xC2\xAD \xF3\xA0\x80\x81\"", "Pad"},                 // soft hyphen, tag U+E0001
        {"\"A\xE2\x80\x8D" "B\"", "A\xE2\x80\x8D" "B"},                           // a joiner between letters
        {"\"\xE1\x85\x9F\xE3\x85\xA4\"", "Imported"},                           // Hangul fillers
    };
    for (const auto& c : cases) {
        // A named profile document with empty settings, imported with no existing profiles.
        auto r = profile_from_toml("name = " + c.name_literal + "\nsettings = {}\n", {});
        ASSERT_TRUE(r) << c.name_literal;
        EXPECT_EQ(r->name, c.expected) << c.name_literal;
    }
    // A trimmed name that clashes is numbered from the trimmed base.
    const std::vector<NamedProfile> existing{{"Pad", std::nullopt, {}}};
    // The trimmed base "Pad" clashes, so the counter is added to the trimmed name.
    EXPECT_EQ(profile_from_toml("name = \" Pad \"\nsettings = {}\n", existing)->name, "Pad (2)");
}

TEST(ConfigExchange, BareSettingsAndRejections) {
    // A document without name and settings keys is read as bare profile settings. Such a profile
    // is named "Imported" and has no linked exe.
    auto bare = profile_from_toml("emulation = \"DualSense\"\n[left_stick]\ndeadzone = 0.1\n", {});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "Imported");
    EXPECT_FALSE(bare->linked_exe);
    EXPECT_EQ(bare->settings.emulation, EmulationMode::DualSense);

    // Keys the profile does not know are skipped, so an all-unknown document gives the default
    // settings.
    auto unknown_only = profile_from_toml("colour = \"blue\"\n", {});
    ASSERT_TRUE(unknown_only);
    EXPECT_EQ(unknown_only->name, "Imported");
    EXPECT_EQ(unknown_only->settings, ControllerProfile::defaults());

    const std::vector<NamedProfile> existing{{"Imported", std::nullopt, {}}};
    // An empty text is bare default settings, and its name is made unique like any other.
    EXPECT_EQ(profile_from_toml("", existing)->name, "Imported (2)");

    // Once a document has name or settings, it is read as a named profile only. A fault there is
    // not retried as bare settings, and every refusal gives the same message.
    const char* rejected[] = {
        "not toml at all",
        "emulation = \"Nope\"",
        // Meant as a named profile but broken: not taken as bare default settings.
        "name = \"Broken\"\nsettings = { player_leds = 999 }\n",
        "name = \"No settings\"\n",
        "settings = {}\n",
        "name = 5\nsettings = {}\n",
    };
    for (const char* text : rejected) {
        auto r = profile_from_toml(text, {});
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().to_string(), "Clipboard is not valid Tindrale profile TOML");
    }
}

// A profile text whose name fills it to `size` bytes.
std::string profile_text_of_size(std::size_t size) {
    // The head is 8 bytes and the tail 41, so the name gets size − 49 bytes. For 1 MiB that is
    // 1048576 − 49 = 1048527 'n' characters.
    const std::string head = "name = \"", tail = "\"\nsettings = { emulation = \"DualSense\" }\n";
    return head + std::string(size - head.size() - tail.size(), 'n') + tail;
}

// Up to 1 MiB is read; a larger text is refused as too large before it is parsed, whether or not
// it would read.
TEST(ConfigExchange, TextsAbove1MiBAreRefusedUnparsed) {
    // The import limit is 1 MiB, well below the 16 MiB settings-file limit.
    const std::size_t limit = std::size_t{1} << 20;
    auto at_limit = profile_from_toml(profile_text_of_size(limit), {});
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->name, std::string(limit - 49, 'n'));
    EXPECT_EQ(at_limit->settings.emulation, EmulationMode::DualSense);

    // The 2 MiB of '[' would also nest far too deep. The size check comes first, so the message is
    // about size, not depth.
    const std::string too_large[] = {profile_text_of_size(limit + 1), std::string(2 * limit, '[')};
    for (const std::string& text : too_large) {
        auto r = profile_from_toml(text, {});
        ASSERT_FALSE(r) << text.size();
        EXPECT_EQ(r.error().to_string(), "Clipboard text is too large to be a profile");
    }
}

// One letter and 256 Ki combining acute accents (512 KiB) is a name like any other: read as
// written, written back the same.
TEST(ConfigExchange, LongCombiningNameReadsAndWritesBackWhole) {
    // letter_with_accents builds one base letter followed by the given number of combining marks,
    // 512 KiB in all per the comment above.
    const std::string name = test_support::letter_with_accents(256 * 1024);
    auto imported = profile_from_toml("name = \"" + name + "\"\nsettings = {}\n", {});
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->name, name);
    // Export and re-import keep the name unchanged, without trimming or shortening it.
    auto text = profile_to_toml(imported.value());
    ASSERT_TRUE(text);
    auto back = profile_from_toml(text.value(), {});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, name);
}

}  // namespace
}  // namespace tindrale::config
