#pragma once
// Where the updater finds its tools and the release service, and the limits of what it fetches.
// Production uses the defaults; tests point them at fakes and a local server.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/os_error.h"
#include "platform/self_update.h"
#include "platform/system_paths.h"
#include "updater/worker.h"

namespace tindrale::updater {

// The release service's API host and web host.
inline constexpr std::string_view kApiOrigin = "https://api.github.com";
inline constexpr std::string_view kWebOrigin = "https://github.com";

// The program's own repository on the release service.
inline constexpr std::string_view kOwner = "virlan-kosu";
inline constexpr std::string_view kRepository = "Tindrale";

// The most the program takes of each download.
inline constexpr std::uint64_t kMaxFeedSize = 5u << 20;
inline constexpr std::uint64_t kMaxSumsSize = 1u << 20;
inline constexpr std::uint64_t kMaxArchiveSize = 200u << 20;
inline constexpr std::uint64_t kMaxInstallerSize = 64u << 20;
// ...and of what the archive unpacks to: its listing and the executable.
inline constexpr std::uint64_t kMaxListingSize = 1u << 20;
inline constexpr std::uint64_t kMaxExeSize = 64u << 20;

struct UpdaterOptions {
    // The system's curl and tar when unset.
    std::optional<std::filesystem::path> curl;
    std::optional<std::filesystem::path> tar;
    std::string api_origin{kApiOrigin};
    std::string web_origin{kWebOrigin};
    // The user's own temporary folder when unset.
    std::optional<std::filesystem::path> temp_root;
    WorkerLauncher launch_worker = updater::launch_worker;
    // Whether an offered release may be downloaded and installed over this program.
    bool can_install = platform::can_install_published_release();
};

// The configured tool, else the system's.
Result<std::filesystem::path, platform::OsError> tool_path(const std::optional<std::filesystem::path>& configured,
                                                           platform::SystemProgram program);

// options.temp_root, else the user's own temporary folder.
Result<std::filesystem::path, platform::OsError> resolve_temp_root(const UpdaterOptions& options);

// Where each job gets its own private folder: <temp>/Tindrale.
std::filesystem::path staging_root(const std::filesystem::path& temp_root);

// The options every curl run starts with: no configuration file is read (-q must come first),
// HTTPS only, also after redirects, TLS 1.2 or later, no URL globbing, and a size limit.
std::vector<std::string> hardened_curl_arguments(std::uint64_t max_bytes);

// The release feed: the API host followed by the program's latest-release path.
std::string feed_url(std::string_view api_origin);
// Release pages: the web host followed by the program's releases path.
std::string trusted_page_prefix(std::string_view web_origin);

}  // namespace tindrale::updater
