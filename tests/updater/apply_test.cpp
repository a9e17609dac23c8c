#include "updater/apply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/utf.h"
#include "platform/fs.h"
#include "updater_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tindrale::updater {
namespace {

namespace fs = std::filesystem;

// A program named like the system's executables ("app.exe" on Windows).
fs::path app_name() {
    fs::path name = "app";
    name += test_support::FakeTool::program().extension();
    return name;
}

TEST(BackupPath, AppendsOld) {
    EXPECT_EQ(backup_path(fs::path("dir") / "tindrale.exe"), fs::path("dir") / "tindrale.exe.old");
}

TEST(PowershellQuote, DoublesEveryQuoteCharacter) {
    EXPECT_EQ(powershell_quote_text("C:\\Program Files\\Tindrale\\tindrale.exe"), "C:\\Program Files\\Tindrale\\tindrale.exe");
    EXPECT_EQ(powershell_quote_text("C:\\Users\\O'Brien\\a\u2018b\u2019c\u201Ad\u201Be''"),
              "C:\\Users\\O''Brien\\a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be''''");
    EXPECT_EQ(powershell_quote(fs::path("it's") / "x"), (fs::path("it''s") / "x").string());
}

struct ReplaceFixture : UpdaterFixture {
    fs::path exe = dir.path() / "bin" / "tindrale.exe";
    fs::path old = backup_path(exe);
    fs::path staged = dir.path() / "staged" / "tindrale.exe";
    ReplaceFixture() {
        write("bin/tindrale.exe", "current");
        write("staged/tindrale.exe", "new");
    }
    std::string read(const fs::path& p) const { return platform::read_file(p).value(); }
};

TEST(ReplaceInPlace, MovesAsideAndCopiesDeletingALeftoverBackup) {
    ReplaceFixture f;
    f.write("bin/tindrale.exe.old", "from an earlier update");
    const ReplaceOutcome r = replace_in_place(f.exe, f.staged);
    ASSERT_EQ(r.kind, ReplaceOutcome::Kind::Replaced) << r.message;
    EXPECT_EQ(f.read(f.exe), "new");
    EXPECT_EQ(f.read(f.old), "current");
}

TEST(ReplaceInPlace, ACopyFailureRollsBack) {
    ReplaceFixture f;
    fs::remove(f.staged);
    const ReplaceOutcome r = replace_in_place(f.exe, f.staged);
    ASSERT_EQ(r.kind, ReplaceOutcome::Kind::Failed);
    EXPECT_TRUE(r.message.starts_with("Failed to copy updated executable into place: ")) << r.message;
    EXPECT_EQ(f.read(f.exe), "current");
    EXPECT_FALSE(fs::exists(f.old));
}

TEST(ReplaceInPlace, AMissingExecutableCannotBeMoved) {
    ReplaceFixture f;
    fs::remove(f.exe);
    const ReplaceOutcome r = replace_in_place(f.exe, f.staged);
    ASSERT_EQ(r.kind, ReplaceOutcome::Kind::Failed);
    EXPECT_TRUE(r.message.starts_with("Failed to move running executable aside: ")) << r.message;
}

#ifndef _WIN32
TEST(ReplaceInPlace, ABackupThatCannotBeRemovedStopsEverything) {
    ReplaceFixture f;
    f.write("bin/tindrale.exe.old/inside", "x");  // a folder: unlink refuses it
    const ReplaceOutcome r = replace_in_place(f.exe, f.staged);
    ASSERT_EQ(r.kind, ReplaceOutcome::Kind::Failed);
    EXPECT_TRUE(r.message.starts_with("Failed to remove previous backup binary: ")) << r.message;
    EXPECT_EQ(f.read(f.exe), "current");
}
#endif

// Makes the replacement meet the access-denied error; false when this system cannot (root on Linux).
bool deny_access(ReplaceFixture& f) {
#ifdef _WIN32
    f.write("bin/tindrale.exe.old", "read-only backup");
    fs::permissions(f.old, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return true;
#else
    if (::geteuid() == 0) return false;
    ::chmod(f.exe.parent_path().c_str(), 0555);
    return true;
#endif
}

void allow_access(ReplaceFixture& f) {
    std::error_code ec;
    fs::permissions(f.exe.parent_path(), fs::perms::owner_all, ec);
    fs::permissions(f.old, fs::perms::owner_read | fs::perms::owner_write, ec);
}

struct Recorded {
    std::vector<std::string> events;
    ApplyHooks hooks() {
        return {[this] { events.push_back("stop"); }, [this] { events.push_back("quit"); }};
    }
};

TEST(ApplyStagedUpdate, ReplacesAndRelaunchesWithWaitPid) {
    ReplaceFixture f;
    const fs::path app = f.dir.path() / "bin" / app_name();
    fs::copy_file(test_support::FakeTool::program(), app);
    fs::copy_file(test_support::FakeTool::program(), f.dir.path() / "staged" / app_name());
    f.fake.rule("*", 0);
    ApplyOptions options;
    options.current_exe = [&]() -> Result<fs::path, platform::OsError> { return app; };
    options.pid = 4242;
    Recorded rec;
    EXPECT_EQ(apply_staged_update(f.dir.path() / "staged" / app_name(), "", rec.hooks(), options), std::nullopt);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"stop", "quit"}));
    EXPECT_TRUE(fs::exists(backup_path(app)));
    for (int i = 0; i < 500 && f.fake.invocations().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(f.fake.invocations(), (std::vector<std::vector<std::string>>{{"--wait-pid", "4242"}}));
}

