/*
 * Runs the release check and judges its answer. curl fetches the feed, and evaluate_release_feed
 * checks that it is UTF-8, scans it, and parses the tag as a version. It then keeps only this
 * release's trusted checksum list and archive, and compares the version with the running one.
 * start_update_check hands the work to a worker thread through a shared CheckSlot, which every
 * path fills once. Release-note URLs are checked against the trusted page prefix before they are
 * opened.
 */
#include "updater/release.h"

#include <charconv>

#include "common/clip.h"
#include "common/utf.h"
#include "common/version.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "updater/feed.h"
#include "updater/text.h"
#include "updater/url.h"

namespace tindrale::updater {
namespace {

using Kind = UpdateError::Kind;

constexpr std::string_view kArchivePrefix = "tindrale";
constexpr std::string_view kArchiveSuffix = "-windows-x64.zip";

// Expects a name that is already lower-cased. The size test keeps lower[8] in bounds. The dash
// after the prefix may be the suffix's own first character, so both "tindrale-windows-x64.zip" and
// "tindrale-1.2.3-windows-x64.zip" match.
bool is_archive_name(std::string_view lower) {
    return lower.size() > 15 && lower.starts_with(kArchivePrefix) && lower[kArchivePrefix.size()] == '-' &&
           lower.ends_with(kArchiveSuffix);
}

// Only the part before the first dot counts, so "nul.txt" and "COM1.log" are refused. "com0" and
// "com10" are not, since the digit must be 1 to 9 and the base exactly four letters.
bool is_dos_device_name(std::string_view name) {
    const std::string base = ascii_lower(name.substr(0, name.find('.')));
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

// The output limit is tested before the exit code, so an oversized feed is reported as
// ResponseTooLarge whatever curl's exit status. A failing exit with empty error text falls back to
// the bare exit code.
UpdateCheckResult run_check(const UpdaterOptions& options) {
    auto curl = tool_path(options.curl, platform::SystemProgram::Curl);
    if (!curl) return err(UpdateError::of(Kind::InvokeCurl, curl.error().system_message()));
    auto run = platform::run_process(*curl, feed_query_arguments(feed_url(options.api_origin)), kMaxFeedSize);
    if (!run) return err(UpdateError::of(Kind::InvokeCurl, run.error().system_message()));
    if (run->output_limit_hit) return err(UpdateError::of(Kind::ResponseTooLarge, std::to_string(kMaxFeedSize)));
    if (run->exit_code != 0) {
        std::string text = tool_error_text(run->standard_error);
        if (text.empty()) return err(UpdateError::of(Kind::CheckFailedExit, std::to_string(run->exit_code)));
        return err(UpdateError::of(Kind::CheckFailed, std::move(text)));
    }
    return evaluate_release_feed(run->standard_output, options.web_origin);
}

}  // namespace

// Example: " v1.2.3+build" becomes "1.2.3", which gives (1, 2, 3), while "1.2.3-rc1" is refused.
std::optional<Version> parse_version(std::string_view text) {
    text = common::trim_unicode_white_space(text);
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
    if (text.find('-') != std::string_view::npos) return std::nullopt;
    text = text.substr(0, text.find('+'));
    std::uint64_t parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view part = text.substr(0, dot);
        if (part.empty()) return std::nullopt;
        // Checking the digits first keeps signs and spaces out, since from_chars would otherwise
        // stop early. from_chars still fails when a part exceeds the uint64 range.
        for (const char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        if (!last) text.remove_prefix(dot + 1);
    }
    return Version{parts[0], parts[1], parts[2]};
}

std::string sanitize_file_name(std::string_view name) {
    std::string out;
    // Example: "Tindrale 1.2 (x64).zip" becomes "Tindrale1.2x64.zip".
    for (const char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            out.push_back(c);
        }
    }
    // A trailing dot also covers names made only of dots.
    if (out.size() > kMaxFileNameLength || (!out.empty() && out.back() == '.') || is_dos_device_name(out)) out.clear();
    return out;
}

bool is_trusted_update_url(std::string_view url, std::string_view tag, std::string_view web_origin) {
    const auto parts = parse_release_asset_url(url, web_origin);
    return parts && parts->owner == kOwner && parts->repo == kRepository && parts->tag == tag;
}

std::vector<std::string> feed_query_arguments(std::string_view feed) {
    std::vector<std::string> args = hardened_curl_arguments(kMaxFeedSize);
    args.insert(args.end(), {"-fsSL", "--connect-timeout", "10", "--max-time", "20", "-H", "User-Agent: Tindrale",
                             "-H", "Accept: application/vnd.github+json", std::string(feed)});
    return args;
}

UpdateCheckResult evaluate_release_feed(std::string_view body, std::string_view web_origin) {
    // The converted text is discarded, because only strict validity matters here.
    if (auto check = common::utf8_to_utf16_strict(body); !check) {
        return err(UpdateError::of(Kind::InvalidUtf8FromApi, check.error().to_string()));
    }
    TINDRALE_TRY_ASSIGN(const ReleaseFeed feed, scan_release_feed(body));
    if (feed.draft || feed.prerelease) return err(UpdateError::of(Kind::DraftOrPrerelease));
    if (!feed.tag) return err(UpdateError::of(Kind::MissingTagName));
    const std::string& tag = *feed.tag;
    const auto version = parse_version(tag);
    if (!version) return err(UpdateError::of(Kind::UnsupportedVersionTag, common::clip_line(tag, kMostTagCharactersShown)));

    ReleaseInfo info;
    // Rebuilt from the parsed numbers, so the tag "v01.2.3+x" yields the version "1.2.3".
    info.version = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                   std::to_string(version->patch);
    info.tag = tag;
    // The page of this very release, else the one built from its tag.
    info.page_url = trusted_page_prefix(web_origin) + "tag/" + tag;
    if (feed.html_url && *feed.html_url == info.page_url && is_safe_url_segment(tag)) info.page_url = *feed.html_url;

    // Only this release's own downloads count, so an older build cannot be offered under a newer
    // tag.
    for (const std::string& url : feed.asset_urls) {
        if (!is_trusted_update_url(url, tag, web_origin)) continue;
        // Later matching assets overwrite earlier ones, so the last archive and the last checksum
        // list in feed order win.
        const std::string_view segment = std::string_view(url).substr(url.rfind('/') + 1);
        const std::string lower = ascii_lower(segment);
        if (lower == kChecksumAssetName) {
            info.sums_url = url;
        } else if (is_archive_name(lower)) {
            info.zip_url = url;
            info.zip_name = sanitize_file_name(segment);
        }
    }
    if (info.zip_url.empty() || info.zip_name.empty()) return err(UpdateError::of(Kind::MissingZipAsset));
    if (info.sums_url.empty()) return err(UpdateError::of(Kind::MissingSumsAsset));

    // If the running version does not parse, no update is ever offered. The defaulted comparison
    // orders major, then minor, then patch, so 1.10.0 beats 1.9.5.
    const auto running = parse_version(kAppVersion);
    if (running && *version > *running) return UpdateCheckResult(std::optional<ReleaseInfo>(std::move(info)));
    return UpdateCheckResult(std::optional<ReleaseInfo>());
}

void check_latest_release(std::shared_ptr<CheckSlot> slot, const UpdaterOptions& options) {
    // Failures that run_guarded reports as text are stored as Kind::Unexpected, so the slot always
    // receives a result.
    slot->set(run_guarded([&] { return run_check(options); },
                            [](std::string what) -> UpdateCheckResult {
                                return err(UpdateError::of(Kind::Unexpected, std::move(what)));
                            }));
    // Releases this thread's share of the slot before the thread ends.
    slot.reset();
}

std::shared_ptr<CheckSlot> start_update_check(const UpdaterOptions& options) {
    auto slot = std::make_shared<CheckSlot>();
    // The slot is captured by value, so the window and the worker share it. The launcher comes
    // from the options.
    auto started = options.launch_worker(std::string(kCheckThreadName),
                                         [slot, options] { check_latest_release(slot, options); });
    if (!started) slot->set(err(UpdateError::of(Kind::CheckThreadFailed, started.error().to_string())));
    return slot;
}

Result<void, UpdateError> check_release_notes_url(std::string_view url, std::string_view web_origin) {
    if (!is_release_page_url(url, web_origin, kOwner, kRepository)) return err(UpdateError::of(Kind::UntrustedReleaseUrl));
    return {};
}

// No origin is passed, so the check uses kWebOrigin. The browser is opened only after that check
// succeeds.
Result<void, UpdateError> open_release_notes(std::string_view url) {
    return check_release_notes_url(url).and_then([&]() -> Result<void, UpdateError> {
        if (!platform::open_url(url)) return err(UpdateError::of(Kind::OpenReleaseNotesFailed));
        return {};
    });
}

}  // namespace tindrale::updater
