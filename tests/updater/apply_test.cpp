/*
 * Tests the code that swaps the running executable for a staged one. It covers the backup naming
 * and PowerShell quoting helpers, and replace_in_place, which moves the current file aside, writes
 * the new bytes and reports Replaced, Failed or ElevationNeeded. It also covers
 * apply_staged_update, which re-hashes the staged file, calls the stop hook, replaces the program
 * directly or through an elevated PowerShell step, relaunches with --wait-pid and then calls the
 * quit hook. ReplaceFixture lays out a current and a staged executable in a temporary folder with
 * different contents. RelaunchFixture copies the fake tool as the running program so that a
 * relaunch appears in the fake's invocation log. The injected ApplyOptions members (current_exe,
 * pid, powershell, replace, run_elevated) let each test steer one branch.
 */
#include "updater/apply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/utf.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/sha256.h"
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
    // The extension comes from the fake tool so the copy has the form the platform runs: "app"
    // plus ".exe" gives "app.exe" where the tool has that extension, and stays "app" where it has
    // none.
    fs::path name = "app";
    name += test_support::FakeTool::program().extension();
    return name;
}

TEST(BackupPath, AppendsOld) {
    // Only ".old" is appended to the whole file name, so the original extension stays inside the
    // backup name.
    EXPECT_EQ(backup_path(fs::path("dir") / "tindrale.exe"), fs::path("dir") / "tindrale.exe.old");
}

TEST(PowershellQuote, DoublesEveryQuoteCharacter) {
    EXPECT_EQ(powershell_quote_text("C:\\Program Files\\Tindrale\\tindrale.exe"), "C:\\Program Files\\Tindrale\\tindrale.exe");
    // The typographic quotes U+2018, U+2019, U+201A and U+201B act as quote characters in
    // PowerShell single-quoted strings, so each is doubled like the ASCII apostrophe; the trailing
    // pair '' becomes four.
    EXPECT_EQ(powershell_quote_text("C:\\Users\\O'Brien\\a\u2018b\u2019c\u201Ad\u201Be''"),
              "C:\\Users\\O''Brien\\a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be''''");
    // The path overload applies the same doubling to the path's string form and leaves the
    // separators alone, so "it's/x" becomes "it''s/x".
    EXPECT_EQ(powershell_quote(fs::path("it's") / "x"), (fs::path("it''s") / "x").string());
}

// The current and staged files get different bytes, "current" and "new", so each test can tell
// which content ended up at which path; old is derived through backup_path so the tests follow its
// naming.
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

TEST(ReplaceInPlace, MovesAsideAndWritesTheBytesDeletingALeftoverBackup) {
    ReplaceFixture f;
    // A backup left by an earlier update sits on the .old name; it has to be deleted before the
    // current file is renamed there, and the checks confirm .old then holds "current" rather than
    // the leftover.
    f.write("bin/tindrale.exe.old", "from an earlier update");
    const ReplaceOutcome r = replace_in_place(f.exe, "new bytes");
    // The streamed message, which dereferences r.error, is evaluated by gtest only when the
    // assertion fails, and on success r.error may be empty.
    ASSERT_EQ(r.kind, ReplaceOutcome::Kind::Replaced) << r.error->to_string();
    EXPECT_EQ(f.read(f.exe), "new bytes");
    EXPECT_EQ(f.read(f.old), "current");
}

TEST(ReplaceInPlace, AMissingExecutableCannotBeMoved) {
    ReplaceFixture f;
    // With the executable gone, the rename to the backup name is the first step to fail, so the
    // error carries the move-aside prefix.
    fs::remove(f.exe);
    const ReplaceOutcome r = replace_in_place(f.exe, "new");
    ASSERT_EQ(r.kind, ReplaceOutcome::Kind::Failed);
    EXPECT_TRUE(r.error->to_string().starts_with("Failed to move running executable aside: ")) << r.error->to_string();
}

