#pragma once
// Downloading and running the installers of the three drivers the program relies on.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/locked.h"
#include "common/result.h"
#include "platform/file_ops.h"
#include "platform/os_error.h"
#include "platform/self_update.h"
#include "platform/shell.h"
#include "updater/error.h"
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
    // Release downloads are accepted only from this account's repository on the web host.
    std::string_view owner;
    std::string_view repo;
};

const DriverInfo& driver_info(DriverKind kind);
std::string_view driver_name(DriverKind kind);

// The failures of an installer job; each kind has one display text.
struct InstallerError {
    enum class Kind : std::uint8_t {
        NotSupported,
        CreateFolderFailed,  // system text
        InvalidFilename,
        InvalidPath,
        Download,            // the download's own text (curl could not start, failed or sent too much)
        Unreadable,          // system text
        TooSmall,
        HeaderFailed,        // system text
        NotAnInstaller,
        SignatureFailed,     // the error with its HRESULT
        StartFailed,         // the error with its HRESULT
        ThreadFailed,        // the runtime's text
        Unexpected,          // what was thrown
    };
    Kind kind = Kind::Unexpected;
    std::string detail;

    static InstallerError of(Kind kind, std::string detail = {}) { return {kind, std::move(detail)}; }
    std::string to_string() const;
    bool operator==(const InstallerError&) const = default;
};

struct DriverInstallState {
    enum class Kind : std::uint8_t { Downloading, Running, Finished, Failed };
    Kind kind = Kind::Downloading;
    std::optional<InstallerError> error;  // Failed

    static DriverInstallState downloading() { return {}; }
    static DriverInstallState running() { return {Kind::Running, {}}; }
    static DriverInstallState finished() { return {Kind::Finished, {}}; }
    static DriverInstallState failed(InstallerError error) { return {Kind::Failed, std::move(error)}; }
    // The failure's display text; empty unless Failed.
    std::string message() const { return error ? error->to_string() : std::string(); }
    bool operator==(const DriverInstallState&) const = default;
};

// The record the window and one installer thread share.
using DriverInstallJob = common::Locked<DriverInstallState>;

inline constexpr std::uint64_t kMinInstallerSize = 102400;

// The tools, hosts and temporary folder come from the updater's options.
struct InstallerOptions : updater::UpdaterOptions {
    // Whether the drivers' Windows installers can run on this system.
    bool can_run_installers = platform::can_run_driver_installers();
    std::function<Result<void, platform::OsError>(const platform::HeldFile&)> verify_signature =
        platform::verify_file_signature;
    std::function<Result<void, platform::OsError>(const platform::HeldFile&)> open_and_wait =
        platform::open_file_and_wait;
};

struct InstallerChoice {
    std::string file_name;  // as it stands in the URL, not yet sanitised
    std::string url;
};

// The first asset download in the release response that is the maker's own .exe or .msi with the
// kind's words and none of its excluded words.
std::optional<InstallerChoice> select_installer_asset(std::string_view response, DriverKind kind,
                                                      std::string_view web_origin = updater::kWebOrigin);

// The kind's fixed installer.
InstallerChoice fallback_installer(DriverKind kind, std::string_view web_origin = updater::kWebOrigin);

std::string release_feed_url(DriverKind kind, std::string_view api_origin = updater::kApiOrigin);

// The body of thread kv-drv-<name>: writes Running and Finished, or Failed. The installer lives in
// a private job folder of its own, removed when the job ends. A system that cannot run the
// installers fails at once and touches nothing.
void download_and_run_installer(std::shared_ptr<DriverInstallJob> job, DriverKind kind,
                                const InstallerOptions& options = {});

// Creates a job in Downloading and runs the installer on thread kv-drv-<name>. When the thread
// cannot be started the job holds that failure at once.
std::shared_ptr<DriverInstallJob> start_installer(DriverKind kind, const InstallerOptions& options = {});

}  // namespace tindrale::drivers
