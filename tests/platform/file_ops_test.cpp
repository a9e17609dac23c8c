/*
 * Exercises the file helpers on real temporary folders: metadata, replacing renames, removal,
 * chunked and whole-file reads, exclusive creation, held files for launching, final-path
 * resolution, link-aware tree removal and listing, and private folder creation. Folder links are
 * made per platform. Linux uses a directory symlink. Windows uses a hand-built junction, falling
 * back to a host symlink made through Wine when the file system refuses reparse points. Tests that
 * need file links, root, or real security descriptors skip or take a separate branch instead of
 * failing.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "test_support/file_link.h"
#include "test_support/temp_dir.h"
#include "test_support/waiting_pipe.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "test_support/other_user.h"
#endif

namespace tindrale::platform {
namespace {

namespace fs = std::filesystem;

// The temporary stream is opened in binary mode so no newline is translated, and it is closed,
// flushing the bytes, when the statement ends.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(FileOps, InfoRenameRemoveAndTree) {
    test_support::TempDir dir;
    const fs::path a = dir.path() / "a.exe";
    const fs::path b = dir.path() / "a.exe.old";
    write(a, "new-bytes");
    write(b, "old");

    auto info = file_info(a);
    ASSERT_TRUE(info.ok());
    // "new-bytes" is 9 bytes long.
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
    // Removing a file that is already gone is an error, not a quiet success.
    EXPECT_FALSE(remove_file(b).ok());
    EXPECT_FALSE(file_info(b).ok());

    fs::create_directories(dir.path() / "t" / "u");
    write(dir.path() / "t" / "u" / "f", "x");
    ASSERT_TRUE(remove_folder_tree(dir.path() / "t").ok());
    EXPECT_FALSE(fs::exists(dir.path() / "t"));
}

TEST(FileOps, ReaderReadsToTheEndAndReportsMissingFiles) {
    test_support::TempDir dir;
    // 70000 is not a multiple of the 4096-byte buffer: 17 full reads leave 368 bytes. The final
    // partial read, and the 'z' at the very end, show that nothing is dropped at the tail.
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
        // A read of zero bytes marks the end of the file.
        if (*n == 0) break;
        got.append(buffer, *n);
    }
    EXPECT_EQ(got, bytes);
    auto missing = FileReader::open(dir.path() / "nope");
    ASSERT_FALSE(missing.ok());
    // A missing file must not be classified as access denied.
    EXPECT_FALSE(is_access_denied(missing.error()));
}

// A read that waited on a FIFO or a pipe would hang its caller for good; a device or a folder
// holds no file's contents. Links are followed to what they lead to.
TEST(FileOps, ReaderRefusesAtOnceWhatIsNoRegularFile) {
    using namespace std::chrono_literals;
    test_support::TempDir dir;
    test_support::WaitingPipe pipe(dir.path(), "fifo");
    ASSERT_TRUE(pipe.made());
    write(dir.path() / "file", "bytes");
    fs::create_directory(dir.path() / "folder");
    // Each entry pairs a label for failure messages with a path that read_file and HeldFile::open
    // must both refuse.
    std::vector<std::pair<std::string, fs::path>> refused = {{"a pipe", pipe.path()}};
#ifdef _WIN32
    refused.emplace_back("a device", L"\\\\.\\NUL");
#else
    refused.emplace_back("a device", "/dev/null");
    refused.emplace_back("a folder", dir.path() / "folder");
#endif
    // A link to the pipe is added only where file links can be made.
    if (test_support::make_file_link(pipe.path(), dir.path() / "to-fifo")) refused.emplace_back("a link to a pipe", dir.path() / "to-fifo");
    for (const auto& [name, path] : refused) {
        std::optional<Result<std::string, OsError>> read;
        std::optional<Result<HeldFile, OsError>> held;
        // Both opens run inside one callback, so a hang in either one is caught by the same
        // 10-second limit. The second callback given to returns_within releases the pipe.
        const auto open_both = [&] {
            read = read_file(path);
            held = HeldFile::open(path);
        };
        ASSERT_TRUE(test_support::returns_within(10s, open_both, [&] { pipe.release(); })) << name;
        ASSERT_FALSE(read->ok()) << name;
        // The refusal must be the specific not_regular_file_error, not just any failure.
        EXPECT_EQ(read->error(), not_regular_file_error()) << name;
        EXPECT_FALSE(held->ok()) << name;
    }
    // A regular file, directly or through a link, still reads normally, so refusal depends on what
    // the path finally leads to.
    EXPECT_EQ(read_file(dir.path() / "file").value(), "bytes");
    if (test_support::make_file_link(dir.path() / "file", dir.path() / "to-file")) {
        EXPECT_EQ(read_file(dir.path() / "to-file").value(), "bytes");
    }
}

TEST(FileOps, WriterMakesOnlyNewFiles) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "download.bin";
    auto writer = FileWriter::create_new(file);
    ASSERT_TRUE(writer.ok()) << writer.error().to_string();
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        // Forty pieces of 3000 to 3039 bytes, 120780 bytes in all, with letters cycling through
        // the alphabet. The write boundaries fall at shifting offsets, and a misplaced piece would
        // show in the comparison.
        const std::string piece(3000 + i, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(writer->write(piece).ok());
        expected += piece;
    }
    // The file is read back only after finish succeeds.
    ASSERT_TRUE(writer->finish().ok());
    EXPECT_EQ(read_file(file).value(), expected);

    // An existing file is never opened, let alone cut short.
    EXPECT_FALSE(FileWriter::create_new(file).ok());
    EXPECT_EQ(read_file(file).value(), expected);
    // A missing parent folder is not created; the call fails.
    EXPECT_FALSE(FileWriter::create_new(dir.path() / "missing" / "f").ok());
#ifndef _WIN32
    // Nor is a link planted where the file goes.
    const fs::path link = dir.path() / "planted";
    fs::create_symlink(dir.path() / "elsewhere", link);
    EXPECT_FALSE(FileWriter::create_new(link).ok());
    // The link's target was not created, so create_new did not follow the planted link.
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
#endif
}

bool running_under_wine() {
#ifdef _WIN32
    // Wine exports wine_get_version from ntdll.dll; Windows does not, so the lookup tells the two
    // apart.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// An unreadable file yields a placeholder, so a comparison fails with a readable message instead
// of throwing from value().
std::string read_all(const fs::path& path) { return read_file(path).value_or("<unreadable>"); }

TEST(HeldFile, AFileSwappedAfterTheCheckIsNeverTheOneStarted) {
    test_support::TempDir dir;
    const fs::path file = dir.path() / "setup.exe";
    write(file, "MZ checked installer");
    write(dir.path() / "evil.exe", "MZ swapped in later");
    auto held = HeldFile::open(file);
    ASSERT_TRUE(held.ok()) << held.error().to_string();
    // "MZ checked installer" is 20 bytes.
    EXPECT_EQ(held->reader().size().value(), 20u);
    char header[2];
    ASSERT_EQ(held->reader().read_full(header, sizeof header).value(), 2u);

    // A racer replaces the file after the check: refused while it is held (Windows), or it only
    // changes the folder entry, not the file the launch path names (Linux).
    const bool renamed = rename_file(dir.path() / "evil.exe", file).ok();
#ifdef _WIN32
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(remove_file(file).ok());
    EXPECT_EQ(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
#else
    EXPECT_TRUE(renamed);
    EXPECT_EQ(read_all(file), "MZ swapped in later");
#endif
    // On both platforms, the held file's launch path still yields the checked contents.
    EXPECT_EQ(read_all(held->launch_path()), "MZ checked installer");
}

TEST(HeldFile, MissingFilesAndFoldersAreRefused) {
    test_support::TempDir dir;
    EXPECT_FALSE(HeldFile::open(dir.path() / "missing.exe").ok());
    EXPECT_FALSE(HeldFile::open(dir.path()).ok());
#ifndef _WIN32
    write(dir.path() / "real.exe", "MZ");
    fs::create_symlink(dir.path() / "real.exe", dir.path() / "link.exe");
    auto link = HeldFile::open(dir.path() / "link.exe");
    ASSERT_FALSE(link.ok());
    // Opening through a symbolic link fails with ELOOP, so the held file is never reached by way
    // of a link.
    EXPECT_EQ(link.error().code, static_cast<std::uint32_t>(ELOOP));
#endif
}

#ifdef _WIN32
// Wine keeps no reparse data of its own; it shows a Unix symbolic link to a folder as a folder
// reparse point, just as Windows shows a junction. Made with the host's ln, which Wine can start.
bool make_wine_folder_link(const fs::path& link, const fs::path& target) {
    using UnixName = char* (*)(const wchar_t*);
    // The Wine export is looked up at run time; on Windows it is absent and the helper returns
    // false.
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) return false;
    const char* unix_target = unix_name(fs::absolute(target).c_str());
    const char* unix_link = unix_name(fs::absolute(link).c_str());
    if (!unix_target || !unix_link) return false;

    // Wine hands the command line to the host program split at blanks; the test paths have none.
    std::wstring line = L"/bin/ln -s " + fs::path(unix_target).wstring() + L" " + fs::path(unix_link).wstring();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The host program is named by its DOS path under Wine's mapping of the host root.
    if (!::CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // Wine does not track the host process, so its handle cannot tell when ln is done.
    for (int i = 0; i < 500; ++i) {
        // Polls up to 500 times every 10 ms, about five seconds. It succeeds only if the link
        // shows as both a reparse point and a directory.
        const DWORD attributes = ::GetFileAttributesW(link.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        ::Sleep(10);
    }
    return false;
}

// A junction (mount point) at `link` pointing at `target`, made the way mklink /J does.
bool make_junction(const fs::path& link, const fs::path& target) {
    // A junction is set on an existing empty directory, so that directory is made first.
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    const std::wstring print = fs::absolute(target).native();
    const std::wstring substitute = L"\\??\\" + print;
    struct MountPointHeader {
        DWORD tag;
        WORD data_length;
        WORD reserved;
        WORD substitute_offset, substitute_length, print_offset, print_length;
    };
    // Both names are stored back to back in the buffer, each followed by a null, and the size is
    // counted in bytes.
    const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(MountPointHeader) + names);
    auto* header = reinterpret_cast<MountPointHeader*>(buffer.data());
    header->tag = IO_REPARSE_TAG_MOUNT_POINT;
    // data_length counts everything after the tag, length and reserved fields: the four 2-byte
    // offset and length fields (8 bytes) plus the names. For example, target C:\t gives a
    // 4-character print name and an 8-character substitute. That makes names = (8+1+4+1)*2 = 28,
    // so data_length is 36.
    header->data_length = static_cast<WORD>(8 + names);
    header->substitute_offset = 0;
    header->substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    // Offsets are measured from the start of the name area; the print name begins after the
    // substitute and its null. Lengths exclude the nulls.
    header->print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    header->print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    auto* text = reinterpret_cast<wchar_t*>(buffer.data() + sizeof(MountPointHeader));
    std::copy(substitute.begin(), substitute.end(), text);
    std::copy(print.begin(), print.end(), text + substitute.size() + 1);
    // Backup semantics lets a directory be opened. FILE_FLAG_OPEN_REPARSE_POINT opens the
    // directory itself rather than anything it might lead to.
    const HANDLE h = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const bool ok = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr) != 0;
    // The error is read before CloseHandle, which could replace the last error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (ok) return true;
    ::RemoveDirectoryW(link.c_str());
    return error == ERROR_NOT_SUPPORTED && make_wine_folder_link(link, target);
}
#endif

bool make_folder_link(const fs::path& link, const fs::path& target) {
#ifdef _WIN32
    return make_junction(link, target);
#else
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing.
    fs::create_directory_symlink(target, link, ec);
    return !ec;
#endif
}

TEST(FinalPath, FollowsLinksToWhereTheyLead) {
    // The folder link's target outlives the link: Wine's removal of a host link to a folder that
    // is gone never ends.
    test_support::TempDir elsewhere;
    test_support::TempDir dir;
    const fs::path file = dir.path() / "profiles.toml";
    write(file, "x");
    fs::create_directories(dir.path() / "synced");
    // What is no link, or is not there, stays as given.
    for (const fs::path& p : {file, dir.path() / "missing.toml", dir.path() / "nofolder" / "missing.toml"}) {
        // A plain file, a missing file and a file under a missing folder all come back unchanged
        // and without error.
        auto same = final_path(p);
        ASSERT_TRUE(same.ok()) << same.error().to_string();
        EXPECT_EQ(*same, p);
    }
    // A folder link (the one kind Wine shows as a reparse point).
    fs::create_directories(elsewhere.path() / "folder");
    ASSERT_TRUE(make_folder_link(dir.path() / "folder-link", elsewhere.path() / "folder"));
    auto folder = final_path(dir.path() / "folder-link");
    ASSERT_TRUE(folder.ok()) << folder.error().to_string();
    // The result is checked by name and by file identity rather than as a whole string, since its
    // spelling may differ from elsewhere.path().
    EXPECT_EQ(folder->filename(), "folder");
    EXPECT_TRUE(fs::equivalent(*folder, elsewhere.path() / "folder"));

    // Without file links, the rest of this test cannot run, so it is skipped.
    if (!test_support::make_file_link(file, dir.path() / "direct.toml")) GTEST_SKIP() << "no links to files here";
    // A chain of two links, the outer one relative to its folder.
    ASSERT_TRUE(test_support::make_file_link(file, dir.path() / "synced" / "inner.toml"));
    // The outer link's relative target resolves against the link's own folder, reaching
    // synced/inner.toml and from there the file.
    ASSERT_TRUE(test_support::make_file_link(fs::path("synced") / "inner.toml", dir.path() / "outer.toml"));
    for (const char* name : {"direct.toml", "outer.toml"}) {
        auto followed = final_path(dir.path() / name);
        ASSERT_TRUE(followed.ok()) << followed.error().to_string();
        EXPECT_EQ(followed->filename(), "profiles.toml") << name;
        EXPECT_TRUE(fs::equivalent(*followed, file)) << name;
    }
    // A link to nothing, and a loop, lead nowhere.
    ASSERT_TRUE(test_support::make_file_link(dir.path() / "gone.toml", dir.path() / "dangling.toml"));
    // loop-a and loop-b point at each other, so following them never ends at a file.
    ASSERT_TRUE(test_support::make_file_link("loop-b", dir.path() / "loop-a"));
    ASSERT_TRUE(test_support::make_file_link("loop-a", dir.path() / "loop-b"));
    for (const char* name : {"dangling.toml", "loop-a"}) {
        auto nowhere = final_path(dir.path() / name);
        ASSERT_FALSE(nowhere.ok()) << name;
        EXPECT_NE(nowhere.error().code, 0u);
    }
}

TEST(RemoveFolderTree, LinksInsideAreRemovedWithoutTouchingTheirTargets) {
    test_support::TempDir dir;
    const fs::path target = dir.path() / "precious";
    fs::create_directories(target / "deep");
    write(target / "deep" / "keep.txt", "mine");
    const fs::path staging = dir.path() / "staging";
    fs::create_directories(staging / "sub");
    write(staging / "sub" / "file.bin", "x");
    // Two links reach the precious folder. One sits inside the tree being removed; the other is
    // itself the root of a later removal.
    ASSERT_TRUE(make_folder_link(staging / "sub" / "planted", target));
    ASSERT_TRUE(make_folder_link(dir.path() / "staging-link", target));
    EXPECT_EQ(read_all(staging / "sub" / "planted" / "deep" / "keep.txt"), "mine");  // the link works

    const auto removed = remove_folder_tree(staging);
    // Under Wine, a failed removal is accepted only if everything else is gone and the target
    // behind the link is untouched.
    if (!removed.ok() && running_under_wine()) {
        // Wine 8 cannot delete a host link it shows as a folder reparse point; all else is gone and
        // the link was never entered.
        EXPECT_FALSE(fs::exists(staging / "sub" / "file.bin"));
        EXPECT_EQ(read_all(staging / "sub" / "planted" / "deep" / "keep.txt"), "mine");
    } else {
        ASSERT_TRUE(removed.ok()) << removed.error().to_string();
        EXPECT_FALSE(fs::exists(staging));
        // A folder that is itself a link loses only the link.
        ASSERT_TRUE(remove_folder_tree(dir.path() / "staging-link").ok());
        // symlink_status looks at the link itself, so this passes only when the link entry is
        // gone, not merely its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "staging-link")));
    }
    // In either branch, the linked target keeps its contents.
    EXPECT_EQ(read_all(target / "deep" / "keep.txt"), "mine");
}

TEST(ListRealSubfolders, OnlyRealFoldersAndNeverThroughALink) {
    test_support::TempDir elsewhere;
    test_support::TempDir dir;
    fs::create_directories(elsewhere.path() / "target" / "inner");
    const fs::path folder = dir.path() / "jobs";
    fs::create_directories(folder / "a" / "nested");
    fs::create_directories(folder / "b");
    write(folder / "c", "a file");
    // The listing must leave out the file c, the link d, and the nested folder, since only direct
    // children count.
    ASSERT_TRUE(make_folder_link(folder / "d", elsewhere.path() / "target"));
    auto names = list_real_subfolders(folder);
    ASSERT_TRUE(names.ok()) << names.error().to_string();
    std::sort(names->begin(), names->end());
    // Names are returned relative to the listed folder.
    EXPECT_EQ(*names, (std::vector<fs::path>{"a", "b"}));

    ASSERT_TRUE(make_folder_link(dir.path() / "jobs-link", elsewhere.path() / "target"));
    // A folder reached through a link is refused, as are a missing path and a plain file.
    EXPECT_FALSE(list_real_subfolders(dir.path() / "jobs-link").ok());
    EXPECT_FALSE(list_real_subfolders(dir.path() / "missing").ok());
    EXPECT_FALSE(list_real_subfolders(folder / "c").ok());
}

TEST(PrivateFolder, FreshUnpredictableAndOwnedByTheUser) {
    test_support::TempDir dir;
    const fs::path parent = dir.path() / "Tindrale";
    // The parent does not exist yet; the first call creates it. Two calls with the same prefix
    // must still give different folders.
    auto a = create_private_folder(parent, "update-v1-");
    auto b = create_private_folder(parent, "update-v1-");
    ASSERT_TRUE(a.ok()) << a.error().to_string();
    ASSERT_TRUE(b.ok()) << b.error().to_string();
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), parent);
    EXPECT_TRUE(a->filename().string().starts_with("update-v1-")) << a->string();
    // More than five characters must follow the prefix as the unpredictable part.
    EXPECT_GT(a->filename().string().size(), std::string("update-v1-").size() + 5);
    EXPECT_TRUE(fs::is_directory(*a));
#ifdef _WIN32
    // One entry granting the user full access, nothing inherited from the temporary folder. (Wine
    // keeps no security descriptors of its own on a host file system; it makes them up from the
    // mode bits.)
    for (const fs::path& folder : {*a, parent}) {
        // Under Wine the descriptors are made up from mode bits, so the whole check is skipped.
        if (running_under_wine()) break;
        DWORD size = 0;
        ::GetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
        std::vector<char> buffer(size);
        ASSERT_TRUE(::GetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(::GetSecurityDescriptorControl(buffer.data(), &control, &revision));
        // SE_DACL_PROTECTED means no entries are inherited from the folder above.
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << folder;
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted));
        ASSERT_TRUE(present && dacl) << folder;
        EXPECT_EQ(dacl->AceCount, 1) << folder;
    }
#else
    // Both the new folder and the parent made for it must be owner-only, mode 0700.
    EXPECT_EQ(fs::status(*a).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(parent).permissions(), fs::perms::owner_all);
#endif
}

#ifndef _WIN32
TEST(PrivateFolder, AParentOthersCanChangeIsRefused) {
    test_support::TempDir dir;
    const struct {
        const char* name;
        void (*plant)(const fs::path& parent, const fs::path& elsewhere);
        std::uint32_t code;
    } cases[] = {
        {"writable by all", [](const fs::path& p, const fs::path&) { fs::create_directory(p); fs::permissions(p, fs::perms::all); },
         EPERM},
        {"a link", [](const fs::path& p, const fs::path& e) { fs::create_directory(e); fs::create_directory_symlink(e, p); },
         ENOTDIR},
    };
    for (const auto& c : cases) {
        const fs::path root = dir.path() / c.name;
        fs::create_directory(root);
        c.plant(root / "Tindrale", root / "elsewhere");
        auto r = create_private_folder(root / "Tindrale", "installer-");
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name;
        // Nothing may be created inside a refused parent. For the link case, is_empty looks
        // through to the linked folder, which must stay empty too.
        EXPECT_TRUE(fs::is_empty(root / "Tindrale")) << c.name;
    }
}

TEST(PrivateFolder, AParentMadeByAnotherUserIsRefused) {
    test_support::TempDir dir;
    const fs::path parent = dir.path() / "Tindrale";
    // Making a folder owned by another user needs root, so without it the test is skipped.
    if (!test_support::make_folder_as_nobody(parent)) GTEST_SKIP() << "needs root to act as nobody";
    struct stat st {};
    ASSERT_EQ(::lstat(parent.c_str(), &st), 0);
    // This confirms that the parent really is owned by someone other than the effective user
    // before the refusal is checked.
    ASSERT_NE(st.st_uid, ::geteuid());
    auto r = create_private_folder(parent, "update-");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, static_cast<std::uint32_t>(EPERM));
    EXPECT_TRUE(fs::is_empty(parent));
}
#endif

}  // namespace
}  // namespace tindrale::platform
