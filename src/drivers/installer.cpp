/*
 * Finds, downloads, checks and runs a driver installer on a worker thread, reporting through a
 * shared DriverInstallJob. start_installer launches download_and_run_installer, which runs
 * run_installer under run_guarded so a thrown exception becomes an Unexpected failure.
 * run_installer asks the release feed through curl for an asset whose name fits the driver,
 * falling back to a fixed name and path, downloads it into a job folder, and opens it through
 * open_checked, which checks size, header and signature on the handle that is then used to start
 * it. Each failure is an InstallerError whose kind picks its message from kErrorTexts.
 */
#include "drivers/installer.h"

#include "common/utf.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "updater/feed.h"
#include "updater/install.h"
#include "updater/release.h"
#include "updater/text.h"
#include "updater/url.h"

namespace tindrale::drivers {
namespace {

using ErrorKind = InstallerError::Kind;

// Indexed by DriverKind. Each entry gives the display name, the feed path, words an asset name
// must contain, words it must not, a fallback file name and download path, and the owner and repo
// an asset URL must name.
const std::array<DriverInfo, 3> kDrivers = {{
    {"ViGEmBus", "/repos/Orrenfax/ViGEmBus/releases/latest", {"vigembus", "x64"}, {},
     "ViGEmBus_1.22.0_x64_x86_arm64.exe",
     "/Orrenfax/ViGEmBus/releases/download/v1.22.0/ViGEmBus_1.22.0_x64_x86_arm64.exe", "Orrenfax", "ViGEmBus"},
    {"HidHide", "/repos/Orrenfax/HidHide/releases/latest", {"hidhide", "x64"}, {}, "HidHide_1.5.230_x64.exe",
     "/Orrenfax/HidHide/releases/download/v1.5.230.0/HidHide_1.5.230_x64.exe", "Orrenfax", "HidHide"},
    {"usbip-win2", "/repos/Kelbrunt/usbip-win2/releases/latest", {"usbip", "x64"}, {"arm64"},
     "USBip-0.9.8.1-x64.exe", "/Kelbrunt/usbip-win2/releases/download/v.0.9.8.1/USBip-0.9.8.1-x64.exe", "Kelbrunt",
     "usbip-win2"},
}};

// One display text per kind, in the order of the enumeration.
constexpr std::array<std::string_view, static_cast<std::size_t>(ErrorKind::Unexpected) + 1> kErrorTexts = {
    "Drivers are installed by the Windows build only",
    "Failed to create temp installer dir: {}",
    "Invalid installer filename",
    "Invalid temporary installer path",
    "{}",
    "Downloaded file unreadable: {}",
    "Downloaded installer is unexpectedly small or incomplete",
    "Failed to read installer header: {}",
    "Downloaded file is not a valid Windows installer",
    "Installer signature could not be verified ({})",
    "Installer was canceled or could not start ({})",
    "Failed to start installer: {}",
    "Unexpected failure: {}",
};

// The second accepted form of a file's first eight bytes, compared byte by byte in
// is_installer_header.
constexpr unsigned char kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// `lower` must already be lower-cased. Words match as plain substrings: with words {"tool","x64"}
// and excluded {"arm64"}, tool_x64.exe passes, tool_x64_arm64.exe and tool_x64.zip do not.
bool acceptable_name(std::string_view lower, const DriverInfo& info) {
    if (!lower.ends_with(".exe") && !lower.ends_with(".msi")) return false;
    for (const std::string_view w : info.words) {
        if (lower.find(w) == std::string_view::npos) return false;
    }
    for (const std::string_view w : info.excluded_words) {
        if (lower.find(w) != std::string_view::npos) return false;
    }
    return true;
}

// A file passes if it starts with 'M','Z' or with all eight bytes of kOleSignature; a read shorter
// than two bytes fails both tests.
bool is_installer_header(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return true;
    return bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 8, kOleSignature,
                                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// No curl, a failed run, a non-zero exit or output cut at kMaxFeedSize all give nullopt, and
// run_installer then uses the fallback installer.
std::optional<InstallerChoice> query_release(DriverKind kind, const InstallerOptions& options) {
    auto curl = updater::tool_path(options.curl, platform::SystemProgram::Curl);
    if (!curl) return std::nullopt;
    auto query = platform::run_process(*curl, updater::feed_query_arguments(release_feed_url(kind, options.api_origin)),
                                       updater::kMaxFeedSize);
    if (!query || query->exit_code != 0 || query->output_limit_hit) return std::nullopt;
    return select_installer_asset(updater::decode_lossy(query->standard_output), kind, options.web_origin);
}

// Opened once and held until the installer has started: the header and the signature are
// checked through the handle that the started file is read from.
Result<platform::HeldFile, InstallerError> open_checked(const std::filesystem::path& path, const InstallerOptions& options) {
    auto held = platform::HeldFile::open(path);
    if (!held) return err(InstallerError::of(ErrorKind::Unreadable, held.error().system_message()));
    auto size = held->reader().size();
    if (!size) return err(InstallerError::of(ErrorKind::Unreadable, size.error().system_message()));
    // The size is checked before the header is read, so a truncated download is reported as
    // TooSmall.
    if (*size < kMinInstallerSize) return err(InstallerError::of(ErrorKind::TooSmall));
    char header[8];
    // Only the *n bytes actually read are passed to the header test.
    auto n = held->reader().read_full(header, sizeof header);
    if (!n) return err(InstallerError::of(ErrorKind::HeaderFailed, n.error().system_message()));
    if (!is_installer_header(std::string_view(header, *n))) return err(InstallerError::of(ErrorKind::NotAnInstaller));
    // Downloaded code runs only with a valid publisher signature.
    if (auto signature = options.verify_signature(*held); !signature) {
        return err(InstallerError::of(ErrorKind::SignatureFailed, platform::describe_os_error(signature.error())));
    }
    // The held file moves out to the caller, which keeps it open until the installer has started
    // from it.
    return std::move(held).value();
}

DriverInstallState run_installer(DriverInstallJob& job, DriverKind kind, const InstallerOptions& options) {
    // Checked first, so a build that cannot run installers never queries the feed or downloads
    // anything.
    if (!options.can_run_installers) return DriverInstallState::failed(InstallerError::of(ErrorKind::NotSupported));
    // A failed query, or a feed with no fitting asset, falls back to the fixed file name and
    // download path for this driver.
    const InstallerChoice choice = query_release(kind, options).value_or(fallback_installer(kind, options.web_origin));

    auto made = updater::create_job_folder(options, updater::kInstallerJob);
    if (!made) return DriverInstallState::failed(InstallerError::of(ErrorKind::CreateFolderFailed, made.error().system_message()));
    const updater::JobFolder folder(*made);

    // The asset name comes from the feed, so it goes through sanitize_file_name before it becomes
    // part of a path; a name that comes out empty is refused.
    const std::string name = updater::sanitize_file_name(choice.file_name);
    if (name.empty()) return DriverInstallState::failed(InstallerError::of(ErrorKind::InvalidFilename));
    const std::filesystem::path path = folder.path() / common::path_from_utf8(name);
    // A path that cannot be converted strictly back to UTF-8 is refused as InvalidPath before
    // anything is downloaded to it.
    if (!common::path_to_utf8_strict(path)) return DriverInstallState::failed(InstallerError::of(ErrorKind::InvalidPath));

    if (auto download = updater::curl_download(choice.url, path, updater::kMaxInstallerSize, options); !download) {
        return DriverInstallState::failed(InstallerError::of(ErrorKind::Download, download.error().to_string()));
    }
    auto held = open_checked(path, options);
    if (!held) return DriverInstallState::failed(std::move(held).error());

    // The job shows running only once the file has passed every check, just before the installer
    // is started.
    job.set(DriverInstallState::running());
    if (auto launched = options.open_and_wait(*held); !launched) {
        return DriverInstallState::failed(
            InstallerError::of(ErrorKind::StartFailed, platform::describe_os_error(launched.error())));
    }
    return DriverInstallState::finished();
}

}  // namespace

// kind indexes kErrorTexts, whose entries follow the enumeration up to Unexpected; format_message
// puts detail in place of a {} placeholder.
std::string InstallerError::to_string() const {
    return updater::format_message(kErrorTexts[static_cast<std::size_t>(kind)], detail);
}

const DriverInfo& driver_info(DriverKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // A kind outside the table maps to the first entry instead of reading past the array.
    return kDrivers[index < kDrivers.size() ? index : 0];
}

std::string_view driver_name(DriverKind kind) { return driver_info(kind).name; }

std::optional<InstallerChoice> select_installer_asset(std::string_view response, DriverKind kind,
                                                      std::string_view web_origin) {
    const DriverInfo& info = driver_info(kind);
    auto feed = updater::scan_release_feed(response);
    if (!feed) return std::nullopt;
    // Assets are tried in feed order; the first whose URL parses against web_origin, names the
    // expected owner and repo, and has an acceptable lower-cased name is chosen.
    for (const std::string& url : feed->asset_urls) {
        const auto parts = updater::parse_release_asset_url(url, web_origin);
        if (!parts || parts->owner != info.owner || parts->repo != info.repo) continue;
        if (!acceptable_name(updater::ascii_lower(parts->name), info)) continue;
        return InstallerChoice{parts->name, url};
    }
    return std::nullopt;
}

InstallerChoice fallback_installer(DriverKind kind, std::string_view web_origin) {
    const DriverInfo& info = driver_info(kind);
    // The fallback URL is web_origin followed by the fixed download path.
    return {std::string(info.fallback_file_name), std::string(web_origin) + std::string(info.fallback_path)};
}

std::string release_feed_url(DriverKind kind, std::string_view api_origin) {
    return std::string(api_origin) + std::string(driver_info(kind).feed_path);
}

void download_and_run_installer(std::shared_ptr<DriverInstallJob> job, DriverKind kind, const InstallerOptions& options) {
    // The lambda captures by reference, which holds because run_guarded is called and finishes
    // within this statement; its second function turns the text it is given into an Unexpected
    // failure.
    job->set(updater::run_guarded([&] { return run_installer(*job, kind, options); },
                                  [](std::string what) {
                                      return DriverInstallState::failed(InstallerError::of(ErrorKind::Unexpected, std::move(what)));
                                  }));
    // Drops this thread's share of the job; the caller of start_installer keeps its own pointer to
    // read the final state.
    job.reset();
}

std::shared_ptr<DriverInstallJob> start_installer(DriverKind kind, const InstallerOptions& options) {
    auto job = std::make_shared<DriverInstallJob>();
    // The worker captures the shared job and a copy of options, so both stay valid after this call
    // returns.
    auto started = options.launch_worker("kv-drv-" + std::string(driver_name(kind)),
                                         [job, kind, options] { download_and_run_installer(job, kind, options); });
    // If the worker cannot be launched, the failure is written into the job at once, so the caller
    // reads it through the same object as any other outcome.
    if (!started) job->set(DriverInstallState::failed(InstallerError::of(ErrorKind::ThreadFailed, started.error().to_string())));
    return job;
}

}  // namespace tindrale::drivers
