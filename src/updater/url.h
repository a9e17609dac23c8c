#pragma once
// Release-service URLs judged by their parts: an exact origin, then path segments each made of a
// small safe character set. Nothing that curl or a browser would rewrite (dot segments, percent
// escapes, backslashes, queries, fragments, URL globs) can pass.

#include <optional>
#include <string>
#include <string_view>

namespace tindrale::updater {

// A download on the web host: <origin>/<owner>/<repo>/releases/download/<tag>/<name>.
struct ReleaseAssetUrl {
    std::string owner;
    std::string repo;
    std::string tag;
    std::string name;
    bool operator==(const ReleaseAssetUrl&) const = default;
};

// A segment of ASCII letters, digits, "-", "_", "." and "+", not empty and not only dots.
bool is_safe_url_segment(std::string_view segment);

// The parts of `url` when it has exactly the download form on `web_origin`; nullopt otherwise.
std::optional<ReleaseAssetUrl> parse_release_asset_url(std::string_view url, std::string_view web_origin);

// Whether `url` is `<web_origin>/<owner>/<repo>/releases/` followed by nothing or by safe
// segments (such as "tag/v0.4.0").
bool is_release_page_url(std::string_view url, std::string_view web_origin, std::string_view owner,
                         std::string_view repo);

}  // namespace tindrale::updater
