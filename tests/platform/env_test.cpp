/*
 * Checks that get_env returns UTF-8 values unchanged and reports unset variables as absent. Also
 * checks the order app_data_folder consults: APPDATA first, then, on Linux only, XDG_CONFIG_HOME,
 * then HOME plus .config. Each EnvGuard sets or unsets one variable for its scope.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/utf.h"
#include "test_support/env_guard.h"

namespace tindrale::platform {
namespace {

TEST(Env, ReadsUtf8Values) {
    test_support::EnvGuard guard("TINDRALE_TEST_VALUE", "caf\xC3\xA9 \xE2\x86\x92 ok");
    EXPECT_EQ(get_env("TINDRALE_TEST_VALUE"), "caf\xC3\xA9 \xE2\x86\x92 ok");
    // Passing std::nullopt makes the guard unset the variable, and get_env then yields nullopt.
    test_support::EnvGuard unset("TINDRALE_TEST_UNSET", std::nullopt);
    EXPECT_EQ(get_env("TINDRALE_TEST_UNSET"), std::nullopt);
}

TEST(Env, AppDataFolderPrefersAppData) {
    test_support::EnvGuard app("APPDATA", "/data/roaming");
    ASSERT_TRUE(app_data_folder().has_value());
    EXPECT_EQ(common::path_to_utf8(*app_data_folder()), "/data/roaming");
}

#ifndef _WIN32
// The fallbacks exist only on Linux, where APPDATA is normally unset.
TEST(Env, AppDataFolderFallsBackToXdgThenHome) {
    test_support::EnvGuard app("APPDATA", std::nullopt);
    {
        test_support::EnvGuard xdg("XDG_CONFIG_HOME", "/xdg/config");
        EXPECT_EQ(app_data_folder()->string(), "/xdg/config");
    }
    // An empty XDG_CONFIG_HOME is passed over as if unset, so HOME with .config is used. Once HOME
    // is unset as well, there is no folder at all.
    test_support::EnvGuard xdg("XDG_CONFIG_HOME", "");
    test_support::EnvGuard home("HOME", "/home/pat");
    EXPECT_EQ(app_data_folder()->string(), "/home/pat/.config");
    test_support::EnvGuard no_home("HOME", std::nullopt);
    EXPECT_EQ(app_data_folder(), std::nullopt);
}
#endif

}  // namespace
}  // namespace tindrale::platform
