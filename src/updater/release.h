#pragma once
// The release check: asks the release feed for the latest release and decides whether it is
// newer than the running version.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/locked.h"
#include "common/result.h"
#include "updater/error.h"
#include "updater/options.h"

namespace tindrale::updater {

// A newer release found in the feed.
struct ReleaseInfo {
    std::string version;   // major.minor.patch in plain decimal
    std::string tag;       // the feed's tag_name, unchanged
    std::string page_url;  // always under the trusted page prefix
    std::string zip_name;  // the archive's file name, sanitised
    std::string zip_url;
    std::string sums_url;
    bool operator==(const ReleaseInfo&) const = default;
};

// Success with a newer release, success without one (up to date), or a failure.
using UpdateCheckResult = Result<std::optional<ReleaseInfo>, UpdateError>;

// Holds the one result of a check until the window takes it.
using CheckSlot = common::Locked<std::optional<UpdateCheckResult>>;

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

inline constexpr std::string_view kChecksumAssetName = "sha256sums.txt";
inline constexpr std::string_view kCheckThreadName = "kv-update-check";
// Longest file name kept from outside text.
inline constexpr std::size_t kMaxFileNameLength = 128;
// A tag that is not a version is named in its error by at most this many characters (the feed
// can hold megabytes of it), cut with "…".
inline constexpr std::size_t kMostTagCharactersShown = 48;

// A release tag as (major, minor, patch): white space trimmed, one leading v or V dropped,
// anything with "-" refused, build metadata after "+" ignored, exactly three decimal parts.
std::optional<Version> parse_version(std::string_view text);

// Keeps only ASCII letters, digits, "-", "." and "_". The result is empty (refused) when it would
// be longer than kMaxFileNameLength, end in a dot or be made only of dots (Windows strips
// trailing dots; "." and ".." name folders), or name a DOS device (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9 before the first dot, in any case).
std::string sanitize_file_name(std::string_view name);

// The update archive or checksum list of this release: the program's own download path with
// exactly the release's tag.
bool is_trusted_update_url(std::string_view url, std::string_view tag, std::string_view web_origin);

// curl's arguments for the feed query.
std::vector<std::string> feed_query_arguments(std::string_view feed);

// Everything after the feed query succeeded: the body must be UTF-8; it is scanned once for the
// top-level draft, prerelease, tag_name, html_url and the assets' download URLs, and the decision
// is made against the running version.
UpdateCheckResult evaluate_release_feed(std::string_view body, std::string_view web_origin = kWebOrigin);

// The whole check: runs curl, evaluates its answer and stores the result in the slot.
void check_latest_release(std::shared_ptr<CheckSlot> slot, const UpdaterOptions& options = {});

// Creates a slot and runs the check on thread kv-update-check. When the thread cannot be started
// the slot holds that failure at once.
std::shared_ptr<CheckSlot> start_update_check(const UpdaterOptions& options = {});

// Whether the URL may be opened as release notes: the trusted page prefix, alone or followed by
// safe path segments.
Result<void, UpdateError> check_release_notes_url(std::string_view url, std::string_view web_origin = kWebOrigin);

// Opens the release page in the user's browser.
Result<void, UpdateError> open_release_notes(std::string_view url);

}  // namespace tindrale::updater
