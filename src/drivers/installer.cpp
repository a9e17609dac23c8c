#include "drivers/installer.h"

#include "common/utf.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "updater/install.h"
#include "updater/release.h"
#include "updater/text.h"

namespace tindrale::drivers {
namespace {

using updater::format_message;

const std::array<DriverInfo, 3> kDrivers = {{
    {"ViGEmBus", "/repos/Orrenfax/ViGEmBus/releases/latest", {"vigembus", "x64"}, {},
     "ViGEmBus_1.22.0_x64_x86_arm64.exe",
     "/Orrenfax/ViGEmBus/releases/download/v1.22.0/ViGEmBus_1.22.0_x64_x86_arm64.exe",
     "/Orrenfax/ViGEmBus/releases/download/"},
    {"HidHide", "/repos/Orrenfax/HidHide/releases/latest", {"hidhide", "x64"}, {}, "HidHide_1.5.230_x64.exe",
     "/Orrenfax/HidHide/releases/download/v1.5.230.0/HidHide_1.5.230_x64.exe",
     "/Orrenfax/HidHide/releases/download/"},
    {"usbip-win2", "/repos/Kelbrunt/usbip-win2/releases/latest", {"usbip", "x64"}, {"arm64"},
     "USBip-0.9.8.1-x64.exe", "/Kelbrunt/usbip-win2/releases/download/v.0.9.8.1/USBip-0.9.8.1-x64.exe",
     "/Kelbrunt/usbip-win2/releases/download/"},
}};

constexpr std::string_view kUrlKey = "\"browser_download_url\"";
constexpr unsigned char kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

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

bool is_installer_header(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return true;
    return bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 8, kOleSignature,
                                           [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

DriverInstallState run_installer(DriverInstallJob& job, DriverKind kind, const InstallerOptions& options) {
    std::optional<InstallerChoice> choice;
    auto query = platform::run_process(options.curl, updater::feed_query_arguments(release_feed_url(kind, options.api_origin)));
    if (query && query->exit_code == 0) {
        choice = select_installer_asset(updater::decode_lossy(query->standard_output), kind, options.web_origin);
    }
    if (!choice) choice = fallback_installer(kind, options.web_origin);

    auto temp_root = updater::resolve_temp_root(options);
    if (!temp_root) {
        return DriverInstallState::failed(format_message(kCreateInstallerDirFailed, temp_root.error().system_message()));
    }
    const std::filesystem::path folder = installer_folder(*temp_root);
    if (auto made = platform::create_folders(folder); !made) {
        return DriverInstallState::failed(format_message(kCreateInstallerDirFailed, made.error().system_message()));
    }
    const std::string name = updater::sanitize_file_name(choice->file_name);
    if (name.empty()) return DriverInstallState::failed(std::string(kInvalidInstallerFilename));
    const std::filesystem::path path = folder / common::path_from_utf8(name);
    const auto path_text = common::path_to_utf8_strict(path);
    if (!path_text) return DriverInstallState::failed(std::string(kInvalidInstallerPath));

    if (auto download = updater::run_curl_download(options.curl, *path_text, choice->url); !download) {
        return DriverInstallState::failed(std::move(download).error());
    }

    auto meta = platform::file_info(path);
    if (!meta) return DriverInstallState::failed(format_message(kInstallerUnreadable, meta.error().system_message()));
    if (meta->size < kMinInstallerSize) {
        (void)platform::remove_file(path);
        return DriverInstallState::failed(std::string(kInstallerTooSmall));
    }
    auto bytes = platform::read_file(path);
    if (!bytes) return DriverInstallState::failed(format_message(kInstallerHeaderFailed, bytes.error().system_message()));
    if (!is_installer_header(*bytes)) {
        (void)platform::remove_file(path);
        return DriverInstallState::failed(std::string(kNotAnInstaller));
    }
    // Downloaded code runs only with a valid publisher signature.
    if (auto signature = options.verify_signature(path); !signature) {
        (void)platform::remove_file(path);
        return DriverInstallState::failed(format_message(kSignatureFailed, platform::describe_os_error(signature.error())));
    }

    job.set(DriverInstallState::running());
    if (auto launched = options.open_and_wait(path); !launched) {
        return DriverInstallState::failed(format_message(kInstallerStartFailed, platform::describe_os_error(launched.error())));
    }
    return DriverInstallState::finished();
}

}  // namespace

const DriverInfo& driver_info(DriverKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return kDrivers[index < kDrivers.size() ? index : 0];
}

std::string_view driver_name(DriverKind kind) { return driver_info(kind).name; }

void DriverInstallJob::set(DriverInstallState state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

DriverInstallState DriverInstallJob::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::optional<InstallerChoice> select_installer_asset(std::string_view response, DriverKind kind,
                                                      std::string_view web_origin) {
    const DriverInfo& info = driver_info(kind);
    const std::string allowed = std::string(web_origin) + std::string(info.download_path);
    std::size_t pos = 0;
    while (true) {
        const std::size_t key = response.find(kUrlKey, pos);
        if (key == std::string_view::npos) return std::nullopt;
        pos = key + kUrlKey.size();
        const std::size_t colon = response.find(':', pos);
        if (colon == std::string_view::npos) return std::nullopt;
        pos = colon + 1;
        while (pos < response.size() && updater::is_json_white_space(response[pos])) ++pos;
        if (pos >= response.size() || response[pos] != '"') continue;
        const std::size_t close = response.find('"', pos + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view value = response.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        if (!value.starts_with(allowed) || !updater::is_safe_url(value)) continue;
        const std::string_view name = value.substr(value.rfind('/') + 1);
        if (name.empty()) continue;
        if (!acceptable_name(updater::ascii_lower(name), info)) continue;
        return InstallerChoice{std::string(name), std::string(value)};
    }
}

InstallerChoice fallback_installer(DriverKind kind, std::string_view web_origin) {
    const DriverInfo& info = driver_info(kind);
    return {std::string(info.fallback_file_name), std::string(web_origin) + std::string(info.fallback_path)};
}

std::string release_feed_url(DriverKind kind, std::string_view api_origin) {
    return std::string(api_origin) + std::string(driver_info(kind).feed_path);
}

std::filesystem::path installer_folder(const std::filesystem::path& temp_root) {
    return temp_root / "Tindrale" / "installers";
}

void download_and_run_installer(std::shared_ptr<DriverInstallJob> job, DriverKind kind, const InstallerOptions& options) {
    job->set(run_installer(*job, kind, options));
    job.reset();
}

std::shared_ptr<DriverInstallJob> start_installer(DriverKind kind, const InstallerOptions& options) {
    auto job = std::make_shared<DriverInstallJob>();
    auto started = options.launch_worker("kv-drv-" + std::string(driver_name(kind)),
                                         [job, kind, options] { download_and_run_installer(job, kind, options); });
    if (!started) job->set(DriverInstallState::failed(format_message(kInstallerThreadFailed, started.error())));
    return job;
}

}  // namespace tindrale::drivers
