#include "updater/release.h"

#include <charconv>

#include "common/utf.h"
#include "common/version.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "updater/text.h"

namespace tindrale::updater {
namespace {

constexpr std::string_view kRepositoryPath = "/virlan-kosu/Tindrale";
constexpr std::string_view kArchivePrefix = "tindrale";
constexpr std::string_view kArchiveSuffix = "-windows-x64.zip";

void skip_json_space(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_json_white_space(text[pos])) ++pos;
}

// The four bytes after "\u" as a number; a leading "+" is one of the four and is skipped.
std::optional<char32_t> parse_unicode_escape(std::string_view digits) {
    if (digits.size() < 4) return std::nullopt;
    digits = digits.substr(0, 4);
    if (digits[0] == '+') digits.remove_prefix(1);
    char32_t value = 0;
    for (const char c : digits) {
        const int v = hex_digit_value(c);
        if (v < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(v);
    }
    return value;
}

struct Scan {
    bool draft = false;
    bool prerelease = false;
    std::optional<std::string> tag;
    std::optional<std::string> html_url;
    std::optional<std::string> zip_url;
    std::string zip_name;
    std::optional<std::string> sums_url;
};

void select_asset(Scan& scan, const std::string& url, std::string_view download_prefix) {
    if (!url.starts_with(download_prefix) || !is_safe_url(url)) return;
    const std::string_view segment = std::string_view(url).substr(url.rfind('/') + 1);
    const std::string lower = ascii_lower(segment);
    if (lower == kChecksumAssetName) {
        scan.sums_url = url;
    } else if (lower.size() > 15 && lower.compare(0, kArchivePrefix.size(), kArchivePrefix) == 0 &&
               lower[kArchivePrefix.size()] == '-' &&
               lower.compare(lower.size() - kArchiveSuffix.size(), kArchiveSuffix.size(), kArchiveSuffix) == 0) {
        scan.zip_url = url;
        scan.zip_name = sanitize_file_name(segment);
    }
}

// A literal true or false at `pos`, stepped over; anything else is left alone.
std::optional<bool> read_bool_literal(std::string_view text, std::size_t& pos) {
    if (text.substr(pos, 4) == "true") {
        pos += 4;
        return true;
    }
    if (text.substr(pos, 5) == "false") {
        pos += 5;
        return false;
    }
    return std::nullopt;
}

Result<Scan, std::string> scan_release(std::string_view text, std::string_view download_prefix) {
    Scan scan;
    std::size_t object_depth = 0;
    std::size_t array_depth = 0;
    std::size_t assets_depth = 0;
    bool inside_assets = false;
    std::size_t pos = 0;
    while (true) {
        skip_json_space(text, pos);
        if (pos >= text.size()) break;
        const char c = text[pos];
        if (c == '{') {
            ++object_depth;
            ++pos;
        } else if (c == '}') {
            if (object_depth > 0) --object_depth;
            ++pos;
        } else if (c == '[') {
            ++array_depth;
            ++pos;
        } else if (c == ']') {
            if (array_depth == assets_depth) inside_assets = false;
            if (array_depth > 0) --array_depth;
            ++pos;
        } else if (c == '"') {
            auto key = read_json_string(text, pos);
            if (!key) return err(std::move(key).error());
            skip_json_space(text, pos);
            if (pos >= text.size() || text[pos] != ':') continue;  // a value, dropped
            ++pos;
            skip_json_space(text, pos);
            const bool value_is_string = pos < text.size() && text[pos] == '"';
            if (object_depth == 1 && array_depth == 0) {
                if (*key == "draft") {
                    if (auto v = read_bool_literal(text, pos)) scan.draft = *v;
                } else if (*key == "prerelease") {
                    if (auto v = read_bool_literal(text, pos)) scan.prerelease = *v;
                } else if ((*key == "tag_name" || *key == "html_url") && value_is_string) {
                    auto value = read_json_string(text, pos);
                    if (!value) return err(std::move(value).error());
                    (*key == "tag_name" ? scan.tag : scan.html_url) = std::move(value).value();
                } else if (*key == "assets" && pos < text.size() && text[pos] == '[') {
                    ++pos;
                    array_depth = 1;
                    assets_depth = 1;
                    inside_assets = true;
                }
            } else if (object_depth == 2 && inside_assets && array_depth == assets_depth &&
                       *key == "browser_download_url" && value_is_string) {
                auto value = read_json_string(text, pos);
                if (!value) return err(std::move(value).error());
                select_asset(scan, *value, download_prefix);
            }
        } else {
            ++pos;
        }
    }
    return scan;
}

}  // namespace

std::string feed_url(std::string_view api_origin) {
    return std::string(api_origin) + "/repos" + std::string(kRepositoryPath) + "/releases/latest";
}

std::string trusted_download_prefix(std::string_view web_origin) {
    return std::string(web_origin) + std::string(kRepositoryPath) + "/releases/download/";
}

std::string trusted_page_prefix(std::string_view web_origin) {
    return std::string(web_origin) + std::string(kRepositoryPath) + "/releases/";
}

void CheckSlot::store(UpdateCheckResult result) {
    std::lock_guard lock(mutex_);
    value_.emplace(std::move(result));
}

std::optional<UpdateCheckResult> CheckSlot::take() {
    std::lock_guard lock(mutex_);
    std::optional<UpdateCheckResult> out = std::move(value_);
    value_.reset();
    return out;
}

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
        for (const char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        if (!last) text.remove_prefix(dot + 1);
    }
    return Version{parts[0], parts[1], parts[2]};
}

