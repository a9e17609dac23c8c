#include "updater/install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/utf.h"
#include "platform/fs.h"
#include "platform/sha256.h"
#include "updater_fixture.h"

namespace tindrale::updater {
namespace {

namespace fs = std::filesystem;

const std::string kHashA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

TEST(FindSha256Entry, AcceptsTheCommonFormsAndStopsAtASingleWord) {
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

TEST(FindExtractedExe, TopOrTindraleFolderOnly) {
    UpdaterFixture f;
    const fs::path root = f.dir.path() / "x";
    fs::create_directories(root / "Other");
    f.write("x/Other/tindrale.exe", "MZ");
    EXPECT_EQ(find_extracted_exe(root), std::nullopt);
    fs::create_directories(root / "tindrale.exe");  // a folder is not the executable
    EXPECT_EQ(find_extracted_exe(root), std::nullopt);
    f.write("x/Tindrale/tindrale.exe", "MZ");
    EXPECT_EQ(find_extracted_exe(root), root / "Tindrale" / "tindrale.exe");
    fs::remove(root / "tindrale.exe");
    f.write("x/tindrale.exe", "MZ");
    EXPECT_EQ(find_extracted_exe(root), root / "tindrale.exe");
}

TEST(CheckStagedBinary, SizeAndHeader) {
    UpdaterFixture f;
    const auto small = f.write("small.exe", "MZ" + std::string(102397, 'x'));
    const auto exact = f.write("exact.exe", "MZ" + std::string(102398, 'x'));
    const auto wrong = f.write("wrong.exe", "ZM" + std::string(200000, 'x'));
    EXPECT_TRUE(check_staged_binary(exact).ok());
    EXPECT_EQ(check_staged_binary(small).error(), "Extracted tindrale.exe is unexpectedly small");
    EXPECT_EQ(check_staged_binary(wrong).error(), "Extracted tindrale.exe is not a valid Windows executable");
    const auto missing = check_staged_binary(f.dir.path() / "missing.exe");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("Staged binary unreadable: ")) << missing.error();
}

TEST(Sha256FileHex, MatchesAnIndependentDigestOfALargeFile) {
    UpdaterFixture f;
    std::string data(5 * 65536 + 12345, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    const auto file = f.write("big.bin", data);
    auto hex = sha256_file_hex(file);
    ASSERT_TRUE(hex.ok()) << hex.error();
    // The same bytes through Python's hashlib.sha256.
    EXPECT_EQ(*hex, "003d354e00f38aaa5cfd640bbdc3428ac8c236906ebb1403ed2be267347a72f8");
    const auto missing = sha256_file_hex(f.dir.path() / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("Failed to hash file: ")) << missing.error();
}

// A release served by the fake curl and unpacked by the fake tar.
struct StageFixture : UpdaterFixture {
    ReleaseInfo info;
    std::string exe_bytes = "MZ" + std::string(150000, '\x90');
    std::string zip_bytes = "PK\x03\x04 pretend archive";
    fs::path work = dir.path() / "tmp" / "Tindrale" / "updates" / "v0.4.0";

    StageFixture() {
        const std::string base = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/v0.4.0/";
        info = {"0.4.0", "v0.4.0", "", "Tindrale-0.4.0-windows-x64.zip", base + "Tindrale-0.4.0-windows-x64.zip",
                base + "SHA256SUMS.txt"};
        set_payload("Tindrale/tindrale.exe", exe_bytes);
        set_sums(sums_text(hash(zip_bytes), hash(exe_bytes)));
        set_zip(zip_bytes);
    }
    static std::string hash(const std::string& bytes) { return platform::sha256_hex(bytes).value(); }
    static std::string sums_text(const std::string& zip, const std::string& exe) {
        return zip + "  Tindrale-0.4.0-windows-x64.zip\n" + exe + "  tindrale.exe\n";
    }
    void set_payload(const std::string& relative, const std::string& bytes) {
        fs::remove_all(dir.path() / "payload");
        write("payload/" + relative, bytes);
    }
    void set_sums(const std::string& text) { write("served/SHA256SUMS.txt", text); }
    void set_zip(const std::string& bytes) { write("served/archive.zip", bytes); }
    void serve_downloads() {
        fake.clear_rules();
        fake.rule(info.sums_url, 0, dir.path() / "served" / "SHA256SUMS.txt");
        fake.rule(info.zip_url, 0, dir.path() / "served" / "archive.zip");
    }
    void serve() {
        serve_downloads();
        fake.rule(common::path_to_utf8(work / "extracted"), 0, dir.path() / "payload");
    }
    UpdateProgress run() {
        auto cell = std::make_shared<ProgressCell>();
        download_and_stage(info, cell, options);
        return snapshot_progress(*cell);
    }
};

TEST(DownloadAndStage, StagesTheVerifiedExecutable) {
    StageFixture f;
    f.write("tmp/Tindrale/updates/v0.4.0/stale.txt", "from an earlier run");
    f.serve();
    const UpdateProgress p = f.run();
    ASSERT_EQ(p.state, UpdateProgress::State::Ready) << p.message;
    const fs::path staged = f.work / "extracted" / "Tindrale" / "tindrale.exe";
    EXPECT_EQ(p, UpdateProgress::ready("0.4.0", staged, StageFixture::hash(f.exe_bytes)));
    EXPECT_EQ(platform::read_file(staged).value(), f.exe_bytes);
    EXPECT_FALSE(fs::exists(f.work / "Tindrale-0.4.0-windows-x64.zip"));
    EXPECT_TRUE(fs::exists(f.work / "SHA256SUMS.txt"));
    EXPECT_FALSE(fs::exists(f.work / "stale.txt"));  // every run starts from an empty folder

    const std::vector<std::vector<std::string>> expected = {
        {"-fsSL", "--retry", "2", "--connect-timeout", "15", "--max-time", "180", "-H", "User-Agent: Tindrale", "-o",
         common::path_to_utf8(f.work / "SHA256SUMS.txt"), f.info.sums_url},
        {"-fsSL", "--retry", "2", "--connect-timeout", "15", "--max-time", "180", "-H", "User-Agent: Tindrale", "-o",
         common::path_to_utf8(f.work / "Tindrale-0.4.0-windows-x64.zip"), f.info.zip_url},
        {"-xf", common::path_to_utf8(f.work / "Tindrale-0.4.0-windows-x64.zip"), "-C", common::path_to_utf8(f.work / "extracted")},
    };
    EXPECT_EQ(f.fake.invocations(), expected);
}

TEST(DownloadAndStage, FailuresInOrder) {
    using Setup = std::function<void(StageFixture&)>;
    const std::string zip_hash = StageFixture::hash("PK\x03\x04 pretend archive");
    const struct {
        const char* name;
        Setup setup;
        std::string message;  // a trailing "*" matches any system text
        bool work_folder_left;
    } cases[] = {
        {"zip of another account", [](StageFixture& f) { f.info.zip_url = std::string(kTestWeb) + "/x/y/releases/download/v/z.zip"; },
         "Refusing to download update from untrusted URL", false},
        {"sums url with a blank", [](StageFixture& f) { f.info.sums_url += " -K x"; },
         "Refusing to download update from untrusted URL", false},
        {"tag without safe characters", [](StageFixture& f) { f.info.tag = "%%"; }, "Invalid release tag", false},
        {"temp folder is a file", [](StageFixture& f) { f.write("tmp", "file"); }, "Failed to create temp update folder: *", false},
        {"curl missing", [](StageFixture& f) { f.options.curl = f.dir.path() / "nope"; }, "Failed to invoke curl.exe: *", true},
        {"sums download fails", [](StageFixture& f) {
             f.fake.clear_rules();
             f.fake.rule(f.info.sums_url, 22, {}, "curl: (22) The requested URL returned error: 404\\n");
         }, "Download failed: curl: (22) The requested URL returned error: 404", true},
        {"zip download fails silently", [](StageFixture& f) {
             f.fake.clear_rules();
             f.fake.rule(f.info.sums_url, 0, f.dir.path() / "served" / "SHA256SUMS.txt");
             f.fake.rule(f.info.zip_url, 28);
         }, "Download failed (exit 28)", true},
        {"sums not utf-8", [](StageFixture& f) { f.set_sums("\xFF"); }, "Failed to read SHA256SUMS.txt: invalid encoding at position 0", true},
        {"no zip entry", [](StageFixture& f) { f.set_sums(kHashA + "  tindrale.exe\n"); },
         "SHA256SUMS.txt has no entry for Tindrale-0.4.0-windows-x64.zip", true},
        {"no exe entry is found before the archive is hashed",
         [](StageFixture& f) { f.set_sums(kHashA + "  Tindrale-0.4.0-windows-x64.zip\n"); },
         "SHA256SUMS.txt has no entry for tindrale.exe", true},
        {"tampered archive", [](StageFixture& f) { f.set_zip("PK\x03\x04 pretend archivE"); },
         "Downloaded archive failed SHA-256 verification", false},
        {"tar missing", [](StageFixture& f) { f.options.tar = f.dir.path() / "nope"; }, "Failed to invoke tar.exe: *", true},
        {"tar fails with text", [](StageFixture& f) {
             f.serve_downloads();
             f.fake.rule("*", 1, {}, "tar: Error opening archive\\n");
         }, "Extraction failed: tar: Error opening archive", true},
        {"tar fails silently", [](StageFixture& f) {
             f.serve_downloads();
             f.fake.rule("*", 2);
         }, "Extraction failed (exit 2)", true},
        {"exe in another folder", [](StageFixture& f) { f.set_payload("Other/tindrale.exe", f.exe_bytes); },
         "Release archive did not contain tindrale.exe", true},
        {"exe too small", [](StageFixture& f) { f.set_payload("tindrale.exe", "MZ"); },
         "Extracted tindrale.exe is unexpectedly small", true},
        {"exe not an executable", [](StageFixture& f) { f.set_payload("tindrale.exe", std::string(200000, 'x')); },
         "Extracted tindrale.exe is not a valid Windows executable", true},
        {"exe hash mismatch", [&](StageFixture& f) { f.set_sums(StageFixture::sums_text(zip_hash, kHashB)); },
         "Extracted tindrale.exe failed SHA-256 verification", false},
    };
    for (const auto& c : cases) {
        StageFixture f;
        f.serve();
        c.setup(f);
        const UpdateProgress p = f.run();
        ASSERT_EQ(p.state, UpdateProgress::State::Failed) << c.name;
        if (c.message.ends_with("*")) {
            const std::string prefix = c.message.substr(0, c.message.size() - 1);
            EXPECT_TRUE(p.message.starts_with(prefix) && p.message.size() > prefix.size()) << c.name << ": " << p.message;
        } else {
            EXPECT_EQ(p.message, c.message) << c.name;
        }
        EXPECT_EQ(fs::exists(f.work), c.work_folder_left) << c.name;
    }
}

TEST(StartUpdateInstall, ANamedThreadOrAnImmediateFailure) {
    StageFixture f;
    std::string name;
    f.options.launch_worker = [&](std::string n, std::function<void()>) -> Result<void, std::string> {
        name = n;
        return err(std::string("Resource temporarily unavailable"));
    };
    auto cell = start_update_install(f.info, f.options);
    EXPECT_EQ(name, "kv-update-install");
    EXPECT_EQ(snapshot_progress(*cell), UpdateProgress::failed("Failed to start update download: Resource temporarily unavailable"));

    f.options.launch_worker = launch_worker;
    f.serve();
    cell = start_update_install(f.info, f.options);
    UpdateProgress p = snapshot_progress(*cell);
    for (int i = 0; i < 1000 && p.state != UpdateProgress::State::Ready && p.state != UpdateProgress::State::Failed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p = snapshot_progress(*cell);
    }
    EXPECT_EQ(p.state, UpdateProgress::State::Ready) << p.message;
}

}  // namespace
}  // namespace tindrale::updater
