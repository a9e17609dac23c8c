/*
 * Tests the platform layer's OS error codes and their text, file signature checks, elevation off
 * Windows, the temp, executable and system-program paths, and thread naming. Most tests call the
 * library directly. The Linux temp-folder test drives it through environment variables, and the
 * thread-name test reads the name back through pthreads.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/system_paths.h"
#include "platform/thread_name.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

#ifndef _WIN32
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tindrale::platform {
namespace {

TEST(Shell, HresultFromCode) {
    // A plain code gets 0x8007 in its high half and keeps its low 16 bits: 5 becomes 0x80070005,
    // and 0x12345678 keeps only 0x5678. Zero stays zero, and 0x800B0100 passes through unchanged.
    EXPECT_EQ(hresult_from_code(5), 0x80070005u);
    EXPECT_EQ(hresult_from_code(1223), 0x800704C7u);
    EXPECT_EQ(hresult_from_code(0), 0u);
    EXPECT_EQ(hresult_from_code(0x800B0100u), 0x800B0100u);  // already an HRESULT
    EXPECT_EQ(hresult_from_code(0x12345678u), 0x80075678u);
}

TEST(Shell, DescribedErrorsCarryTheirCode) {
#ifdef _WIN32
    const std::string text = describe_os_error(OsError{"ShellExecuteExW", 1223});
    // The text is either the system's message with the hex code appended, or the hex code alone
    // when the system gives no message.
    EXPECT_TRUE(text.ends_with(" (0x800704C7)") || text == "0x800704C7") << text;
#else
    // Off Windows the text is the errno message followed by the number.
    EXPECT_EQ(describe_os_error(OsError{"x", 2}), "No such file or directory (errno 2)");
#endif
}

TEST(Shell, AnUnsignedFileFailsSignatureVerification) {
    test_support::TempDir dir;
    const auto file = dir.path() / "setup.exe";
    // The file holds 200002 bytes and carries no signature, so verification has nothing to accept.
    std::ofstream(file, std::ios::binary) << "MZ" << std::string(200000, '\x90');
    auto held = HeldFile::open(file);
    ASSERT_TRUE(held.ok());
    auto verified = verify_file_signature(*held);
    ASSERT_FALSE(verified.ok());
    EXPECT_FALSE(describe_os_error(verified.error()).empty());
}

#ifndef _WIN32
TEST(Shell, ElevationIsNotAvailableOnLinux) {
    auto r = run_elevated_and_wait("/usr/bin/true", "");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().call, "run_elevated");
}
#endif

TEST(SystemPaths, FoldersAndProgramsAreFullPaths) {
    auto temp = user_temp_folder();
    ASSERT_TRUE(temp.ok());
    EXPECT_TRUE(temp->is_absolute()) << temp->string();
    auto exe = current_exe_path();
    ASSERT_TRUE(exe.ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(*exe));
    EXPECT_TRUE(exe->filename().string().starts_with("test_platform")) << exe->string();
    EXPECT_NE(current_process_id(), 0u);
    // Every listed program must resolve to an absolute path. Below, Windows also checks each file
    // name, while Linux checks only Tar's full path.
    for (auto p : {SystemProgram::Curl, SystemProgram::Tar, SystemProgram::PowerShell, SystemProgram::Explorer}) {
        auto path = system_program_path(p);
        ASSERT_TRUE(path.ok());
        EXPECT_TRUE(path->is_absolute()) << path->string();
    }
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::is_directory(*temp));
    EXPECT_EQ(system_program_path(SystemProgram::Curl)->filename(), "curl.exe");
    EXPECT_EQ(system_program_path(SystemProgram::Tar)->filename(), "tar.exe");
    EXPECT_EQ(system_program_path(SystemProgram::PowerShell)->filename(), "powershell.exe");
    EXPECT_EQ(system_program_path(SystemProgram::Explorer)->filename(), "explorer.exe");
#else
    EXPECT_EQ(system_program_path(SystemProgram::Tar).value(), "/usr/bin/bsdtar");
#endif
}

#ifndef _WIN32
TEST(SystemPaths, TheUsersTempFolderIsNeverTheSharedOne) {
    const std::string account_home = ::getpwuid(::geteuid())->pw_dir;
    test_support::TempDir private_runtime;
    ::chmod(private_runtime.path().c_str(), 0700);
    const std::string runtime_folder = private_runtime.path().string();
    const struct {
        const char* name;
        std::optional<std::string> runtime, home;
        std::string expected;
    } cases[] = {
        {"runtime folder", runtime_folder, "/home/u", runtime_folder},
        {"no runtime folder", std::nullopt, "/home/u", "/home/u/.cache"},
        {"empty runtime folder", "", "/home/u", "/home/u/.cache"},
        {"relative runtime folder", "run/user", "/home/u", "/home/u/.cache"},
        {"relative home", std::nullopt, "home/u", account_home + "/.cache"},
        {"neither", std::nullopt, std::nullopt, account_home + "/.cache"},
    };
    // $TMPDIR names a folder every user may share; it is never taken.
    test_support::EnvGuard tmpdir("TMPDIR", "/tmp");
    for (const auto& c : cases) {
        // Each pass sets both variables afresh; std::nullopt leaves a variable unset for that
        // case.
        test_support::EnvGuard runtime("XDG_RUNTIME_DIR", c.runtime);
        test_support::EnvGuard home("HOME", c.home);
        // A runtime folder is taken only when it is set, non-empty and absolute. Otherwise
        // $HOME/.cache is used when $HOME is absolute, and failing that the password database's
        // home plus /.cache.
        EXPECT_EQ(user_temp_folder().value(), std::filesystem::path(c.expected)) << c.name;
    }
}
#endif

#ifndef _WIN32
TEST(ThreadName, LinuxKeepsTheFirstFifteenBytes) {
    std::string got;
    // The name is set on a fresh thread so that the test's own thread keeps its name.
    std::thread([&] {
        set_current_thread_name("kv-update-install");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        got = name;
    }).join();
    // Linux allows 16 bytes including the terminating null, so only the first 15 of the 17
    // characters in kv-update-install remain.
    EXPECT_EQ(got, "kv-update-insta");
}
#endif

}  // namespace
}  // namespace tindrale::platform
