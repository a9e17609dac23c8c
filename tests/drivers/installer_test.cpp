/*
 * Tests the driver installer from the release-feed lookup to the launch. Pure checks of the driver
 * table and of asset selection come first. Whole jobs then run against a fake curl that serves a
 * prepared file for each URL. InstallerFixture swaps the signature check and the launcher for
 * recorders, so a test sees which path was checked, which bytes were started and what the job
 * state was at that moment. Each job test builds a fresh fixture, adds fake rules and calls run,
 * then reads the job state, the argument lists curl received and the staging folder.
 */
#include "drivers/installer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes/fake_tool.h"
#include "test_support/temp_dir.h"
#include "common/utf.h"
#include "platform/fs.h"
#include "updater/install.h"

#ifndef _WIN32
#include <cerrno>

#include "test_support/other_user.h"
#endif

namespace tindrale::drivers {
namespace {

namespace fs = std::filesystem;

// The .invalid top-level domain never resolves, so a request that got past the fake would fail
// instead of reaching a network host.
constexpr const char* kApi = "https://api.test.invalid";
constexpr const char* kWeb = "https://web.test.invalid";
// Release download prefixes on kWeb for the two repositories; each case appends an asset file
// name. The usbip tag keeps its "v." form.
const std::string kVigem = std::string(kWeb) + "/Orrenfax/ViGEmBus/releases/download/v1.23.0/";
const std::string kUsbip = std::string(kWeb) + "/Kelbrunt/usbip-win2/releases/download/v.0.9.9/";

// Builds a minimal release feed with one asset per URL. URLs are pasted in unescaped, so a case
// can pass raw JSON escapes through, and the " :  " spacing checks that whitespace around the
// colon is accepted.
std::string assets(const std::vector<std::string>& urls) {
    std::string out = "{\"tag_name\": \"v1\", \"assets\": [";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        out += (i ? ", " : "") + std::string("{\"name\": \"n\", \"size\": 5, \"browser_download_url\" :  \"") + urls[i] + "\"}";
    }
    return out + "]}";
}

// Pins the per-driver table: display names, the numeric value of UsbipWin2, the default feed on
// api.github.com and the fixed fallback installer for each driver.
TEST(DriverKind, TableOfTheThreeDrivers) {
    EXPECT_EQ(driver_name(DriverKind::ViGEmBus), "ViGEmBus");
    EXPECT_EQ(driver_name(DriverKind::HidHide), "HidHide");
    EXPECT_EQ(driver_name(DriverKind::UsbipWin2), "usbip-win2");
    EXPECT_EQ(static_cast<int>(DriverKind::UsbipWin2), 2);
    EXPECT_EQ(release_feed_url(DriverKind::HidHide), "https://api.github.com/repos/Orrenfax/HidHide/releases/latest");
    const InstallerChoice hid = fallback_installer(DriverKind::HidHide);
    EXPECT_EQ(hid.file_name, "HidHide_1.5.230_x64.exe");
    EXPECT_EQ(hid.url, "https://github.com/Orrenfax/HidHide/releases/download/v1.5.230.0/HidHide_1.5.230_x64.exe");
    EXPECT_EQ(fallback_installer(DriverKind::UsbipWin2).url,
              "https://github.com/Kelbrunt/usbip-win2/releases/download/v.0.9.8.1/USBip-0.9.8.1-x64.exe");
    EXPECT_EQ(fallback_installer(DriverKind::ViGEmBus).url,
              "https://github.com/Orrenfax/ViGEmBus/releases/download/v1.22.0/ViGEmBus_1.22.0_x64_x86_arm64.exe");
}

// Each case is a feed body and the URL that select_installer_asset should pick, or nullopt. A URL
// passes only if it sits under the driver's own owner/repo/releases/download on the https web
// origin. Its last segment needs an .exe or .msi suffix and the driver's words (for ViGEmBus, its
// name and x64). Dot segments, percent escapes, glob characters, a query and blanks are refused.
// Among the URLs that pass, the first in feed order wins.
TEST(SelectInstallerAsset, FirstTrustedMatchingInstallerWins) {
    const struct {
        const char* name;
        DriverKind kind;
        std::string response;
        std::optional<std::string> url;
    } cases[] = {
        {"msi first", DriverKind::ViGEmBus,
         assets({kVigem + "ViGEmBus_1.23.0_x64.msi", kVigem + "ViGEmBus_1.23.0_x64.exe"}), kVigem + "ViGEmBus_1.23.0_x64.msi"},
        {"multi-architecture vigem", DriverKind::ViGEmBus, assets({kVigem + "ViGEmBus_1.23.0_x64_x86_arm64.exe"}),
         kVigem + "ViGEmBus_1.23.0_x64_x86_arm64.exe"},
        {"usbip skips arm64", DriverKind::UsbipWin2,
         assets({kUsbip + "USBip-0.9.9-x64-arm64.exe", kUsbip + "USBip-0.9.9-x64.exe"}), kUsbip + "USBip-0.9.9-x64.exe"},
        {"needs every word", DriverKind::ViGEmBus, assets({kVigem + "ViGEmBus_1.23.0_x86.exe", kVigem + "Setup_x64.exe"}),
         std::nullopt},
        {"needs an installer suffix", DriverKind::ViGEmBus, assets({kVigem + "ViGEmBus_x64.zip", kVigem + "ViGEmBus_x64.exe.sig"}),
         std::nullopt},
        {"dot segments to another account", DriverKind::ViGEmBus,
         assets({kVigem + "../../../../mallory/ViGEmBus/releases/download/v1/ViGEmBus_x64.exe",
                 kVigem + "%2e%2e/%2e%2e/x/ViGEmBus_x64.exe", kVigem + "ViGEmBus_[1-9]_x64.exe",
                 kVigem + "{ViGEmBus,x}_x64.exe", kVigem + "ViGEmBus_x64.exe?x=1"}),
         std::nullopt},
        {"escapes decoded", DriverKind::ViGEmBus,
         assets({"https:\\/\\/web.test.invalid\\/Orrenfax/ViGEmBus/releases/download/v1.23.0/ViGEmBus_\\u0078\\u0036\\u0034.exe"}),
         kVigem + "ViGEmBus_x64.exe"},
        {"nested keys ignored", DriverKind::ViGEmBus,
         "{\"author\": {\"browser_download_url\": \"" + kVigem + "ViGEmBus_x64.exe\"}}", std::nullopt},
        {"other host", DriverKind::ViGEmBus,
         assets({"https://evil.invalid/Orrenfax/ViGEmBus/releases/download/v1/ViGEmBus_x64.exe",
                 "http://web.test.invalid/Orrenfax/ViGEmBus/releases/download/v1/ViGEmBus_x64.exe"}),
         std::nullopt},
        {"another account on the release host", DriverKind::ViGEmBus,
         assets({std::string(kWeb) + "/mallory/ViGEmBus/releases/download/v1/ViGEmBus_x64.exe",
                 std::string(kWeb) + "/Orrenfax/ViGEmBus/archive/ViGEmBus_x64.exe",
                 std::string(kWeb) + "/Orrenfax/HidHide/releases/download/v1/ViGEmBus_x64.exe"}),
         std::nullopt},
        {"blank in the url", DriverKind::ViGEmBus, assets({kVigem + "x -K/ViGEmBus_x64.exe"}), std::nullopt},
        {"empty name", DriverKind::ViGEmBus, assets({kVigem}), std::nullopt},
        {"value not a string", DriverKind::ViGEmBus,
         "{\"assets\": [{\"browser_download_url\": null, \"browser_download_url\":\"" + kVigem + "ViGEmBus_x64.exe\"}]}",
         kVigem + "ViGEmBus_x64.exe"},
        {"percent-encoded name", DriverKind::ViGEmBus, assets({kVigem + "ViGEmBus%20Setup_x64.exe"}), std::nullopt},
        {"no assets", DriverKind::HidHide, "{\"message\": \"Not Found\"}", std::nullopt},
        {"empty", DriverKind::HidHide, "", std::nullopt},
        {"unterminated", DriverKind::ViGEmBus, "{\"browser_download_url\": \"" + kVigem + "ViGEmBus_x64.exe", std::nullopt},
    };
    // For each pick, file_name must equal the URL's last path segment, so the saved file is named
    // after the chosen asset.
    for (const auto& c : cases) {
        const auto got = select_installer_asset(c.response, c.kind, kWeb);
        EXPECT_EQ(got ? std::optional<std::string>(got->url) : std::nullopt, c.url) << c.name;
        if (got) {
            EXPECT_EQ(got->file_name, got->url.substr(got->url.rfind('/') + 1)) << c.name;
        }
    }
}

// Connects a job to a fake curl inside a private temp folder. The two hooks record instead of
// touching the system, and verify_error or launch_error makes one stage fail on demand.
struct InstallerFixture {
    test_support::TempDir dir;
    test_support::FakeTool fake{dir.path()};
    InstallerOptions options;
    std::vector<fs::path> verified;
    std::vector<std::pair<std::string, DriverInstallState>> launched;  // bytes started, job state at launch
    std::optional<platform::OsError> verify_error;
    std::optional<platform::OsError> launch_error;
    std::function<void(const fs::path&)> after_check;  // a racer acting between check and start
    std::shared_ptr<DriverInstallJob> job = std::make_shared<DriverInstallJob>();
    // The parent of every installer-* job folder: temp_root plus a Tindrale folder.
    fs::path staging = dir.path() / "tmp" / "Tindrale";