#ifndef _WIN32
TEST(ReplaceInPlace, ABackupThatCannotBeRemovedStopsEverything) {
    ReplaceFixture f;
    // A file written under tindrale.exe.old makes the backup name a non-empty folder, so deleting
    // it fails before the executable is moved and the current bytes stay in place.
    f.write("bin/tindrale.exe.old/inside", "x");  // a folder: unlink refuses it
    const ReplaceOutcome r = replace_in_place(f.exe, "new");
    ASSERT_EQ(r.kind, ReplaceOutcome::Kind::Failed);
    EXPECT_TRUE(r.error->to_string().starts_with("Failed to remove previous backup binary: ")) << r.error->to_string();
    EXPECT_EQ(f.read(f.exe), "current");
}

TEST(ReplaceInPlace, TheNewExecutableKeepsTheOldOnesPermissions) {
    ReplaceFixture f;
    // Mode 0750: the new bytes land in a file created after the rename, so these bits must be
    // copied onto it for the check below to hold.
    fs::permissions(f.exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_EQ(replace_in_place(f.exe, "new").kind, ReplaceOutcome::Kind::Replaced);
    EXPECT_EQ(fs::status(f.exe).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}
#endif

// Makes the replacement meet the access-denied error; false when this system cannot (root on Linux).
bool deny_access(ReplaceFixture& f) {
#ifdef _WIN32
    // Windows refuses to delete a read-only file, so deleting the leftover backup meets access
    // denied.
    f.write("bin/tindrale.exe.old", "read-only backup");
    fs::permissions(f.old, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return true;
#else
    // Root bypasses folder permission checks, so the denial cannot be produced and the caller
    // skips.
    if (::geteuid() == 0) return false;
    ::chmod(f.exe.parent_path().c_str(), 0555);
    // With bin set to 0555, the rename inside it fails with a permission error.
    return true;
#endif
}

// Restores rights so the fixture can clean up its folder. The error codes are swallowed because
// each platform changed only one of the two paths, and f.old may not exist.
void allow_access(ReplaceFixture& f) {
    std::error_code ec;
    fs::permissions(f.exe.parent_path(), fs::perms::owner_all, ec);
    fs::permissions(f.old, fs::perms::owner_read | fs::perms::owner_write, ec);
}

TEST(ReplaceInPlace, AccessDeniedAsksForElevationAndChangesNothing) {
    ReplaceFixture f;
    // The skip happens before replace_in_place is called, so no half-run test is reported.
    if (!deny_access(f)) GTEST_SKIP() << "root is never denied access here";
    const ReplaceOutcome r = replace_in_place(f.exe, "new");
    // Access denied is mapped to ElevationNeeded rather than Failed, and the executable keeps its
    // bytes.
    EXPECT_EQ(r.kind, ReplaceOutcome::Kind::ElevationNeeded);
    EXPECT_EQ(f.read(f.exe), "current");
    // The checks above use EXPECT rather than ASSERT so this restore runs even when one of them
    // fails.
    allow_access(f);
}

// A folder the user may not write to, as the program meets it.
ReplaceOutcome protected_folder(const fs::path&, std::string_view) { return {ReplaceOutcome::Kind::ElevationNeeded, {}}; }

// The first hook logs "stop" and the second logs "quit", so events shows which hooks ran and in
// what order. The lambdas capture this, so the Recorded object must outlive the returned hooks.
struct Recorded {
    std::vector<std::string> events;
    ApplyHooks hooks() {
        return {[this] { events.push_back("stop"); }, [this] { events.push_back("quit"); }};
    }
};

// Unwraps the digest with value(), which the tests rely on succeeding for in-memory bytes.
std::string sha(const std::string& bytes) { return platform::sha256_hex(bytes).value(); }

// The running program is a copy of the fake tool, so a relaunch is logged by the fake.
struct RelaunchFixture : ReplaceFixture {
    // The apply tests replace this copy of the fake tool, not the tindrale.exe of the base
    // fixture.
    fs::path app = dir.path() / "bin" / app_name();
    fs::path staged_app = dir.path() / "staged" / app_name();
    std::string staged_bytes;
    ApplyOptions options;
    Recorded rec;
    RelaunchFixture() {
        fs::copy_file(test_support::FakeTool::program(), app);
        fs::copy_file(test_support::FakeTool::program(), staged_app);
        // Both copies come from the same program, so staged_bytes also equals the running copy's
        // bytes; the swap test relies on this when it checks that the app is untouched.
        staged_bytes = read(staged_app);
        // The catch-all rule with exit 0 lets the relaunched fake exit cleanly and log its
        // arguments.
        fake.rule("*", 0);
        // The updater is pointed at the copy instead of the test binary itself.
        options.current_exe = [this]() -> Result<fs::path, platform::OsError> { return app; };
        // A fixed pid makes the relaunch arguments predictable: --wait-pid 4242.
        options.pid = 4242;
        // This path is only passed on to run_elevated, so the file never has to exist.
        options.powershell = dir.path() / "powershell.exe";
    }
    std::vector<std::vector<std::string>> relaunches() const {
        // The relaunch starts a separate process, so this polls up to 500 × 10 ms = 5 s for the
        // first logged call, then returns whatever has been logged.
        for (int i = 0; i < 500 && fake.invocations().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fake.invocations();
    }
};

const std::vector<std::vector<std::string>> kRelaunchedWithWaitPid = {{"--wait-pid", "4242"}};

TEST(ApplyStagedUpdate, ReplacesRemovesTheStagingFolderAndRelaunchesWithWaitPid) {
    RelaunchFixture f;
    // std::nullopt is the success result; any failure comes back as an error object.
    EXPECT_EQ(apply_staged_update(f.staged_app, sha(f.staged_bytes), f.rec.hooks(), f.options), std::nullopt);
    // stop runs before the file is touched and quit only after a successful relaunch.
    EXPECT_EQ(f.rec.events, (std::vector<std::string>{"stop", "quit"}));
    EXPECT_TRUE(fs::exists(backup_path(f.app)));
    EXPECT_EQ(f.read(f.app), f.staged_bytes);
    // After success the whole staging folder, the parent of the staged file, is removed.
    EXPECT_FALSE(fs::exists(f.staged_app.parent_path()));
    EXPECT_EQ(f.relaunches(), kRelaunchedWithWaitPid);
}

TEST(ApplyStagedUpdate, AStagedFileSwappedAfterVerificationIsNeverInstalled) {
    RelaunchFixture f;
    const std::string verified = sha(f.staged_bytes);
    // The staged file is rewritten after its hash was taken, so apply_staged_update must hash the
    // bytes it actually reads rather than trust the earlier check.
    f.write("staged/" + app_name().string(), "MZ swapped by a racer");
    auto failure = apply_staged_update(f.staged_app, verified, f.rec.hooks(), f.options);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->to_string(), "Extracted tindrale.exe failed SHA-256 verification");
    // The mismatch is caught before any hook, backup, write or relaunch.
    EXPECT_TRUE(f.rec.events.empty());
    EXPECT_FALSE(fs::exists(backup_path(f.app)));
    EXPECT_EQ(f.read(f.app), f.staged_bytes);  // the copy of the fake made at the start, untouched
    // This reads the log directly instead of polling, because no process should have been started.
    EXPECT_TRUE(f.fake.invocations().empty());
}

// Three failures run in sequence on the same Recorded object, so the event checks are cumulative.
TEST(ApplyStagedUpdate, FailuresKeepTheProgramRunning) {
    ReplaceFixture f;
    ApplyOptions options;
    // The path lookup fails with OS error 2, and the message embeds that error's text.
    options.current_exe = []() -> Result<fs::path, platform::OsError> { return err(platform::OsError{"GetModuleFileNameW", 2}); };
    Recorded rec;
    auto failure = apply_staged_update(f.staged, sha("new"), rec.hooks(), options);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->to_string(), "Unable to resolve current exe path: " + platform::os_error_message(2));
    EXPECT_TRUE(rec.events.empty());

    options.current_exe = [&]() -> Result<fs::path, platform::OsError> { return f.exe; };
    // A missing staged file fails on the read, before any hook runs.
    failure = apply_staged_update(f.dir.path() / "missing.exe", sha("new"), rec.hooks(), options);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->to_string().starts_with("Failed to read staged binary: ")) << failure->to_string();
    EXPECT_TRUE(rec.events.empty());

    // A staged file that is not a program: installed, but the start fails after the services stopped.
    failure = apply_staged_update(f.staged, sha("new"), rec.hooks(), options);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->to_string().starts_with("Updated binary installed, but failed to relaunch: ")) << failure->to_string();
    EXPECT_EQ(rec.events, std::vector<std::string>{"stop"});
    EXPECT_EQ(f.read(f.exe), "new");
}

