#pragma once
// Where the updater finds its tools and the release service. Production uses the defaults; tests
// point them at fakes and a local server.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_paths.h"
#include "updater/worker.h"

namespace tindrale::updater {

// The release service's API host and web host.
inline constexpr std::string_view kApiOrigin = "https://api.github.com";
inline constexpr std::string_view kWebOrigin = "https://github.com";

struct UpdaterOptions {
    std::filesystem::path curl = platform::system_program_path(platform::SystemProgram::Curl);
    std::filesystem::path tar = platform::system_program_path(platform::SystemProgram::Tar);
    std::string api_origin{kApiOrigin};
    std::string web_origin{kWebOrigin};
    // The user's temporary folder when unset.
    std::optional<std::filesystem::path> temp_root;
    WorkerLauncher launch_worker = updater::launch_worker;
};

// The release feed: the API host followed by the program's latest-release path.
std::string feed_url(std::string_view api_origin);
// Downloads must begin with this: the web host followed by the program's release download path.
std::string trusted_download_prefix(std::string_view web_origin);
// Release pages must begin with this.
std::string trusted_page_prefix(std::string_view web_origin);

}  // namespace tindrale::updater