    InstallerFixture() {
        options.curl = test_support::FakeTool::program();
        options.api_origin = kApi;
        options.web_origin = kWeb;
        options.temp_root = dir.path() / "tmp";
        options.can_run_installers = true;
        // Records the checked path, then either fails or lets after_check act on that path before
        // the launch, so a test can race the gap between check and start.
        options.verify_signature = [this](const platform::HeldFile& file) -> Result<void, platform::OsError> {
            verified.push_back(file.path());
            if (verify_error) return err(*verify_error);
            if (after_check) after_check(file.path());
            return {};
        };
        // Reads the bytes through launch_path, which are what would really start, and snapshots
        // the job state so a test can see it is Running during the wait.
        options.open_and_wait = [this](const platform::HeldFile& file) -> Result<void, platform::OsError> {
            launched.emplace_back(platform::read_file(file.launch_path()).value_or("<unreadable>"), job->read());
            if (launch_error) return err(*launch_error);
            return {};
        };
    }
    // Places a fixture file outside the staging folder for the fake to serve.
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
        return dir.path() / name;
    }
    // Runs the job on this thread; the value returned is its final state.
    DriverInstallState run(DriverKind kind) {
        download_and_run_installer(job, kind, options);
        return job->read();
    }
    // Every job's folder is gone once it ended.
    bool nothing_left() const { return !fs::exists(staging) || fs::is_empty(staging); }
};

