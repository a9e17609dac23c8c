// $XDG_RUNTIME_DIR comes from the environment; what it names holds the updater's working files and
// the single-instance lock and socket, so it is taken only when it is this user's alone.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/posix/unique_fd.h"
#include "platform/single_instance.h"
#include "platform/system_paths.h"
#include "test_support/env_guard.h"
#include "test_support/temp_dir.h"

namespace tindrale::platform {
namespace {

namespace fs = std::filesystem;

bool make_folder(const fs::path& folder, mode_t mode) {
    return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), mode) == 0;
}

TEST(RuntimeFolder, TakenOnlyWhenItIsTheUsersAlone) {
    test_support::TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path app_data = dir.path() / "appdata";
    test_support::EnvGuard home_env("HOME", home.string());
    test_support::EnvGuard app_data_env("APPDATA", app_data.string());
    const struct {
        const char* name;
        bool (*make)(const fs::path& runtime);  // false: this user cannot make it here
        bool taken;
    } cases[] = {
        {"private", [](const fs::path& p) { return make_folder(p, 0700); }, true},
        {"readable by all", [](const fs::path& p) { return make_folder(p, 0755); }, true},
        {"writable by the group", [](const fs::path& p) { return make_folder(p, 0770); }, false},
        {"writable by others", [](const fs::path& p) { return make_folder(p, 0703); }, false},
        {"shared like /tmp", [](const fs::path& p) { return make_folder(p, 01777); }, false},
        // Only root can give a folder away.
        {"owned by another user", [](const fs::path& p) { return make_folder(p, 0700) && ::chown(p.c_str(), 65534, 65534) == 0; },
         false},
        {"a link to a private folder",
         [](const fs::path& p) {
             fs::path elsewhere = p;
             elsewhere += "-target";
             return make_folder(elsewhere, 0700) && ::symlink(elsewhere.c_str(), p.c_str()) == 0;
         },
         false},
        {"a file", [](const fs::path& p) { return static_cast<bool>(std::ofstream(p) << "x"); }, false},
        {"missing", [](const fs::path&) { return true; }, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path runtime = dir.path() / ("run-" + std::to_string(++n));
        if (!c.make(runtime)) {
            std::cout << "skipped " << c.name << ": not possible for this user\n";
            continue;
        }
        test_support::EnvGuard xdg("XDG_RUNTIME_DIR", runtime.string());
        EXPECT_EQ(user_temp_folder().value(), c.taken ? runtime : home / ".cache") << c.name;
        EXPECT_EQ(instance_folder(), c.taken ? runtime : app_data / "Tindrale") << c.name;
    }
}

// Another user who may write to the runtime folder could hold a lock file there and keep the
// program from ever starting.
TEST(RuntimeFolder, ALockPlantedInASharedRuntimeFolderHoldsNobodyBack) {
    test_support::TempDir dir;
    const fs::path runtime = dir.path() / "run";
    const fs::path app_data = dir.path() / "appdata";
    ASSERT_TRUE(make_folder(runtime, 0777));
    test_support::EnvGuard xdg("XDG_RUNTIME_DIR", runtime.string());
    test_support::EnvGuard app_data_env("APPDATA", app_data.string());
    posix::UniqueFd planted(::open((runtime / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_GE(planted.get(), 0);
    ASSERT_EQ(::flock(planted.get(), LOCK_EX | LOCK_NB), 0);

    const InstanceClaim claim = claim_single_instance();
    EXPECT_EQ(claim.outcome, InstanceClaim::Outcome::First);
    EXPECT_TRUE(fs::exists(app_data / "Tindrale" / kLockFileName));

    // In a folder that is the user's alone, the same lock is an instance of theirs.
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    EXPECT_EQ(claim_single_instance().outcome, InstanceClaim::Outcome::AlreadyRunning);
}

}  // namespace
}  // namespace tindrale::platform