// The elevated step as a fake: it records its arguments, replaces the file as the script would
// and runs a process to its end (logged by the fake tool); the program reads the exit code.
struct FakeElevation {
    // The fixture whose events and files the fake reads and changes.
    RelaunchFixture& f;
    std::vector<std::pair<fs::path, std::string>> calls;
    std::vector<std::string> events_at_call;

    // Records the program and parameters, and snapshots the events so the test can see the hooks
    // had not run yet. It does the script's rename and copy, ignoring their errors through ec,
    // then returns the fake tool's exit code (0 under the catch-all rule) as the elevated step's
    // status.
    Result<std::uint32_t, platform::OsError> operator()(const fs::path& program, std::string_view parameters) {
        calls.emplace_back(program, std::string(parameters));
        events_at_call = f.rec.events;
        std::error_code ec;
        fs::rename(f.app, backup_path(f.app), ec);
        fs::copy_file(f.staged_app, f.app, fs::copy_options::overwrite_existing, ec);
        auto run = platform::run_process(test_support::FakeTool::program(), {"elevated-step"});
        if (!run) return err(run.error());
        return static_cast<std::uint32_t>(run->exit_code);
    }
};

TEST(ApplyStagedUpdate, ElevationWaitsReadsTheExitCodeAndRelaunchesUnelevated) {
    RelaunchFixture f;
    // protected_folder forces ElevationNeeded, so the elevated path is taken.
    f.options.replace = protected_folder;
    FakeElevation elevation{f};
    // std::ref makes the stored callable forward to this object, so the calls it records stay
    // visible to the test.
    f.options.run_elevated = std::ref(elevation);
    EXPECT_EQ(apply_staged_update(f.staged_app, sha(f.staged_bytes), f.rec.hooks(), f.options), std::nullopt);
    ASSERT_EQ(elevation.calls.size(), 1u);
    EXPECT_EQ(elevation.calls[0].first, f.dir.path() / "powershell.exe");
    EXPECT_EQ(elevation.calls[0].second,
              elevated_parameters(elevated_script(backup_path(f.app), f.app, f.staged_app, sha(f.staged_bytes))));
    EXPECT_TRUE(elevation.events_at_call.empty());  // engine and tray run while the user decides
    EXPECT_EQ(f.rec.events, (std::vector<std::string>{"stop", "quit"}));
    // The elevated step ran (logged first); then the program, not elevated, started the new file.
    auto logged = f.relaunches();
    // The elevated step is logged first and the relaunch comes later from another process, so this
    // keeps polling until both entries appear.
    for (int i = 0; i < 500 && logged.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        logged = f.fake.invocations();
    }
    // The unelevated program, not the script, starts the new file after the elevated step has
    // finished.
    EXPECT_EQ(logged, (std::vector<std::vector<std::string>>{{"elevated-step"}, {"--wait-pid", "4242"}}));
    EXPECT_EQ(f.read(f.app), f.staged_bytes);
}

