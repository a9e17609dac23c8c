/*
 * Gives each test a temporary folder, a FakeTool rooted in it, and UpdaterOptions that run
 * FakeTool's program as both curl and tar, with temp_root inside the folder and can_install set.
 * Members initialise in declaration order, so dir must stay first because fake and the options
 * lambda both read dir.path().
 */
#pragma once
// A temporary folder, the fake curl/tar and updater options pointing at both.

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/fake_tool.h"
#include "test_support/temp_dir.h"
#include "updater/options.h"

namespace tindrale::updater {

inline constexpr const char* kTestApi = "https://api.test.invalid";
inline constexpr const char* kTestWeb = "https://web.test.invalid";

struct UpdaterFixture {
    test_support::TempDir dir;
    test_support::FakeTool fake{dir.path()};
    UpdaterOptions options = [this] {
        UpdaterOptions o;
        o.curl = test_support::FakeTool::program();
        o.tar = test_support::FakeTool::program();
        o.api_origin = kTestApi;
        o.web_origin = kTestWeb;
        o.temp_root = dir.path() / "tmp";
        o.can_install = true;
        return o;
    }();

    // Missing parent folders are created, so name may hold subfolders such as "a/b.bin".
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = dir.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

}  // namespace tindrale::updater
