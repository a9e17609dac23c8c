/*
 * Tests turning the login-time start entry on and off. On Windows the per-user Run registry value
 * is read back with reg.exe; elsewhere the autostart desktop file under $XDG_CONFIG_HOME is read
 * back. Both paths check for the quoted executable path, check startup_entry_present after each
 * step, and check that turning the entry off a second time still succeeds.
 */
#include "platform/startup_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "common/utf.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/system_paths.h"
#include "test_support/env_guard.h"

namespace tindrale::platform {
namespace {

std::string quoted_exe() {
    // The expected command is the current executable's path in UTF-8, between double quotes.
    auto exe = current_exe_path();
    EXPECT_TRUE(exe.ok());
    // Appended, not concatenated: GCC 12 sees a false overlap in "x" + string at -O2.
    return std::string("\"").append(common::path_to_utf8(exe.value())).append("\"");
}

#ifdef _WIN32
// Read back with the system's own reg.exe.
Result<ProcessOutput, OsError> query_run_value() {
    const auto root = get_env("SystemRoot").value_or("C:\\windows");
    return run_process(std::filesystem::path(root) / "system32" / "reg.exe",
                       {"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "Tindrale"}, 1 << 16);
}

TEST(StartupEntry, RunValueHoldsTheQuotedExecutablePath) {
    ASSERT_TRUE(set_startup_entry(true).ok());
    EXPECT_TRUE(startup_entry_present());
    auto shown = query_run_value();
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(shown.value().exit_code, 0);
    EXPECT_NE(shown.value().standard_output.find("REG_SZ"), std::string::npos) << shown.value().standard_output;
    EXPECT_NE(shown.value().standard_output.find(quoted_exe()), std::string::npos) << shown.value().standard_output;

    ASSERT_TRUE(set_startup_entry(false).ok());
    EXPECT_FALSE(startup_entry_present());
    auto gone = query_run_value();
    ASSERT_TRUE(gone.ok());
    // reg.exe exits non-zero once the value is gone, which is how removal is confirmed.
    EXPECT_NE(gone.value().exit_code, 0);
    EXPECT_TRUE(set_startup_entry(false).ok());  // already gone
}
#else
TEST(StartupEntry, AutostartFileAppearsAndGoes) {
    // The folder name carries the process id so parallel runs do not share it. Pointing
    // XDG_CONFIG_HOME there keeps the user's real autostart folder untouched.
    const auto root = std::filesystem::temp_directory_path() / ("tindrale-autostart-" + std::to_string(::getpid()));
    test_support::EnvGuard xdg("XDG_CONFIG_HOME", root.string());
    const auto file = root / "autostart" / "tindrale.desktop";
    ASSERT_TRUE(set_startup_entry(true).ok());
    EXPECT_TRUE(startup_entry_present());
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The file content must match byte for byte, down to the final newline.
    EXPECT_EQ(text.str(), "[Desktop Entry]\nType=Application\nName=Tindrale\nExec=" + quoted_exe() +
                              "\nX-GNOME-Autostart-enabled=true\n");
    ASSERT_TRUE(set_startup_entry(false).ok());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(startup_entry_present());
    EXPECT_TRUE(set_startup_entry(false).ok());  // already gone
    std::filesystem::remove_all(root);
}

TEST(StartupEntry, NoConfigFolderIsAnError) {
    // With neither variable set there is no folder to write to, so enabling fails and no entry is
    // reported.
    test_support::EnvGuard xdg("XDG_CONFIG_HOME", std::nullopt);
    test_support::EnvGuard home("HOME", std::nullopt);
    EXPECT_FALSE(set_startup_entry(true).ok());
    EXPECT_FALSE(startup_entry_present());
}
#endif

}  // namespace
}  // namespace tindrale::platform
