#include "platform/fs.h"

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

namespace tindrale::platform {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    return out;
}

TEST(Fs, CreateFoldersIsIdempotent) {
    test_support::TempDir dir;
    const fs::path nested = dir.path() / "a" / "b" / "c";
    ASSERT_TRUE(create_folders(nested).ok());
    ASSERT_TRUE(create_folders(nested).ok());
    EXPECT_TRUE(fs::is_directory(nested));
}

TEST(Fs, ReplaceAtomicallyWritesAndReplacesWithoutLeftovers) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "profiles.toml";
    std::string binary("line\r\n\0tail", 11);
    ASSERT_TRUE(replace_file_atomically(file, binary).ok());
    EXPECT_EQ(read_file(file).value(), binary);
    const std::string big(3u << 20, 'x');  // larger than any single write
    ASSERT_TRUE(replace_file_atomically(file, big).ok());
    EXPECT_EQ(read_file(file).value(), big);
    EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"profiles.toml"});
}

TEST(Fs, FailuresAreValuesAndLeaveTheTargetAlone) {
    test_support::TempDir dir;
    auto missing = read_file(dir.path() / "absent.toml");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().code, 0u);
    EXPECT_FALSE(missing.error().system_message().empty());

    // The folder of the target does not exist: nothing is created.
    auto no_folder = replace_file_atomically(dir.path() / "nope" / "x.toml", "data");
    ASSERT_FALSE(no_folder.ok());
    EXPECT_TRUE(no_folder.error().to_string().starts_with("OS error in "));
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(Fs, CopyReplacesExisting) {
    test_support::TempDir dir;
    ASSERT_TRUE(replace_file_atomically(dir.path() / "a", "new").ok());
    ASSERT_TRUE(replace_file_atomically(dir.path() / "b", "old contents").ok());
    ASSERT_TRUE(copy_file_replacing(dir.path() / "a", dir.path() / "b").ok());
    EXPECT_EQ(read_file(dir.path() / "b").value(), "new");
}

}  // namespace
}  // namespace tindrale::platform
