/*
 * Tests the platform file helpers, each against a fresh temporary folder: creating folders,
 * replacing a file atomically, reading with a size limit, copying to a new or an existing target,
 * and the error values that failures return. Most checks on replacement also list the folder
 * afterwards, so that any temporary file left behind would fail the test. On Windows one test has
 * another handle hold the file without sharing, and replacement must still succeed once that
 * handle closes. On other systems one test checks that replacement keeps the target's permission
 * bits or takes them from a model file.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/file_ops.h"
#include "test_support/temp_dir.h"
#include "test_support/waiting_pipe.h"

namespace tindrale::platform {
namespace {

namespace fs = std::filesystem;

// Returns bare file names in directory-iteration order, unsorted; comparing against a one-element
// vector needs no order, and tests with several entries sort first.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    return out;
}

TEST(Fs, CreateFoldersIsIdempotent) {
    test_support::TempDir dir;
    const fs::path nested = dir.path() / "a" / "b" / "c";
    ASSERT_TRUE(create_folders(nested).ok());
    // The second call on a folder that already exists must also report ok.
    ASSERT_TRUE(create_folders(nested).ok());
    EXPECT_TRUE(fs::is_directory(nested));
}

TEST(Fs, ReplaceAtomicallyWritesAndReplacesWithoutLeftovers) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "profiles.toml";
    // The explicit length of 11 keeps the embedded NUL and the "tail" after it; building the
    // string from the literal alone would stop at the NUL. The CR LF pair checks that bytes are
    // written without newline translation.
    std::string binary("line\r\n\0tail", 11);
    ASSERT_TRUE(replace_file_atomically(file, binary).ok());
    EXPECT_EQ(read_file(file).value(), binary);
    // 3u << 20 is 3,145,728 bytes, so replacement has to keep writing until every byte is out, not
    // stop after one write.
    const std::string big(3u << 20, 'x');  // larger than any single write
    ASSERT_TRUE(replace_file_atomically(file, big).ok());
    EXPECT_EQ(read_file(file).value(), big);
    // Only the target remains, so whatever replacement made along the way is gone.
    EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"profiles.toml"});
}

TEST(Fs, FailuresAreValuesAndLeaveTheTargetAlone) {
    test_support::TempDir dir;
    auto missing = read_file(dir.path() / "absent.toml");
    ASSERT_FALSE(missing.ok());
    // A failure carries a nonzero OS code and a readable system message, not just a false flag.
    EXPECT_NE(missing.error().code, 0u);
    EXPECT_FALSE(missing.error().system_message().empty());

    // The folder of the target does not exist: nothing is created.
    auto no_folder = replace_file_atomically(dir.path() / "nope" / "x.toml", "data");
    ASSERT_FALSE(no_folder.ok());
    // to_string begins with this fixed prefix, followed by what names the failing call.
    EXPECT_TRUE(no_folder.error().to_string().starts_with("OS error in "));
    // The temporary folder is still empty: the missing folder was not created and no stray file
    // appeared.
    EXPECT_TRUE(entries(dir.path()).empty());
}

// What the user keeps at the path that is no regular file is theirs: renaming over it would
// destroy it.
TEST(Fs, ReplacingRefusesWhatIsNoRegularFile) {
    test_support::TempDir dir;
    fs::create_directory(dir.path() / "folder");
    // Every path in this list must be refused; a folder is refused on every platform, while a FIFO
    // and a symlink to a device are added only where they can be made.
    std::vector<fs::path> refused = {dir.path() / "folder"};
#ifndef _WIN32
    test_support::WaitingPipe fifo(dir.path(), "fifo");
    ASSERT_TRUE(fifo.made());
    fs::create_symlink("/dev/null", dir.path() / "to-device");
    refused.push_back(fifo.path());
    refused.push_back(dir.path() / "to-device");
#endif
    const auto sorted_entries = [&] {
        auto e = entries(dir.path());
        std::sort(e.begin(), e.end());
        return e;
    };
    const auto before = sorted_entries();
    for (const auto& path : refused) {
        // symlink_status records the kind of the link itself and status the kind of what it points
        // to; both must be unchanged after the refusal, so the link was not swapped for a regular
        // file and its target was not touched.
        const auto kind = fs::symlink_status(path).type();
        const auto target_kind = fs::status(path).type();
        const auto r = replace_file_atomically(path, "data");
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error(), not_regular_file_error()) << path;
        EXPECT_EQ(fs::symlink_status(path).type(), kind) << path;
        EXPECT_EQ(fs::status(path).type(), target_kind) << path;
    }
    // The refused folder also received nothing inside it.
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
    EXPECT_EQ(sorted_entries(), before) << "no temporary file is left";
}

TEST(Fs, CopyReplacesExistingOrOnlyMakesNew) {
    test_support::TempDir dir;
    ASSERT_TRUE(replace_file_atomically(dir.path() / "a", "new").ok());
    ASSERT_TRUE(replace_file_atomically(dir.path() / "b", "old contents").ok());
    // copy_file_new refuses an existing target, and the target's contents stay as they were.
    EXPECT_FALSE(copy_file_new(dir.path() / "a", dir.path() / "b").ok());
    EXPECT_EQ(read_file(dir.path() / "b").value(), "old contents");
    ASSERT_TRUE(copy_file_replacing(dir.path() / "a", dir.path() / "b").ok());
    EXPECT_EQ(read_file(dir.path() / "b").value(), "new");
    ASSERT_TRUE(copy_file_new(dir.path() / "a", dir.path() / "c").ok());
    EXPECT_EQ(read_file(dir.path() / "c").value(), "new");
}

TEST(Fs, ReadingStopsAtTheLimit) {
    test_support::TempDir dir;
    ASSERT_TRUE(replace_file_atomically(dir.path() / "f", std::string(70000, 'z')).ok());
    // The limit is inclusive: a 70000-byte file reads in full with a limit of 70000, and one byte
    // less yields file_too_large_error("read").
    EXPECT_EQ(read_file(dir.path() / "f", 70000).value().size(), 70000u);
    auto over = read_file(dir.path() / "f", 69999);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), file_too_large_error("read"));
}

#ifdef _WIN32
TEST(Fs, ReplacingWaitsBrieflyForAProgramThatHasTheFileOpen) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "profiles.toml";
    ASSERT_TRUE(replace_file_atomically(file, "old").ok());
    // A scanner holding the file without sharing it lets go a moment later.
    HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread scanner([held] {
        ::Sleep(100);
        ::CloseHandle(held);
    });
    const auto replaced = replace_file_atomically(file, "new");
    // Joined before the assertion, so the handle is closed even when replacement failed.
    scanner.join();
    ASSERT_TRUE(replaced.ok()) << replaced.error().to_string();
    EXPECT_EQ(read_file(file).value(), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"profiles.toml"});
}
#else
TEST(Fs, ReplacingKeepsPermissions) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "profiles.toml";
    ASSERT_TRUE(replace_file_atomically(file, "first").ok());
    // Mode 0600, narrower than what a new file usually gets, must survive the replacement.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(replace_file_atomically(file, "second").ok());
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);  // never widened

    const fs::path model = dir.path() / "tool.old";
    ASSERT_TRUE(replace_file_atomically(model, "x").ok());
    fs::permissions(model, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The third argument names a model file whose permissions the new "tool" must copy: owner_all
    // plus group read and execute is 0750, and the result is compared bit for bit.
    ASSERT_TRUE(replace_file_atomically(dir.path() / "tool", "y", model).ok());
    EXPECT_EQ(fs::status(dir.path() / "tool").permissions(), fs::status(model).permissions());
}
#endif

}  // namespace
}  // namespace tindrale::platform