// Feed URL built against the test API origin instead of the default one.
std::string feed_url(DriverKind kind) { return release_feed_url(kind, kApi); }

// Curl options shared by every call: https only, also on redirects, TLS 1.2 or newer, -g so
// brackets and braces in a URL are not globbed, and a size cap whose value each caller appends.
const std::vector<std::string> kHardened = {"-q", "--proto", "=https", "--proto-redir", "=https", "--tlsv1.2", "-g",
                                            "--max-filesize"};

// The feed query: a 5242880-byte (5 MiB) cap, failure on HTTP errors, short timeouts and the
// GitHub JSON Accept header.
std::vector<std::string> query_args(DriverKind kind) {
    std::vector<std::string> args = kHardened;
    args.insert(args.end(), {"5242880", "-fsSL", "--connect-timeout", "10", "--max-time", "20", "-H", "User-Agent: Tindrale",
                             "-H", "Accept: application/vnd.github+json", feed_url(kind)});
    return args;
}

// The body comes through curl's standard output.
std::vector<std::string> download_args(const std::string& url) {
    // Installer downloads: a 67108864-byte (64 MiB) cap, two retries and a 180-second budget.
    std::vector<std::string> args = kHardened;
    args.insert(args.end(), {"67108864", "-fsSL", "--retry", "2", "--retry-max-time", "180", "--connect-timeout", "15",
                             "--max-time", "180", "-H", "User-Agent: Tindrale", url});
    return args;
}

