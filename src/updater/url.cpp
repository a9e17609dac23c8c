/*
 * Checks release-service URLs by splitting the part after an exact origin into "/"-separated
 * segments and testing each segment against a small character set. path_segments is the shared
 * first step. parse_release_asset_url then requires exactly six segments in the download form.
 * is_release_page_url instead requires a fixed owner, repo and "releases" prefix, followed either
 * by the bare trailing slash or by safe segments.
 */
#include "updater/url.h"

#include <vector>

namespace tindrale::updater {
namespace {

// The path after the origin split at "/", or nullopt when the URL does not continue the origin
// with a "/" (another host, a port, user information).
std::optional<std::vector<std::string_view>> path_segments(std::string_view url, std::string_view origin) {
    if (origin.empty() || !url.starts_with(origin)) return std::nullopt;
    std::string_view path = url.substr(origin.size());
    // A URL that starts with the origin's text but does not continue with "/" fails here, such as
    // one with a longer host name or a port.
    if (!path.starts_with('/')) return std::nullopt;
    path.remove_prefix(1);
    std::vector<std::string_view> segments;
    for (;;) {
        const std::size_t slash = path.find('/');
        // Empty segments are kept: a trailing "/" yields an empty last segment, and "//" yields an
        // empty segment in between.
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

}  // namespace

bool is_safe_url_segment(std::string_view segment) {
    bool only_dots = true;
    for (const char c : segment) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '+';
        if (!safe) return false;
        only_dots = only_dots && c == '.';
    }
    // Rejecting segments made only of dots keeps "." and ".." out, since those would be taken as
    // path navigation.
    return !segment.empty() && !only_dots;
}

std::optional<ReleaseAssetUrl> parse_release_asset_url(std::string_view url, std::string_view web_origin) {
    const auto segments = path_segments(url, web_origin);
    if (!segments || segments->size() != 6) return std::nullopt;
    const auto& s = *segments;
    if (s[2] != "releases" || s[3] != "download") return std::nullopt;
    for (const std::string_view segment : s) {
        if (!is_safe_url_segment(segment)) return std::nullopt;
    }
    return ReleaseAssetUrl{std::string(s[0]), std::string(s[1]), std::string(s[4]), std::string(s[5])};
}

bool is_release_page_url(std::string_view url, std::string_view web_origin, std::string_view owner,
                         std::string_view repo) {
    const auto segments = path_segments(url, web_origin);
    if (!segments || segments->size() < 4) return false;
    const auto& s = *segments;
    if (s[0] != owner || s[1] != repo || s[2] != "releases") return false;
    // The bare page prefix ends in "/", which leaves one empty last segment.
    if (s.size() == 4 && s[3].empty()) return true;
    for (std::size_t i = 3; i < s.size(); ++i) {
        if (!is_safe_url_segment(s[i])) return false;
    }
    return true;
}

}  // namespace tindrale::updater
