#pragma once
// The release service's latest-release record, read in one forward pass without building a tree:
// the top-level draft, prerelease, tag_name and html_url, and each asset's browser_download_url
// with its JSON escapes decoded. Shared by the update check and the driver installer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updater/error.h"

namespace tindrale::updater {

struct ReleaseFeed {
    bool draft = false;
    bool prerelease = false;
    std::optional<std::string> tag;
    std::optional<std::string> html_url;
    std::vector<std::string> asset_urls;  // in the order listed
};

// Reads the JSON string starting at `position` (a quote) and leaves `position` just after its
// closing quote. Surrogate escapes are dropped; a malformed \u escape drops just "\u".
Result<std::string, UpdateError> read_json_string(std::string_view text, std::size_t& position);

// Strings are read whole, so key names inside other text never count; keys of nested objects are
// ignored. The body must be valid UTF-8 inside its strings.
Result<ReleaseFeed, UpdateError> scan_release_feed(std::string_view body);

}  // namespace tindrale::updater