// Happy path: exactly two curl calls, one check and one launch of the downloaded bytes from a
// fresh installer-* folder, and afterwards the folder is gone.
TEST(DownloadAndRunInstaller, DownloadsChecksVerifiesLaunchesWaitsAndCleansUp) {
    InstallerFixture f;
    const std::string url = kVigem + "ViGEmBus_Setup_x64.exe";
    // 102400 bytes in all. The "one byte short" failure case shows that 102399 bytes is refused.
    const std::string bytes = "MZ" + std::string(102398, '\0');
    f.fake.rule(feed_url(DriverKind::ViGEmBus), 0, f.write("feed.json", assets({url})));
    f.fake.rule(url, 0, f.write("setup.exe", bytes));
    EXPECT_EQ(f.run(DriverKind::ViGEmBus), DriverInstallState::finished());
    const auto calls = f.fake.invocations();
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{query_args(DriverKind::ViGEmBus), download_args(url)}));
    ASSERT_EQ(f.verified.size(), 1u);
    const fs::path path = f.verified[0];
    EXPECT_EQ(path.filename(), "ViGEmBus_Setup_x64.exe");
    // The file sits one folder deep: staging/installer-<suffix>/<name from the URL>.
    EXPECT_EQ(path.parent_path().parent_path(), f.staging);
    EXPECT_TRUE(path.parent_path().filename().string().starts_with("installer-"));
    ASSERT_EQ(f.launched.size(), 1u);
    EXPECT_EQ(f.launched[0].first, bytes);
    EXPECT_EQ(f.launched[0].second, DriverInstallState::running());
    EXPECT_TRUE(f.nothing_left());
}

// after_check renames another file over the checked path between verification and launch. The
// started bytes must still be the checked ones, because the launcher reads the held file and not
// the path.
TEST(DownloadAndRunInstaller, AFileSwappedAfterTheCheckIsNeverTheOneStarted) {
    InstallerFixture f;
    // Only the fallback URL has a rule, so the job ends up downloading the fixed HidHide
    // installer.
    const InstallerChoice fallback = fallback_installer(DriverKind::HidHide, kWeb);
    const std::string checked = "MZ checked" + std::string(200000, '\0');
    f.fake.rule(fallback.url, 0, f.write("setup.exe", checked));
    const fs::path evil = f.write("evil.exe", "MZ evil" + std::string(200000, '\0'));
    bool swapped = false;
    f.after_check = [&](const fs::path& path) { swapped = platform::rename_file(evil, path).ok(); };
    EXPECT_EQ(f.run(DriverKind::HidHide), DriverInstallState::finished());
#ifdef _WIN32
    EXPECT_FALSE(swapped);  // the held file cannot be replaced
#else
    EXPECT_TRUE(swapped);  // the folder entry changed, the started file did not
#endif
    ASSERT_EQ(f.launched.size(), 1u);
    EXPECT_EQ(f.launched[0].first, checked);
}

// Each way the feed can be unusable must lead to the fixed fallback, fetched by the last curl
// call: an HTTP error exit, no assets, an empty or cut-off body, or 5242882 bytes against the
// 5242880-byte cap.
TEST(DownloadAndRunInstaller, FallsBackToTheKnownInstaller) {
    const struct {
        const char* name;
        int exit;
        std::string feed;
    } cases[] = {{"http error", 22, "{}"}, {"no assets", 0, "{\"assets\": []}"}, {"empty", 0, ""},
                 {"unterminated string", 0, "{\"assets\": [{\"browser_download_url\": \"" + kUsbip + "USBip-x64.exe"},
                 {"huge response", 0, std::string(5u << 20, ' ') + "{}"}};
    for (const auto& c : cases) {
        InstallerFixture f;
        const InstallerChoice fallback = fallback_installer(DriverKind::UsbipWin2, kWeb);
        f.fake.rule(feed_url(DriverKind::UsbipWin2), c.exit, f.write("feed.json", c.feed));
        // The served bytes come from a local file named setup.msi, yet the checked file takes its
        // name from the fallback URL.
        f.fake.rule(fallback.url, 0, f.write("setup.msi", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(300000, '\0')));
        EXPECT_EQ(f.run(DriverKind::UsbipWin2), DriverInstallState::finished()) << c.name << ": " << f.job->read().message();
        EXPECT_EQ(f.fake.invocations().back(), download_args(fallback.url)) << c.name;
        ASSERT_EQ(f.verified.size(), 1u) << c.name;
        EXPECT_EQ(f.verified[0].filename(), "USBip-0.9.8.1-x64.exe") << c.name;
    }
}

