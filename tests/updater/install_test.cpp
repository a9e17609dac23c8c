/*
 * Tests the download-and-stage side of the updater. It covers parsing SHA256SUMS lines, picking
 * the executable out of a tar listing, size and header checks on the extracted bytes, file hashing
 * and curl_download's size limit. Most cases drive download_and_stage, which checks the release
 * URLs, creates a job folder, downloads the sums and the archive with curl, verifies the archive
 * hash, lists and extracts the executable with tar, verifies it, and reports Ready with the staged
 * path and hash. StageFixture serves fixed bytes through fake curl and tar rules keyed on an
 * argument, so each case changes one served file or rule to make one step fail. Every failure case
 * also checks that the staging root holds no folder afterwards.
 */
#include "updater/install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "common/utf.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "updater_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>

#include "test_support/env_guard.h"
#include "test_support/other_user.h"
#endif

namespace tindrale::updater {
namespace {

namespace fs = std::filesystem;

// Two distinct 64-digit lowercase hashes, so a test can tell which line of a sums file was picked.
const std::string kHashA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

TEST(FindSha256Entry, AcceptsTheCommonFormsAndStopsAtASingleWord) {
    // kHashB in upper case; the expected result is the lowercase kHashB, so a match is returned in
    // lower case.
    const std::string upper_b = "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210";
    const struct {
        const char* name;
        std::string list;
        std::string file;
        std::optional<std::string> hash;
    } cases[] = {
        {"two blanks", kHashA + "  Tindrale-0.4.0-windows-x64.zip\n" + kHashB + "  tindrale.exe\n", "tindrale.exe", kHashB},
        {"bom, crlf, upper case, star, folders",
         "\xEF\xBB\xBF" + kHashA + " *Tindrale.zip\r\n" + upper_b + " *./dist/Tindrale/tindrale.exe\r\n", "tindrale.exe", kHashB},
        {"backslash folders and name case", "\n\n  " + kHashB + "\tbuild\\TINDRALE.EXE  \n", "tindrale.exe", kHashB},
        {"name with a blank", kHashA + "  my file.zip\n", "my file.zip", kHashA},
        {"single word first", "checksums\n" + kHashA + "  tindrale.exe\n", "tindrale.exe", std::nullopt},
        {"63 digits skipped", kHashA.substr(1) + "  tindrale.exe\n" + kHashB + "  tindrale.exe\n", "tindrale.exe", kHashB},
        {"not hex skipped", std::string(64, 'g') + "  tindrale.exe\n" + kHashA + "  tindrale.exe", "tindrale.exe", kHashA},
        {"first line wins", kHashA + "  tindrale.exe\n" + kHashB + "  tindrale.exe\n", "tindrale.exe", kHashA},
        {"other name", kHashA + "  tindrale.exe.sig\n", "tindrale.exe", std::nullopt},
        {"empty", "", "tindrale.exe", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_sha256_entry(c.list, c.file), c.hash) << c.name;
}

// Only a tindrale.exe (in any case) at the top level or directly inside a Tindrale folder counts.
// A top-level entry wins even when it is listed later; nested copies, other folders, near names
// and folder entries are rejected.
TEST(FindExeMember, TopOrTindraleFolderOnly) {
    using Names = std::vector<std::string>;
    const struct {
        Names names;
        std::optional<std::string> member;
    } cases[] = {
        {{"Tindrale/", "Tindrale/README.txt", "Tindrale/tindrale.exe"}, "Tindrale/tindrale.exe"},
        {{"Tindrale/tindrale.exe", "TINDRALE.EXE"}, "TINDRALE.EXE"},  // the top wins
        {{"tindrale/Tindrale.exe"}, "tindrale/Tindrale.exe"},
        {{"Other/tindrale.exe", "Tindrale/sub/tindrale.exe", "./tindrale.exe.bak", "tindrale.exe/"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_exe_member(c.names), c.member);
}

TEST(CheckStagedBinary, SizeAndHeader) {
    // "MZ" plus 102398 bytes is 102400 bytes and passes; one byte less is rejected as too small.
    EXPECT_TRUE(check_staged_binary("MZ" + std::string(102398, 'x')).ok());
    EXPECT_EQ(check_staged_binary("MZ" + std::string(102397, 'x')).error().to_string(),
              "Extracted tindrale.exe is unexpectedly small");
    EXPECT_EQ(check_staged_binary("ZM" + std::string(200000, 'x')).error().to_string(),
              "Extracted tindrale.exe is not a valid Windows executable");
    // The empty input gets the size message, not the header message, so size is checked before the
    // "MZ" header.
    EXPECT_EQ(check_staged_binary("").error().to_string(), "Extracted tindrale.exe is unexpectedly small");
}

TEST(Sha256FileHex, MatchesAnIndependentDigestOfALargeFile) {
    UpdaterFixture f;
    // 5 × 65536 + 12345 = 340037 bytes, which spans several 65536-byte blocks plus a remainder.
    std::string data(5 * 65536 + 12345, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : data) {
        // A 32-bit xorshift step (shifts 13, 17 and 5) fills the buffer with reproducible bytes;
        // each byte is the low 8 bits of the state.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    const auto file = f.write("big.bin", data);
    auto hex = sha256_file_hex(file);
    ASSERT_TRUE(hex.ok()) << hex.error().to_string();
    // The same bytes through Python's hashlib.sha256.
    EXPECT_EQ(*hex, "003d354e00f38aaa5cfd640bbdc3428ac8c236906ebb1403ed2be267347a72f8");
    const auto missing = sha256_file_hex(f.dir.path() / "missing");
    ASSERT_FALSE(missing.ok());
    // A file that cannot be opened is reported with the hashing prefix and the system's text.
    EXPECT_TRUE(missing.error().to_string().starts_with("Failed to hash file: ")) << missing.error().to_string();
}

// A release served by the fake curl and listed and unpacked by the fake tar.
struct StageFixture : UpdaterFixture {
    ReleaseInfo info;
    // "MZ" plus 150000 bytes passes both the size check and the header check.
    std::string exe_bytes = "MZ" + std::string(150000, '\x90');
    std::string zip_bytes = "PK\x03\x04 pretend archive";
    // The folder where download_and_stage creates its job folders, under the fixture's temporary
    // root.
    fs::path staging = dir.path() / "tmp" / "Tindrale";

    StageFixture() {
        const std::string base = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/v0.4.0/";
        // The fields are the version, the tag, an empty field, the archive name, the archive URL
        // and the sums URL. Both URLs sit under the web origin's owner/repo/releases/download/tag
        // path, which the URL checks accept.
        info = {"0.4.0", "v0.4.0", "", "Tindrale-0.4.0-windows-x64.zip", base + "Tindrale-0.4.0-windows-x64.zip",
                base + "SHA256SUMS.txt"};
        // One line ends in CRLF, so the listing parse must handle both line endings.
        set_members("Tindrale/\nTindrale/README.txt\r\nTindrale/tindrale.exe\n");
        set_exe(exe_bytes);
        // The sums are built from the served bytes, so an unmodified run verifies.
        set_sums(sums_text(hash(zip_bytes), hash(exe_bytes)));
        set_zip(zip_bytes);
    }
    static std::string hash(const std::string& bytes) { return platform::sha256_hex(bytes).value(); }
    static std::string sums_text(const std::string& zip, const std::string& exe) {
        return zip + "  Tindrale-0.4.0-windows-x64.zip\n" + exe + "  tindrale.exe\n";
    }
    void set_members(const std::string& listing) { write("served/listing.txt", listing); }
    void set_exe(const std::string& bytes) { write("served/exe.bin", bytes); }
    void set_sums(const std::string& text) { write("served/SHA256SUMS.txt", text); }
    void set_zip(const std::string& bytes) { write("served/archive.zip", bytes); }
    // Only the two download URLs are answered, so a test can then add its own tar behaviour.
    void serve_downloads() {
        fake.clear_rules();
        fake.rule(info.sums_url, 0, dir.path() / "served" / "SHA256SUMS.txt");
        fake.rule(info.zip_url, 0, dir.path() / "served" / "archive.zip");
    }
    // tar -xOf ARCHIVE MEMBER ends in the member; tar -tf ARCHIVE in the archive's path.
    void serve() {
        // Adds the tar rules on top of the downloads: extracting the member serves the executable,
        // and any other call serves the listing.
        serve_downloads();
        fake.rule("Tindrale/tindrale.exe", 0, dir.path() / "served" / "exe.bin");
        fake.rule("*", 0, dir.path() / "served" / "listing.txt");
    }
    // Runs the whole job on the calling thread and returns the final state left in the cell.
    UpdateProgress run() {
        auto cell = std::make_shared<ProgressCell>();
        download_and_stage(info, cell, options);
        return cell->read();
    }
    // Lists the direct children of the staging root, or nothing when the root was never created.
    std::vector<fs::path> staging_entries() const {
        std::vector<fs::path> out;
        if (fs::is_directory(staging)) {
            for (const auto& e : fs::directory_iterator(staging)) out.push_back(e.path());
        }
        return out;
    }
};

TEST(DownloadAndStage, StagesTheVerifiedExecutableInAPrivateFolder) {
    StageFixture f;
    f.serve();
    const UpdateProgress p = f.run();
    ASSERT_EQ(p.state, UpdateProgress::State::Ready) << p.message();
    const std::vector<fs::path> folders = f.staging_entries();
    // Exactly one job folder exists: the run made its own and left nothing else.
    ASSERT_EQ(folders.size(), 1u);
    const fs::path work = folders[0];
    const std::string name = work.filename().string();
    // The job folder name carries the update prefix and the tag between dashes.
    EXPECT_TRUE(name.starts_with("update-") && name.find("-v0.4.0-") != std::string::npos) << work;
    EXPECT_EQ(p, UpdateProgress::ready("0.4.0", work / "tindrale.exe", StageFixture::hash(f.exe_bytes)));
    EXPECT_EQ(platform::read_file(work / "tindrale.exe").value(), f.exe_bytes);
    // The archive is removed once the executable has been extracted, while the sums file stays
    // beside it.
    EXPECT_FALSE(fs::exists(work / "Tindrale-0.4.0-windows-x64.zip"));
    EXPECT_TRUE(fs::exists(work / "SHA256SUMS.txt"));

    // Every curl call takes these flags: HTTPS only, including redirects, TLS 1.2 or later, and -g
    // to turn off URL globbing; --max-filesize is followed by a per-file limit.
    const std::vector<std::string> hardened = {"-q", "--proto", "=https", "--proto-redir", "=https", "--tlsv1.2", "-g",
                                               "--max-filesize"};
    // The body comes through curl's standard output.
    auto download = [&](const std::string& limit, const std::string& url) {
        std::vector<std::string> args = hardened;
        args.push_back(limit);
        args.insert(args.end(), {"-fsSL", "--retry", "2", "--retry-max-time", "180", "--connect-timeout", "15",
                                 "--max-time", "180", "-H", "User-Agent: Tindrale", url});
        return args;
    };
    const std::string archive = common::path_to_utf8(work / "Tindrale-0.4.0-windows-x64.zip");
    // The exact call order: the sums with a 1048576-byte limit, the archive with 209715200 (200 ×
    // 1048576), then tar listing the archive and extracting the member to its standard output.
    const std::vector<std::vector<std::string>> expected = {
        download("1048576", f.info.sums_url),
        download("209715200", f.info.zip_url),
        {"-tf", archive},
        {"-xOf", archive, "Tindrale/tindrale.exe"},
    };
    EXPECT_EQ(f.fake.invocations(), expected);

    // A second run of the same tag gets a folder of its own.
    const UpdateProgress again = f.run();
    ASSERT_EQ(again.state, UpdateProgress::State::Ready) << again.message();
    EXPECT_NE(again.staged_exe, p.staged_exe);
}

TEST(DownloadAndStage, FailuresInOrderLeaveNothingBehind) {
    using Setup = std::function<void(StageFixture&)>;
    // The hash of the archive as served, used by the last case so that only the exe hash is wrong.
    const std::string zip_hash = StageFixture::hash("PK\x03\x04 pretend archive");
    const struct {
        const char* name;
        Setup setup;
        std::string message;  // a trailing "*" matches any system text
    } cases[] = {
        {"zip of another account", [](StageFixture& f) { f.info.zip_url = std::string(kTestWeb) + "/x/y/releases/download/v0.4.0/z.zip"; },
         "Refusing to download update from untrusted URL"},
        {"zip behind dot segments", [](StageFixture& f) {
             // The prefix looks trusted, but the ".." segments climb to another owner's path, so
             // the URL must be refused.
             f.info.zip_url = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/v0.4.0/../../../../x/y/releases/download/v0.4.0/"
                              "Tindrale-0.4.0-windows-x64.zip";
         }, "Refusing to download update from untrusted URL"},
        {"sums of another tag", [](StageFixture& f) {
             // A sums URL under another tag is refused, because both URLs must belong to info.tag.
             f.info.sums_url = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/v0.3.0/SHA256SUMS.txt";
         }, "Refusing to download update from untrusted URL"},
        {"sums url with a blank", [](StageFixture& f) { f.info.sums_url += " -K x"; },
         "Refusing to download update from untrusted URL"},
        {"archive name not the url's", [](StageFixture& f) { f.info.zip_name = "..\\evil.zip"; },
         "Refusing to download update from untrusted URL"},
        {"tag without safe characters", [](StageFixture& f) {
             // A tag made only of '%' is refused even when the URL repeats it.
             f.info.tag = "%%";
             f.info.zip_url = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/%%/Tindrale-0.4.0-windows-x64.zip";
         }, "Refusing to download update from untrusted URL"},
        {"temp folder is a file", [](StageFixture& f) { f.write("tmp/Tindrale", "file"); }, "Failed to create temp update folder: *"},
        {"curl missing", [](StageFixture& f) { f.options.curl = f.dir.path() / "nope"; }, "Failed to invoke curl.exe: *"},
        {"sums download fails", [](StageFixture& f) {
             f.fake.clear_rules();
             // Curl's error text becomes the message without its trailing line break.
             f.fake.rule(f.info.sums_url, 22, {}, "curl: (22) The requested URL returned error: 404\\n");
         }, "Download failed: curl: (22) The requested URL returned error: 404"},
        {"zip download fails silently", [](StageFixture& f) {
             f.fake.clear_rules();
             f.fake.rule(f.info.sums_url, 0, f.dir.path() / "served" / "SHA256SUMS.txt");
             // Exit 28 with no error text is reported by its exit code.
             f.fake.rule(f.info.zip_url, 28);
         }, "Download failed (exit 28)"},
        {"sums larger than its limit", [](StageFixture& f) { f.set_sums(std::string((1u << 20) + 1, ' ')); },
         "Download failed: file larger than 1048576 bytes"},
        {"sums not utf-8", [](StageFixture& f) { f.set_sums("\xFF"); }, "Failed to read SHA256SUMS.txt: invalid encoding at position 0"},
        {"no zip entry", [](StageFixture& f) { f.set_sums(kHashA + "  tindrale.exe\n"); },
         "SHA256SUMS.txt has no entry for Tindrale-0.4.0-windows-x64.zip"},
        {"no exe entry is found before the archive is hashed",
         [](StageFixture& f) { f.set_sums(kHashA + "  Tindrale-0.4.0-windows-x64.zip\n"); },
         "SHA256SUMS.txt has no entry for tindrale.exe"},
        {"tampered archive", [](StageFixture& f) { f.set_zip("PK\x03\x04 pretend archivE"); },
         "Downloaded archive failed SHA-256 verification"},
        {"tar missing", [](StageFixture& f) { f.options.tar = f.dir.path() / "nope"; }, "Failed to invoke tar.exe: *"},
        {"tar fails with text", [](StageFixture& f) {
             f.serve_downloads();
             f.fake.rule("*", 1, {}, "tar: Error opening archive\\n");
         }, "Extraction failed: tar: Error opening archive"},
        {"tar fails silently", [](StageFixture& f) {
             f.serve_downloads();
             f.fake.rule("*", 2);
         }, "Extraction failed (exit 2)"},
        {"listing beyond its limit", [](StageFixture& f) { f.set_members(std::string((1u << 20) + 1, 'x')); },
         "Extraction failed: output larger than 1048576 bytes"},
        {"executable beyond its limit", [](StageFixture& f) { f.set_exe("MZ" + std::string(64u << 20, '\0')); },
         "Extraction failed: output larger than 67108864 bytes"},
        {"exe in another folder", [](StageFixture& f) { f.set_members("Other/tindrale.exe\n"); },
         "Release archive did not contain tindrale.exe"},
        {"exe too small (a link unpacks to nothing)", [](StageFixture& f) { f.set_exe(""); },
         "Extracted tindrale.exe is unexpectedly small"},
        {"exe not an executable", [](StageFixture& f) { f.set_exe(std::string(200000, 'x')); },
         "Extracted tindrale.exe is not a valid Windows executable"},
        {"exe hash mismatch", [&](StageFixture& f) { f.set_sums(StageFixture::sums_text(zip_hash, kHashB)); },
         "Extracted tindrale.exe failed SHA-256 verification"},
    };
    // Each case gets a fresh fixture with every rule served and then breaks one thing, so the
    // first failing step decides the message.
    for (const auto& c : cases) {
        StageFixture f;
        f.serve();
        c.setup(f);
        const UpdateProgress p = f.run();
        ASSERT_EQ(p.state, UpdateProgress::State::Failed) << c.name;
        // For a trailing "*", the message must start with the prefix and carry some system text
        // after it.
        if (c.message.ends_with("*")) {
            const std::string prefix = c.message.substr(0, c.message.size() - 1);
            EXPECT_TRUE(p.message().starts_with(prefix) && p.message().size() > prefix.size()) << c.name << ": " << p.message();
        } else {
            EXPECT_EQ(p.message(), c.message) << c.name;
        }
        // Whatever step failed, the job folder is gone, and a staging root that could not be
        // created holds nothing either.
        EXPECT_TRUE(f.staging_entries().empty()) << c.name;
    }
}

TEST(DownloadAndStage, JobFoldersOfEarlierRunsAreRemovedAndNothingElse) {
    StageFixture f;
    f.serve();
    auto put = [](const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    // Jobs of this run still at work: a driver download, and an update staged for its restart.
    const fs::path installing = create_job_folder(f.options, kInstallerJob).value();
    const fs::path staged = create_job_folder(f.options, kUpdateJob, "v0.3.9").value();
    put(installing / "setup.exe", "MZ partial");
    put(staged / "tindrale.exe", "MZ staged");
    // What earlier runs left: jobs ended with the program, an update never applied, and the
    // folders of a build that did not name its run.
    const std::vector<fs::path> earlier = {f.staging / "installer-0123456789abcdef-Ab12Cd",
                                           f.staging / "update-fedcba9876543210-v0.4.0-Qw12Er",
                                           f.staging / "update-v0.3.0-Zx98Yu", f.staging / "installer-Po09Iu"};
    // Each folder gets a nested file, so the removal has to be recursive.
    for (const fs::path& folder : earlier) put(folder / "deep" / "part.bin", "partial");
    // Not job folders.
    put(f.staging / "notes" / "keep.txt", "mine");
    put(f.staging / "update-notes.txt", "a file");
#ifndef _WIN32
    // Links are neither followed out of the staging folder nor removed as job folders.
    put(f.dir.path() / "outside" / "keep.txt", "mine");
    // A link with a job folder's name must be left in place rather than removed or followed.
    fs::create_directory_symlink(f.dir.path() / "outside", f.staging / "installer-0000000000000000-link");
    // A link inside a folder that is removed must itself be deleted without emptying the folder it
    // points to.
    fs::create_directory_symlink(f.dir.path() / "outside", earlier[0] / "escape");
#endif

    const UpdateProgress p = f.run();
    ASSERT_EQ(p.state, UpdateProgress::State::Ready) << p.message();
    // symlink_status keeps a leftover dangling link from passing as gone.
    for (const fs::path& folder : earlier) EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
    EXPECT_EQ(platform::read_file(installing / "setup.exe").value_or(""), "MZ partial");
    EXPECT_EQ(platform::read_file(staged / "tindrale.exe").value_or(""), "MZ staged");
    EXPECT_EQ(platform::read_file(p.staged_exe).value_or(""), f.exe_bytes);
    EXPECT_EQ(platform::read_file(f.staging / "notes" / "keep.txt").value_or(""), "mine");
    EXPECT_EQ(platform::read_file(f.staging / "update-notes.txt").value_or(""), "a file");
#ifndef _WIN32
    // The link named like an installer job survives, and so does the file it points at.
    EXPECT_TRUE(fs::is_symlink(f.staging / "installer-0000000000000000-link"));
    EXPECT_EQ(platform::read_file(f.dir.path() / "outside" / "keep.txt").value_or(""), "mine");
#endif
}

#ifndef _WIN32
TEST(DownloadAndStage, AStagingFolderOfAnotherUserIsRefusedBeforeAnyDownload) {
    StageFixture f;
    f.serve();
    fs::create_directories(f.staging.parent_path());
    // The staging root is created by another account; a test run without root skips.
    if (!test_support::make_folder_as_nobody(f.staging)) GTEST_SKIP() << "needs root to act as nobody";
    const UpdateProgress p = f.run();
    // The root owned by another user is refused with EPERM before curl is called, and nothing is
    // written into it.
    EXPECT_EQ(p.message(), "Failed to create temp update folder: " + platform::os_error_message(EPERM));
    EXPECT_TRUE(f.fake.invocations().empty());
    EXPECT_TRUE(fs::is_empty(f.staging));
}
#endif

TEST(CurlDownload, TheLimitHoldsWhileBytesArriveAndAFailureLeavesNoFile) {
    // The limit is chosen so each case sits exactly at it, one byte over it, or far beyond it.
    const std::uint64_t limit = 200000;
    const struct {
        const char* name;
        std::string body;
        int exit;
        std::string message;  // empty: success; a trailing "*" matches any system text
    } cases[] = {
        {"exactly the limit", std::string(limit, 'a'), 0, ""},
        {"one byte over the limit", std::string(limit + 1, 'a'), 0, "Download failed: file larger than 200000 bytes"},
        // More than the limit from a server that never states a size: curl itself would not stop.
        {"far over the limit", std::string(16u << 20, 'a'), 0, "Download failed: file larger than 200000 bytes"},
        {"curl fails after part of the body", std::string(1000, 'a'), 28, "Download failed (exit 28)"},
        {"curl fails with text", "", 22, "Download failed: curl: (22) The requested URL returned error: 503"},
    };
    for (const auto& c : cases) {
        UpdaterFixture f;
        const std::string url = std::string(kTestWeb) + "/file";
        // The fake serves the written body; the error text is written only for the exit-22 case.
        f.fake.rule(url, c.exit, f.write("served.bin", c.body),
                    c.exit == 22 ? "curl: (22) The requested URL returned error: 503\\n" : "");
        const fs::path destination = f.dir.path() / "out" / "file.bin";
        fs::create_directories(destination.parent_path());
        auto got = curl_download(url, destination, limit, f.options);
        if (c.message.empty()) {
            ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().to_string();
            EXPECT_EQ(platform::read_file(destination).value(), c.body) << c.name;
        } else {
            ASSERT_FALSE(got.ok()) << c.name;
            EXPECT_EQ(got.error().to_string(), c.message) << c.name;
            // On any failure the partly written destination is removed.
            EXPECT_FALSE(fs::exists(destination)) << c.name;
        }
    }

    // A file already at the destination is neither used nor removed.
    UpdaterFixture f;
    // The catch-all rule would serve "new" if curl were ever called.
    f.fake.rule("*", 0, f.write("served.bin", "new"));
    const fs::path existing = f.write("existing.bin", "old");
    auto got = curl_download(std::string(kTestWeb) + "/file", existing, limit, f.options);
    ASSERT_FALSE(got.ok());
    // Creating the output file fails because one exists, before curl runs, and the old file is
    // left as it was.
    EXPECT_TRUE(got.error().to_string().starts_with("Failed to write download: ")) << got.error().to_string();
    EXPECT_EQ(platform::read_file(existing).value(), "old");
    EXPECT_TRUE(f.fake.invocations().empty());
}

TEST(DownloadAndStage, ABuildThatCannotInstallTheReleaseTouchesNothing) {
    StageFixture f;
    f.serve();
    f.options.can_install = false;
    const UpdateProgress p = f.run();
    // A build that cannot install stops at once with this message.
    EXPECT_EQ(p.message(), "Updates are installed by the Windows build only");
    EXPECT_TRUE(f.fake.invocations().empty());
    // The temporary root was never even created, so no folder is left to clean.
    EXPECT_FALSE(fs::exists(f.dir.path() / "tmp"));
#ifndef _WIN32
    // The Linux build is such a build: the published release is the Windows program.
    f.options.can_install = UpdaterOptions{}.can_install;
    EXPECT_EQ(f.run().message(), "Updates are installed by the Windows build only");
    EXPECT_TRUE(f.fake.invocations().empty());
#endif
}

#ifndef _WIN32
TEST(DownloadAndStage, AFolderOthersCreatedInTheSharedTempFolderDoesNotBlockTheUpdate) {
    struct Case {
        const char* name;
        bool runtime_folder;  // else only HOME is set
        bool as_nobody;
    };
    for (const Case c : {Case{"runtime folder, world-writable squat", true, false},
                         Case{"home cache, world-writable squat", false, false},
                         Case{"runtime folder, squat of another user", true, true}}) {
        StageFixture f;
        f.serve();
        // Without an explicit temporary root, the root comes from the environment set below.
        f.options.temp_root.reset();
        // What another user did first in the folder every user shares.
        const fs::path shared = f.dir.path() / "shared";
        fs::create_directories(shared);
        if (c.as_nobody) {
            if (!test_support::make_folder_as_nobody(shared / "Tindrale")) {
                std::cout << "skipped " << c.name << ": needs root to act as nobody\n";
                continue;
            }
        } else {
            // A world-writable folder another user put where the shared temporary root would be.
            fs::create_directory(shared / "Tindrale");
            ::chmod((shared / "Tindrale").c_str(), 0777);
        }
        const fs::path runtime = f.dir.path() / "run-user";
        // The runtime folder is private, as XDG_RUNTIME_DIR normally is.
        fs::create_directory(runtime);
        ::chmod(runtime.c_str(), 0700);
        const fs::path home = f.dir.path() / "home";
        // Each guard sets or unsets its variable for this case and restores it afterwards.
        test_support::EnvGuard tmpdir("TMPDIR", shared.string());
        test_support::EnvGuard xdg("XDG_RUNTIME_DIR", c.runtime_folder ? std::optional(runtime.string()) : std::nullopt);
        test_support::EnvGuard home_env("HOME", home.string());

        const UpdateProgress p = f.run();
        ASSERT_EQ(p.state, UpdateProgress::State::Ready) << c.name << ": " << p.message();
        // The root ends up in the runtime folder when one is set, otherwise under HOME/.cache, and
        // never in the shared folder.
        const fs::path root = c.runtime_folder ? runtime / "Tindrale" : home / ".cache" / "Tindrale";
        EXPECT_EQ(p.staged_exe.parent_path().parent_path(), root) << c.name;
        struct stat st {};
        // lstat checks the root itself, not a link target: it must be owned by this user with mode
        // 0700.
        ASSERT_EQ(::lstat(root.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << c.name;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        // Nothing was written into the folder the other user created.
        EXPECT_TRUE(fs::is_empty(shared / "Tindrale")) << c.name;
    }
}
#endif

TEST(DownloadAndStage, AThrowingStepIsReportedAsAFailure) {
    // An exception thrown inside the job reaches the second callable with its what() text and
    // becomes a Failed state.
    const UpdateProgress p = run_guarded([]() -> UpdateProgress { throw std::runtime_error("boom"); },
                                         [](std::string what) {
                                             return UpdateProgress::failed(UpdateError::of(UpdateError::Kind::Unexpected, what));
                                         });
    EXPECT_EQ(p.message(), "Unexpected failure: boom");
}

TEST(StartUpdateInstall, ANamedThreadOrAnImmediateFailure) {
    StageFixture f;
    std::string name;
    // A launcher that fails, to check the thread name and how a start failure is reported.
    f.options.launch_worker = [&](std::string n, std::function<void()>) -> Result<void, ThreadStartError> {
        name = n;
        return err(ThreadStartError{"Resource temporarily unavailable"});
    };
    auto cell = start_update_install(f.info, f.options);
    EXPECT_EQ(name, "kv-update-install");
    // A start failure is put into the cell at once, so the caller never waits on a thread that
    // does not exist.
    EXPECT_EQ(cell->read().message(), "Failed to start update download: Resource temporarily unavailable");

    // The real launcher runs the job on a worker thread and returns the cell immediately.
    f.options.launch_worker = launch_worker;
    f.serve();
    cell = start_update_install(f.info, f.options);
    UpdateProgress p = cell->read();
    // Polls up to 1000 × 10 ms = 10 s for a final state, Ready or Failed.
    for (int i = 0; i < 1000 && p.state != UpdateProgress::State::Ready && p.state != UpdateProgress::State::Failed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p = cell->read();
    }
    EXPECT_EQ(p.state, UpdateProgress::State::Ready) << p.message();
}

}  // namespace
}  // namespace tindrale::updater
