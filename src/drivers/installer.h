#pragma once
// Downloading and running the installers of the three drivers the program relies on.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/os_error.h"
#include "platform/shell.h"
#include "updater/options.h"

namespace tindrale::drivers {

enum class DriverKind : std::uint8_t { ViGEmBus = 0, HidHide = 1, UsbipWin2 = 2 };

struct DriverInfo {
    std::string_view name;
    std::string_view feed_path;  // on the API host
    std::vector<std::string_view> words;
    std::vector<std::string_view> excluded_words;
    std::string_view fallback_file_name;
    std::string_view fallback_path;  // on the web host
    // Release values are accepted only below this path on the web host: the maker's own downloads.
    std::string_view download_path;
};

const DriverInfo& driver_info(DriverKind kind);
std::string_view driver_name(DriverKind kind);

struct DriverInstallState {
    enum class Kind : std::uint8_t { Downloading, Running, Finished, Failed };
    Kind kind = Kind::Downloading;
    std::string message;  // Failed

    static DriverInstallState downloading() { return {}; }
    static DriverInstallState running() { return {Kind::Running, {}}; }
    static DriverInstallState finished() { return {Kind::Finished, {}}; }
    static DriverInstallState failed(std::string message) { return {Kind::Failed, std::move(message)}; }
    bool operator==(const DriverInstallState&) const = default;
};

// The record the window and one installer thread share.
class DriverInstallJob {
public:
    void set(DriverInstallState state);
    DriverInstallState state() const;

private:
    mutable std::mutex mutex_;
    DriverInstallState state_;
};

inline constexpr std::uint64_t kMinInstallerSize = 102400;

inline constexpr std::string_view kCreateInstallerDirFailed = "Failed to create temp installer dir: {}";
inline constexpr std::string_view kInvalidInstallerFilename = "Invalid installer filename";
inline constexpr std::string_view kInvalidInstallerPath = "Invalid temporary installer path";
inline constexpr std::string_view kInstallerUnreadable = "Downloaded file unreadable: {}";
inline constexpr std::string_view kInstallerTooSmall = "Downloaded installer is unexpectedly small or incomplete";
inline constexpr std::string_view kInstallerHeaderFailed = "Failed to read installer header: {}";
inline constexpr std::string_view kNotAnInstaller = "Downloaded file is not a valid Windows installer";
inline constexpr std::string_view kSignatureFailed = "Installer signature could not be verified ({})";
inline constexpr std::string_view kInstallerStartFailed = "Installer was canceled or could not start ({})";
inline constexpr std::string_view kInstallerThreadFailed = "Failed to start installer: {}";

// Download failures read as the updater's ("Failed to invoke curl.exe: {}", "Download failed: {}",
// "Download failed (exit {})"). The tools, hosts and temporary folder come from the updater's options.
struct InstallerOptions : updater::UpdaterOptions {
    std::function<Result<void, platform::OsError>(const std::filesystem::path&)> verify_signature =
        platform::verify_file_signature;
    std::function<Result<void, platform::OsError>(const std::filesystem::path&)> open_and_wait =
        platform::open_file_and_wait;
};

struct InstallerChoice {
    std::string file_name;  // as it stands in the URL, not yet sanitised
    std::string url;
};

// The first download URL in the release response that is the maker's own .exe or .msi with the
// kind's words and none of its excluded words.
std::optional<InstallerChoice> select_installer_asset(std::string_view response, DriverKind kind,
                                                      std::string_view web_origin = updater::kWebOrigin);

// The kind's fixed installer.
InstallerChoice fallback_installer(DriverKind kind, std::string_view web_origin = updater::kWebOrigin);

std::string release_feed_url(DriverKind kind, std::string_view api_origin = updater::kApiOrigin);

// The folder the installers are written to: <temp>/Tindrale/installers.
std::filesystem::path installer_folder(const std::filesystem::path& temp_root);

// The body of thread kv-drv-<name>: writes Running and Finished, or Failed.
void download_and_run_installer(std::shared_ptr<DriverInstallJob> job, DriverKind kind,
                                const InstallerOptions& options = {});

// Creates a job in Downloading and runs the installer on thread kv-drv-<name>. When the thread
// cannot be started the job holds that failure at once.
std::shared_ptr<DriverInstallJob> start_installer(DriverKind kind, const InstallerOptions& options = {});

}  // namespace tindrale::drivers