// Each case breaks one stage, listed in the job's own order: folder, curl, download, size, file
// type, signature, launch. Every case must fail with its message and leave no folder behind. Only
// the last case gets as far as a launch.
TEST(DownloadAndRunInstaller, FailuresInOrder) {
    using Setup = std::function<void(InstallerFixture&, const std::string& url)>;
    const struct {
        const char* name;
        Setup setup;
        std::string message;  // a trailing "*" matches any system text
        bool launched;
    } cases[] = {
        {"folder cannot be created", [](InstallerFixture& f, const std::string&) { f.write("tmp", "a file"); },
         "Failed to create temp installer dir: *", false},
        {"curl missing", [](InstallerFixture& f, const std::string&) { f.options.curl = f.dir.path() / "nope"; },
         "Failed to invoke curl.exe: *", false},
        {"download fails with text", [](InstallerFixture& f, const std::string& url) {
             // Drops the working download rule and puts a failing one in its place.
             f.fake.clear_rules();
             f.fake.rule(url, 22, {}, "curl: (22) The requested URL returned error: 404\\n");
         }, "Download failed: curl: (22) The requested URL returned error: 404", false},
        {"download fails silently", [](InstallerFixture& f, const std::string& url) {
             f.fake.clear_rules();
             // An exit code with no error text, so the message can only report the code.
             f.fake.rule(url, 28);
         }, "Download failed (exit 28)", false},
        {"download beyond its limit", [](InstallerFixture& f, const std::string& url) {
             f.fake.clear_rules();
             // 67108866 bytes, two over the cap given to curl.
             f.fake.rule(url, 0, f.write("huge.exe", "MZ" + std::string(64u << 20, '\0')));
         }, "Download failed: file larger than 67108864 bytes", false},
        {"one byte short", [](InstallerFixture& f, const std::string& url) {
             f.fake.clear_rules();
             // 102399 bytes, one under the smallest accepted size.
             f.fake.rule(url, 0, f.write("short.exe", "MZ" + std::string(102397, '\0')));
         }, "Downloaded installer is unexpectedly small or incomplete", false},
        {"a zip archive", [](InstallerFixture& f, const std::string& url) {
             f.fake.clear_rules();
             // Big enough, but it starts with PK instead of MZ.
             f.fake.rule(url, 0, f.write("zip.exe", "PK" + std::string(300000, '\0')));
         }, "Downloaded file is not a valid Windows installer", false},
        {"unsigned", [](InstallerFixture& f, const std::string&) {
             // The expected message embeds describe_os_error's text for the same error, so the
             // test holds on any platform.
             f.verify_error = platform::OsError{"WinVerifyTrust", 0x800B0100u};
         }, "Installer signature could not be verified (" + platform::describe_os_error({"WinVerifyTrust", 0x800B0100u}) + ")",
         false},
        {"elevation declined", [](InstallerFixture& f, const std::string&) {
             // Only this case reaches the launcher, so it alone records a launch.
             f.launch_error = platform::OsError{"ShellExecuteExW", 1223};
         }, "Installer was canceled or could not start (" + platform::describe_os_error({"ShellExecuteExW", 1223}) + ")",
         true},
    };
    for (const auto& c : cases) {
        InstallerFixture f;
        const InstallerChoice fallback = fallback_installer(DriverKind::HidHide, kWeb);
        f.fake.rule(fallback.url, 0, f.write("setup.exe", "MZ" + std::string(200000, '\0')));
        c.setup(f, fallback.url);
        const DriverInstallState s = f.run(DriverKind::HidHide);
        ASSERT_EQ(s.kind, DriverInstallState::Kind::Failed) << c.name;
        // A trailing "*" asks for the prefix followed by some non-empty system text.
        if (c.message.ends_with("*")) {
            const std::string prefix = c.message.substr(0, c.message.size() - 1);
            EXPECT_TRUE(s.message().starts_with(prefix) && s.message().size() > prefix.size()) << c.name << ": " << s.message();
        } else {
            EXPECT_EQ(s.message(), c.message) << c.name;
        }
        EXPECT_EQ(f.launched.size(), c.launched ? 1u : 0u) << c.name;
        EXPECT_TRUE(f.nothing_left()) << c.name;
    }
}

// With can_run_installers false, the job fails before calling curl or creating temp_root, even
// though the fake holds a download.
TEST(DownloadAndRunInstaller, ASystemThatCannotRunTheInstallersTouchesNothing) {
    InstallerFixture f;
    f.fake.rule("*", 0, f.write("setup.exe", "MZ" + std::string(200000, '\0')));
    f.options.can_run_installers = false;
    EXPECT_EQ(f.run(DriverKind::ViGEmBus).message(), "Drivers are installed by the Windows build only");
    EXPECT_TRUE(f.fake.invocations().empty());
    EXPECT_FALSE(fs::exists(f.dir.path() / "tmp"));
    EXPECT_TRUE(f.verified.empty());
    EXPECT_TRUE(f.launched.empty());
#ifndef _WIN32
    // The Linux build is such a system: the installers are Windows programs.
    f.options.can_run_installers = InstallerOptions{}.can_run_installers;
    // Default options on a non-Windows build must give the same refusal without touching anything.
    EXPECT_EQ(f.run(DriverKind::UsbipWin2).message(), "Drivers are installed by the Windows build only");
    EXPECT_TRUE(f.fake.invocations().empty());
    EXPECT_FALSE(fs::exists(f.dir.path() / "tmp"));
#endif
}

