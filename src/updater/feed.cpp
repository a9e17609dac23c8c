/*
 * Pulls the few fields the updater needs out of a release JSON record in one token pass, without
 * building a tree. scan_release_feed counts braces and brackets to track depth and reads every
 * string whole through read_json_string. Depth decides whether a key belongs to the top-level
 * object or to an asset object inside "assets". Values that are not needed are never skipped
 * explicitly: the main loop steps over them byte by byte, or reads them as strings with no colon
 * after them.
 */
#include "updater/feed.h"

#include "common/utf.h"
#include "updater/text.h"

namespace tindrale::updater {
namespace {

void skip_json_space(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_json_white_space(text[pos])) ++pos;
}

// The four bytes after "\u" as a number; a leading "+" is one of the four and is skipped.
std::optional<char32_t> parse_unicode_escape(std::string_view digits) {
    // With fewer than four bytes left there is no escape, and the caller keeps the following text
    // as ordinary characters. With a leading '+', only three hex digits are read but position
    // still moves four, so "+04A" gives 0x4A.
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

}  // namespace

Result<std::string, UpdateError> read_json_string(std::string_view text, std::size_t& position) {
    using Kind = UpdateError::Kind;
    // Anything other than an opening quote here is ExpectedJsonString, and position is left
    // unchanged.
    if (position >= text.size() || text[position] != '"') return err(UpdateError::of(Kind::ExpectedJsonString));
    ++position;
    std::string out;
    while (true) {
        if (position >= text.size()) return err(UpdateError::of(Kind::UnterminatedJsonString));
        const char c = text[position];
        if (c == '"') {
            ++position;
            return out;
        }
        if (c != '\\') {
            // Plain text is taken as one run up to the next quote or backslash and checked as
            // strict UTF-8 before it is appended. Invalid bytes therefore fail the whole scan with
            // the decoder's message.
            std::size_t end = text.find_first_of("\"\\", position);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view run = text.substr(position, end - position);
            if (auto check = common::utf8_to_utf16_strict(run); !check) {
                return err(UpdateError::of(Kind::InvalidUtf8InJsonString, check.error().to_string()));
            }
            out += run;
            position = end;
            continue;
        }
        if (position + 1 >= text.size()) return err(UpdateError::of(Kind::UnterminatedJsonEscape));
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
                // A valid escape is appended as UTF-8 unless it falls in D800 to DFFF, so both
                // halves of a surrogate pair are dropped. Invalid digits append nothing and are
                // read again as ordinary text.
                if (auto cp = parse_unicode_escape(text.substr(position))) {
                    position += 4;
                    if (*cp < 0xD800 || *cp > 0xDFFF) common::append_utf8(out, *cp);
                }
                break;
            // An escape JSON does not define keeps its character, so "\q" gives "q".
            default: common::append_utf8(out, static_cast<unsigned char>(escaped)); break;
        }
    }
}

Result<ReleaseFeed, UpdateError> scan_release_feed(std::string_view text) {
    ReleaseFeed feed;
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
            // Closing the array at the depth where assets was opened ends that section, so later
            // browser_download_url keys are no longer collected.
            if (array_depth == assets_depth) inside_assets = false;
            if (array_depth > 0) --array_depth;
            ++pos;
        } else if (c == '"') {
            TINDRALE_TRY_ASSIGN(const auto key, read_json_string(text, pos));
            skip_json_space(text, pos);
            if (pos >= text.size() || text[pos] != ':') continue;  // a value, dropped
            ++pos;
            skip_json_space(text, pos);
            const bool value_is_string = pos < text.size() && text[pos] == '"';
            // Only keys of the outermost object count. If draft or prerelease is not a bare true
            // or false, the field keeps its default and the main loop scans the value like any
            // other.
            if (object_depth == 1 && array_depth == 0) {
                if (key == "draft") {
                    if (auto v = read_bool_literal(text, pos)) feed.draft = *v;
                } else if (key == "prerelease") {
                    if (auto v = read_bool_literal(text, pos)) feed.prerelease = *v;
                } else if ((key == "tag_name" || key == "html_url") && value_is_string) {
                    TINDRALE_TRY_ASSIGN((key == "tag_name" ? feed.tag : feed.html_url), read_json_string(text, pos));
                } else if (key == "assets" && pos < text.size() && text[pos] == '[') {
                    ++pos;
                    // Entering assets resets array depth to 1, so asset objects sit at object
                    // depth 2 and array depth 1.
                    array_depth = 1;
                    assets_depth = 1;
                    inside_assets = true;
                }
            } else if (object_depth == 2 && inside_assets && array_depth == assets_depth &&
                       key == "browser_download_url" && value_is_string) {
                TINDRALE_TRY_ASSIGN(auto url, read_json_string(text, pos));
                feed.asset_urls.push_back(std::move(url));
            }
        } else {
            ++pos;
        }
    }
    return feed;
}

}  // namespace tindrale::updater
