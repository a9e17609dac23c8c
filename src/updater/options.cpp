/*
 * Turns UpdaterOptions into concrete values: a configured curl, tar or temporary folder wins over
 * the system's own. It also builds the fixed URLs and the curl options every download starts with.
 * Each function is either pure or one platform lookup, and none keeps state.
 */
#include "updater/options.h"

namespace tindrale::updater {

Result<std::filesystem::path, platform::OsError> tool_path(const std::optional<std::filesystem::path>& configured,
                                                           platform::SystemProgram program) {
    if (configured) return *configured;
    return platform::system_program_path(program);
}

Result<std::filesystem::path, platform::OsError> resolve_temp_root(const UpdaterOptions& options) {
    if (options.temp_root) return *options.temp_root;
    return platform::user_temp_folder();
}

std::filesystem::path staging_root(const std::filesystem::path& temp_root) { return temp_root / "Tindrale"; }

// The limit goes in as decimal bytes, so 1u << 20 becomes "1048576". Callers append their own
// options after these, which keeps -q first.
std::vector<std::string> hardened_curl_arguments(std::uint64_t max_bytes) {
    return {"-q", "--proto", "=https", "--proto-redir", "=https", "--tlsv1.2", "-g", "--max-filesize",
            std::to_string(max_bytes)};
}

// No slash is inserted after the origin, so an origin ending in "/" would produce "//repos/...".
std::string feed_url(std::string_view api_origin) {
    return std::string(api_origin) + "/repos/" + std::string(kOwner) + "/" + std::string(kRepository) +
           "/releases/latest";
}

std::string trusted_page_prefix(std::string_view web_origin) {
    return std::string(web_origin) + "/" + std::string(kOwner) + "/" + std::string(kRepository) + "/releases/";
}

}  // namespace tindrale::updater