// A job removes stale installer-* folders but keeps an update staged by updater::create_job_folder
// in the same staging root. After the run, only that update folder remains.
TEST(DownloadAndRunInstaller, JobFoldersOfEarlierRunsAreRemoved) {
    InstallerFixture f;
    const InstallerChoice fallback = fallback_installer(DriverKind::HidHide, kWeb);
    f.fake.rule(fallback.url, 0, f.write("setup.exe", "MZ" + std::string(200000, '\0')));
    // An update of this run staged for its restart, and a download an earlier run never finished.
    const fs::path staged = updater::create_job_folder(f.options, updater::kUpdateJob, "v0.4.0").value();
    std::ofstream(staged / "tindrale.exe", std::ios::binary) << "MZ staged";
    const fs::path earlier = f.staging / "installer-0123456789abcdef-Ab12Cd";
    fs::create_directories(earlier);
    std::ofstream(earlier / "HidHide_1.5.230_x64.exe", std::ios::binary) << "MZ partial";

    EXPECT_EQ(f.run(DriverKind::HidHide), DriverInstallState::finished());
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_EQ(platform::read_file(staged / "tindrale.exe").value_or(""), "MZ staged");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(f.staging)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{staged});
}

#ifndef _WIN32
// Byte 0xFF makes the path invalid UTF-8, so the job refuses it with a fixed message.
TEST(DownloadAndRunInstaller, APathThatIsNotUnicodeIsRefused) {
    InstallerFixture f;
    f.options.temp_root = f.dir.path() / "bad\xFF";
    const DriverInstallState s = f.run(DriverKind::ViGEmBus);
    EXPECT_EQ(s.message(), "Invalid temporary installer path");
}

// A staging folder owned by another account must not be used. The job fails with EPERM and puts
// nothing inside. The test is skipped unless it runs as root.
TEST(DownloadAndRunInstaller, AFolderOfAnotherUserIsRefused) {
    InstallerFixture f;
    fs::create_directories(f.staging.parent_path());
    if (!test_support::make_folder_as_nobody(f.staging)) GTEST_SKIP() << "needs root to act as nobody";
    const DriverInstallState s = f.run(DriverKind::ViGEmBus);
    EXPECT_EQ(s.message(), "Failed to create temp installer dir: " + platform::os_error_message(EPERM));
    EXPECT_TRUE(f.launched.empty());
    EXPECT_TRUE(fs::is_empty(f.staging));
}
#endif

// start_installer runs the job on a worker named kv-drv-<driver> and returns at once. The test
// polls up to 1000 × 10 ms = 10 s for an end state. If the worker cannot start, the job is marked
// Failed right away, with the thread error in its message.
TEST(StartInstaller, NamedThreadOrImmediateFailure) {
    InstallerFixture f;
    const InstallerChoice fallback = fallback_installer(DriverKind::HidHide, kWeb);
    f.fake.rule(fallback.url, 0, f.write("setup.exe", "MZ" + std::string(200000, '\0')));
    std::string name;
    f.options.launch_worker = [&](std::string n, std::function<void()> body) {
        name = n;
        return updater::launch_worker(std::move(n), std::move(body));
    };
    auto job = start_installer(DriverKind::HidHide, f.options);
    EXPECT_EQ(name, "kv-drv-HidHide");
    DriverInstallState s = job->read();
    for (int i = 0; i < 1000 && s.kind != DriverInstallState::Kind::Finished && s.kind != DriverInstallState::Kind::Failed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = job->read();
    }
    EXPECT_EQ(s, DriverInstallState::finished()) << s.message();

    f.options.launch_worker = [](std::string, std::function<void()>) -> Result<void, updater::ThreadStartError> {
        return err(updater::ThreadStartError{"Resource temporarily unavailable"});
    };
    job = start_installer(DriverKind::UsbipWin2, f.options);
    EXPECT_EQ(job->read().message(), "Failed to start installer: Resource temporarily unavailable");
}

}  // namespace
}  // namespace tindrale::drivers