Result<std::string, std::string> read_json_string(std::string_view text, std::size_t& position) {
    if (position >= text.size() || text[position] != '"') return err(std::string(kExpectedJsonString));
    ++position;
    std::string out;
    while (true) {
        if (position >= text.size()) return err(std::string(kUnterminatedJsonString));
        const char c = text[position];
        if (c == '"') {
            ++position;
            return out;
        }
        if (c != '\\') {
            std::size_t end = text.find_first_of("\"\\", position);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view run = text.substr(position, end - position);
            if (auto check = common::utf8_to_utf16_strict(run); !check) {
                return err(format_message(kInvalidUtf8InJsonString, check.error().to_string()));
            }
            out += run;
            position = end;
            continue;
        }
        if (position + 1 >= text.size()) return err(std::string(kUnterminatedJsonEscape));
        const char escaped = text[position + 1];
        position += 2;
        switch (escaped) {
            case '"': case '\\': case '/': out.push_back(escaped); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u':
                if (auto cp = parse_unicode_escape(text.substr(position))) {
                    position += 4;
                    if (*cp < 0xD800 || *cp > 0xDFFF) common::append_utf8(out, *cp);
                }
                break;
            default: common::append_utf8(out, static_cast<unsigned char>(escaped)); break;
        }
    }
}

std::string sanitize_file_name(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() == '.') out.clear();  // also covers names made only of dots
    return out;
}

std::vector<std::string> feed_query_arguments(std::string_view feed) {
    return {"-fsSL", "--connect-timeout", "10", "--max-time", "20", "-H", "User-Agent: Tindrale",
            "-H", "Accept: application/vnd.github+json", std::string(feed)};
}

UpdateCheckResult evaluate_release_feed(std::string_view body, std::string_view web_origin) {
    if (auto check = common::utf8_to_utf16_strict(body); !check) {
        return err(format_message(kInvalidUtf8FromApi, check.error().to_string()));
    }
    auto scanned = scan_release(body, trusted_download_prefix(web_origin));
    if (!scanned) return err(std::move(scanned).error());
    const Scan& scan = *scanned;
    if (scan.draft || scan.prerelease) return err(std::string(kDraftOrPrerelease));
    if (!scan.tag) return err(std::string(kMissingTagName));
    const auto version = parse_version(*scan.tag);
    if (!version) return err(format_message(kUnsupportedVersionTag, *scan.tag));

    ReleaseInfo info;
    info.version = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                   std::to_string(version->patch);
    info.tag = *scan.tag;
    const std::string page_prefix = trusted_page_prefix(web_origin);
    if (scan.html_url && scan.html_url->starts_with(page_prefix) && is_safe_url(*scan.html_url)) {
        info.page_url = *scan.html_url;
    } else {
        info.page_url = page_prefix + "tag/" + *scan.tag;
    }
    if (!scan.zip_url) return err(std::string(kMissingZipAsset));
    if (!scan.sums_url) return err(std::string(kMissingSumsAsset));
    info.zip_url = *scan.zip_url;
    info.zip_name = scan.zip_name;
    info.sums_url = *scan.sums_url;

    const auto running = parse_version(kAppVersion);
    if (running && *version > *running) return UpdateCheckResult(std::optional<ReleaseInfo>(std::move(info)));
    return UpdateCheckResult(std::optional<ReleaseInfo>());
}

void check_latest_release(std::shared_ptr<CheckSlot> slot, const UpdaterOptions& options) {
    auto result = [&]() -> UpdateCheckResult {
        auto run = platform::run_process(options.curl, feed_query_arguments(feed_url(options.api_origin)));
        if (!run) return err(format_message(kInvokeCurlFailed, run.error().system_message()));
        if (run->exit_code != 0) {
            return err(tool_failure_text(run->standard_error, run->exit_code, kCheckFailedText, kCheckFailedExit));
        }
        return evaluate_release_feed(run->standard_output, options.web_origin);
    }();
    slot->store(std::move(result));
    slot.reset();
}

std::shared_ptr<CheckSlot> start_update_check(const UpdaterOptions& options) {
    auto slot = std::make_shared<CheckSlot>();
    auto started = options.launch_worker(std::string(kCheckThreadName),
                                         [slot, options] { check_latest_release(slot, options); });
    if (!started) slot->store(err(format_message(kCheckThreadFailed, started.error())));
    return slot;
}

Result<void, std::string> check_release_notes_url(std::string_view url, std::string_view web_origin) {
    if (!url.starts_with(trusted_page_prefix(web_origin)) || !is_safe_url(url)) {
        return err(std::string(kUntrustedReleaseUrl));
    }
    return {};
}

Result<void, std::string> open_release_notes(std::string_view url) {
    if (auto check = check_release_notes_url(url); !check) return check;
    if (!platform::open_url(url)) return err(std::string(kOpenReleaseNotesFailed));
    return {};
}

}  // namespace tindrale::updater
