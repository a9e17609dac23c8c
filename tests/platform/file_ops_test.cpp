#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs.h"
#include "test_support/temp_dir.h"

namespace tindrale::platform {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(FileOps, InfoRenameRemoveAndTree) {
    test_support::TempDir dir;
    const fs::path a = dir.path() / "a.exe";
    const fs::path b = dir.path() / "a.exe.old";
    write(a, "new-bytes");
    write(b, "old");

    auto info = file_info(a);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->size, 9u);
    EXPECT_FALSE(info->is_directory);
    EXPECT_TRUE(file_info(dir.path())->is_directory);
    EXPECT_TRUE(is_existing_file(a));
    EXPECT_FALSE(is_existing_file(dir.path()));
    EXPECT_FALSE(is_existing_file(dir.path() / "missing"));

    ASSERT_TRUE(rename_file(a, b).ok());  // replaces the existing target
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(read_file(b).value(), "new-bytes");

    ASSERT_TRUE(remove_file(b).ok());
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(remove_file(b).ok());
    EXPECT_FALSE(file_info(b).ok());

    fs::create_directories(dir.path() / "t" / "u");
    write(dir.path() / "t" / "u" / "f", "x");
    ASSERT_TRUE(remove_folder_tree(dir.path() / "t").ok());
    EXPECT_FALSE(fs::exists(dir.path() / "t"));
}

TEST(FileOps, ReaderReadsToTheEndAndReportsMissingFiles) {
    test_support::TempDir dir;
    std::string bytes(70000, 'q');
    bytes[69999] = 'z';
    write(dir.path() / "f", bytes);
    auto reader = FileReader::open(dir.path() / "f");
    ASSERT_TRUE(reader.ok());
    std::string got;
    char buffer[4096];
    for (;;) {
        auto n = reader->read(buffer, sizeof buffer);
        ASSERT_TRUE(n.ok());
        if (*n == 0) break;
        got.append(buffer, *n);
    }
    EXPECT_EQ(got, bytes);
    auto missing = FileReader::open(dir.path() / "nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(is_access_denied(missing.error()));
}

}  // namespace
}  // namespace tindrale::platform