TEST(ApplyStagedUpdate, FailuresKeepTheProgramRunning) {
    ReplaceFixture f;
    ApplyOptions options;
    options.current_exe = []() -> Result<fs::path, platform::OsError> { return err(platform::OsError{"GetModuleFileNameW", 2}); };
    Recorded rec;
    auto message = apply_staged_update(f.staged, "", rec.hooks(), options);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, "Unable to resolve current exe path: " + platform::os_error_message(2));
    EXPECT_TRUE(rec.events.empty());

    // A staged file that is not a program: installed, but the start fails after the services stopped.
    options.current_exe = [&]() -> Result<fs::path, platform::OsError> { return f.exe; };
    message = apply_staged_update(f.staged, "", rec.hooks(), options);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->starts_with("Updated binary installed, but failed to relaunch: ")) << *message;
    EXPECT_EQ(rec.events, std::vector<std::string>{"stop"});
    EXPECT_EQ(f.read(f.exe), "new");
}

TEST(ApplyStagedUpdate, AccessDeniedAsksForElevation) {
    ReplaceFixture f;
    if (!deny_access(f)) GTEST_SKIP() << "root is never denied access here";
    ApplyOptions options;
    options.current_exe = [&]() -> Result<fs::path, platform::OsError> { return f.exe; };
    options.pid = 777;
    options.powershell = f.dir.path() / "powershell.exe";
    fs::path program;
    std::string parameters;
    bool consent = false;
    options.run_elevated = [&](const fs::path& p, std::string_view params) -> Result<void, platform::OsError> {
        program = p;
        parameters = params;
        if (!consent) return err(platform::OsError{"ShellExecuteExW", 1223});
        return {};
    };
    Recorded rec;
    auto message = apply_staged_update(f.staged, "ab12", rec.hooks(), options);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, "Administrator permission was canceled or failed (" +
                            platform::describe_os_error(platform::OsError{"ShellExecuteExW", 1223}) + ")");
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(program, options.powershell);
    EXPECT_EQ(parameters, elevated_parameters(elevated_script(777, f.old, f.exe, f.staged, "ab12")));
    EXPECT_EQ(f.read(f.exe), "current");

    consent = true;
    EXPECT_EQ(apply_staged_update(f.staged, "ab12", rec.hooks(), options), std::nullopt);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"stop", "quit"}));
    allow_access(f);
}

TEST(ElevatedScript, FillsEveryPlaceholderOnceAndQuotesPaths) {
    const auto u8 = [](std::string_view text) { return common::path_from_utf8(text); };
    const std::string script = elevated_script(31, fs::path("C:") / "a'{2}" / "t.exe.old", fs::path("C:") / "a'{2}" / "t.exe",
                                               u8("C:") / u8("s\u2019") / "t.exe", "00ff");
    EXPECT_TRUE(script.starts_with("$p = Get-Process -Id 31 -ErrorAction SilentlyContinue;")) << script;
    EXPECT_NE(script.find("ReadAllBytes('" + common::path_to_utf8(u8("C:") / u8("s\u2019\u2019") / "t.exe") + "')"), std::string::npos);
    EXPECT_NE(script.find("if ($h -ne '00ff') { exit 2 }"), std::string::npos);
    EXPECT_NE(script.find("Start-Process -FilePath '" + common::path_to_utf8(fs::path("C:") / "a''{2}" / "t.exe") + "'"), std::string::npos);
    // The hash is checked before anything on disk changes.
    EXPECT_LT(script.find("exit 2"), script.find("Remove-Item"));
    EXPECT_LT(script.find("exit 2"), script.find("Move-Item"));
}

TEST(ElevatedScript, EncodingIsBase64OfUtf16Le) {
    EXPECT_EQ(encode_powershell_command(""), "");
    EXPECT_EQ(encode_powershell_command("a"), "YQA=");
    EXPECT_EQ(encode_powershell_command("ab"), "YQBiAA==");
    EXPECT_EQ(encode_powershell_command("abc"), "YQBiAGMA");
    EXPECT_EQ(encode_powershell_command("\u2019"), "GSA=");
    EXPECT_EQ(encode_powershell_command("\U0001F600"), "PdgA3g==");  // a surrogate pair
    EXPECT_EQ(elevated_parameters("a"), "-NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand YQA=");
}

}  // namespace
}  // namespace tindrale::updater