TEST(ApplyStagedUpdate, AFailedElevatedStepIsReportedAndNothingStops) {
    const struct {
        const char* name;
        std::optional<platform::OsError> shell_error;
        int exit_code;
        std::string message;
    } cases[] = {
        {"consent declined", platform::OsError{"ShellExecuteExW", 1223}, 0,
         "Administrator permission was canceled or failed (" +
             platform::describe_os_error(platform::OsError{"ShellExecuteExW", 1223}) + ")"},
        {"copy failed and rolled back", std::nullopt, 1, "Elevated update step failed (exit 1)"},
        {"staged file changed", std::nullopt, 2, "Extracted tindrale.exe failed SHA-256 verification"},
        {"could not move aside", std::nullopt, 3, "Elevated update step failed (exit 3)"},
    };
    for (const auto& c : cases) {
        RelaunchFixture f;
        f.options.replace = protected_folder;
        f.options.run_elevated = [&](const fs::path&, std::string_view) -> Result<std::uint32_t, platform::OsError> {
            // Either the launch itself fails with an OsError, or the step "runs" and returns the
            // case's exit code.
            if (c.shell_error) return err(*c.shell_error);
            return static_cast<std::uint32_t>(c.exit_code);
        };
        auto failure = apply_staged_update(f.staged_app, sha(f.staged_bytes), f.rec.hooks(), f.options);
        ASSERT_TRUE(failure.has_value()) << c.name;
        EXPECT_EQ(failure->to_string(), c.message) << c.name;
        // No hook ran: the services keep going whenever the elevated step fails or is declined.
        EXPECT_TRUE(f.rec.events.empty()) << c.name;
        EXPECT_TRUE(f.fake.invocations().empty()) << c.name;
        // The staged file stays so the same update can be offered again.
        EXPECT_TRUE(fs::exists(f.staged_app)) << c.name;  // offered again: the staged file stays
    }
}

