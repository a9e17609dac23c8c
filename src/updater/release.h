#pragma once
// The release check: asks the release feed for the latest release and decides whether it is
// newer than the running version.

#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updater/options.h"
#include "updater/text.h"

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

// Success with a newer release, success without one (up to date), or a failure text.
using UpdateCheckResult = Result<std::optional<ReleaseInfo>, std::string>;

// Holds the one result of a check until the window takes it.
class CheckSlot {
public:
    void store(UpdateCheckResult result);
    // The result when there is one, leaving the slot empty.
    std::optional<UpdateCheckResult> take();

private:
    std::mutex mutex_;
    std::optional<UpdateCheckResult> value_;
};

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

inline constexpr std::string_view kChecksumAssetName = "sha256sums.txt";
inline constexpr std::string_view kCheckThreadName = "kv-update-check";

// Failure texts of the check.
inline constexpr std::string_view kInvokeCurlFailed = "Failed to invoke curl.exe: {}";
inline constexpr std::string_view kCheckFailedText = "Update check failed: {}";
inline constexpr std::string_view kCheckFailedExit = "Update check failed (exit {})";
inline constexpr std::string_view kInvalidUtf8FromApi = "Invalid UTF-8 from GitHub API: {}";
inline constexpr std::string_view kExpectedJsonString = "Expected JSON string";
inline constexpr std::string_view kUnterminatedJsonString = "Unterminated JSON string";
inline constexpr std::string_view kUnterminatedJsonEscape = "Unterminated JSON escape";
inline constexpr std::string_view kInvalidUtf8InJsonString = "Invalid UTF-8 in JSON string: {}";
inline constexpr std::string_view kDraftOrPrerelease = "Latest release is marked as draft or prerelease";
inline constexpr std::string_view kMissingTagName = "Release response missing tag_name";
inline constexpr std::string_view kUnsupportedVersionTag = "Unsupported release version tag: {}";
inline constexpr std::string_view kMissingZipAsset = "Release is missing the Windows x64 zip asset";
inline constexpr std::string_view kMissingSumsAsset = "Release is missing SHA256SUMS.txt";
inline constexpr std::string_view kCheckThreadFailed = "Failed to start update check: {}";
inline constexpr std::string_view kUntrustedReleaseUrl = "Refusing to open untrusted release URL";
inline constexpr std::string_view kOpenReleaseNotesFailed = "Failed to open release notes in browser";

// A release tag as (major, minor, patch): white space trimmed, one leading v or V dropped,
// anything with "-" refused, build metadata after "+" ignored, exactly three decimal parts.
std::optional<Version> parse_version(std::string_view text);

// Reads the JSON string starting at `position` (a quote) and leaves `position` just after its
// closing quote. Surrogate escapes are dropped; a malformed \u escape drops just "\u".
Result<std::string, std::string> read_json_string(std::string_view text, std::size_t& position);

// Keeps only ASCII letters, digits, "-", "." and "_". A result that is all dots or ends in a dot
// is refused like an empty one (the result is then empty): Windows strips trailing dots and "."
// and ".." name folders.
std::string sanitize_file_name(std::string_view name);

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

// Whether the URL may be opened as release notes: under the trusted page prefix and safe to hand
// to the shell.
Result<void, std::string> check_release_notes_url(std::string_view url, std::string_view web_origin = kWebOrigin);

// Opens the release page in the user's browser.
Result<void, std::string> open_release_notes(std::string_view url);

}  // namespace tindrale::updater