TEST(ElevatedScript, FillsEveryPlaceholderOnceAndQuotesPaths) {
    const auto u8 = [](std::string_view text) { return common::path_from_utf8(text); };
    // Paths containing ' and a literal "{1}" check that each placeholder is filled once and that
    // inserted text is not substituted again. The staged path is built through path_from_utf8 so
    // U+2019 keeps its meaning on Windows.
    const std::string script = elevated_script(fs::path("C:") / "a'{1}" / "t.exe.old", fs::path("C:") / "a'{1}" / "t.exe",
                                               u8("C:") / u8("s\u2019") / "t.exe", "00ff");
    // The script reads the staged bytes first, with the U+2019 in the path doubled inside the
    // single-quoted literal.
    EXPECT_TRUE(script.starts_with("$ErrorActionPreference = 'Stop'; try { $b = [System.IO.File]::ReadAllBytes('" +
                                   common::path_to_utf8(u8("C:") / u8("s\u2019\u2019") / "t.exe") + "')"))
        << script;
    EXPECT_NE(script.find("if ($h -ne '00ff') { exit 2 }"), std::string::npos);
    // The target path is quoted with its apostrophe doubled and keeps "{1}" literally.
    EXPECT_NE(script.find("WriteAllBytes('" + common::path_to_utf8(fs::path("C:") / "a''{1}" / "t.exe") + "', $b)"),
              std::string::npos);
    // The hash is checked before anything on disk changes; the step neither waits nor starts.
    EXPECT_LT(script.find("exit 2"), script.find("Remove-Item"));
    EXPECT_LT(script.find("exit 2"), script.find("Move-Item"));
    // Waiting for the old process and starting the new file stay with the unelevated program, so
    // neither appears in the script.
    EXPECT_EQ(script.find("Start-Process"), std::string::npos);
    EXPECT_EQ(script.find("Get-Process"), std::string::npos);
    EXPECT_TRUE(script.ends_with("exit 0"));
}

// The command is base64 over UTF-16LE bytes: "a" is 61 00, which gives "YQA=", and U+2019 is 19
// 20, which gives "GSA=".
TEST(ElevatedScript, EncodingIsBase64OfUtf16Le) {
    EXPECT_EQ(encode_powershell_command(""), "");
    EXPECT_EQ(encode_powershell_command("a"), "YQA=");
    EXPECT_EQ(encode_powershell_command("ab"), "YQBiAA==");
    EXPECT_EQ(encode_powershell_command("abc"), "YQBiAGMA");
    EXPECT_EQ(encode_powershell_command("\u2019"), "GSA=");
    // U+1F600 becomes the surrogate pair D83D DE00, which is written as the little-endian bytes 3D
    // D8 00 DE and encoded as "PdgA3g==".
    EXPECT_EQ(encode_powershell_command("\U0001F600"), "PdgA3g==");  // a surrogate pair
    // The fixed flags come before -EncodedCommand and its base64 text.
    EXPECT_EQ(elevated_parameters("a"), "-NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand YQA=");
}

}  // namespace
}  // namespace tindrale::updater
