/*
 * Tests the updater's release handling, from the parsing helpers up to the background check. The
 * pure helpers come first: version tags, file-name sanitizing, JSON string reading and release
 * asset URL splitting. Then comes evaluate_release_feed, which turns a release record into a newer
 * release, an up-to-date result (an empty optional) or an error. check_latest_release runs against
 * UpdaterFixture's fake curl, whose rules map a request to an exit code, a body file and standard
 * error, and which records every invocation. start_update_check adds a worker thread and hands its
 * result over through a CheckSlot, whose take empties it.
 */
#include "updater/release.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "updater/feed.h"
#include "updater/url.h"
#include "updater_fixture.h"

namespace tindrale::updater {
namespace {

// Download prefix of the v0.4.0 release under the test web base; asset URLs built on it carry the
// owner, repository and tag that the v0.4.0 feeds expect.
const std::string kDownload = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/v0.4.0/";
// Prefix of the program's release pages; the expected page of a tag is this plus "tag/<tag>".
const std::string kPage = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/";

// The URL is pasted in raw, so callers pass text that is already JSON-escaped, as the quote and
// escaped-slash cases below do.
std::string asset(const std::string& url) { return "{\"name\":\"x\",\"browser_download_url\":\"" + url + "\"}"; }

// A release record shaped like the service's, with the given top-level members before the assets.
std::string feed(const std::string& members, const std::string& assets) {
    // The nested "author" object holds its own tag_name of v9.9.9, so every feed also checks that
    // only top-level keys are read; a tag found in the nested object would surface as 9.9.9 or
    // fail the version checks.
    return "{\n  \"url\": \"https://api.test.invalid/x\",\n  \"author\": {\"login\": \"k\", \"tag_name\": \"v9.9.9\"},\n" +
           members + ",\n  \"assets\": [" + assets + "],\n  \"body\": \"notes\"\n}";
}

// The archive and checksum list of the release tagged `tag`.
std::string good_assets(const std::string& tag = "v0.4.0") {
    // The archive file name always says 0.4.0; only the tag segment of the path varies, and that
    // segment is what must match the feed's tag_name.
    const std::string base = std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/" + tag + "/";
    return asset(base + "Tindrale-0.4.0-windows-x64.zip") + "," + asset(base + "SHA256SUMS.txt");
}

// Binds the test web base, so asset URLs and pages are judged against kTestWeb rather than the
// real host.
UpdateCheckResult evaluate(const std::string& body) { return evaluate_release_feed(body, kTestWeb); }

// Accepted: an optional v or V, surrounding white space including Unicode spaces, leading zeros
// and build metadata after '+'. Refused: pre-release suffixes, any part count other than three,
// empty parts, inner blanks, non-digits, a leading sign, and any part above the 64-bit unsigned
// maximum.
TEST(ParseVersion, AcceptsTagsAndRefusesTheRest) {
    const struct {
        std::string text;
        std::optional<Version> version;
    } cases[] = {
        {"v0.4.0", Version{0, 4, 0}},
        {"V0.4.0", Version{0, 4, 0}},
        {" \t0.4.0\n", Version{0, 4, 0}},
        {"\u00a0v0.4.0\u3000", Version{0, 4, 0}},  // Unicode white space
        {"v1.02.3", Version{1, 2, 3}},
        {"v0.4.0+build7", Version{0, 4, 0}},
        {"18446744073709551615.0.0", Version{18446744073709551615ull, 0, 0}},
        {"v0.4.0-beta.1", std::nullopt},
        {"v0.4", std::nullopt},
        {"v0.4.0.1", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"vv0.4.0", std::nullopt},
        {"0..1", std::nullopt},
        {"v 0.4.0", std::nullopt},
        {"1.2.x", std::nullopt},
        {"+1.2.3", std::nullopt},
        {"18446744073709551616.0.0", std::nullopt},
    };
    // The text is quoted in the failure output so the white-space cases stay visible.
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.version) << "'" << c.text << "'";
}

// From the cases, only ASCII letters, digits, '.', '-' and '_' survive; the other characters are
// dropped, not replaced. After filtering, names that are empty, made only of dots or ending in a
// dot are refused. So are reserved device names (CON, NUL, AUX, PRN, COM1-9, LPT1-9) in any case,
// whether alone or before the first dot. "prn (1).exe" passes because the check sees the filtered
// "prn1". The 128-character limit also applies after filtering: 100 letters plus 100 spaces give
// 100 letters.
TEST(SanitizeFileName, KeepsSafeCharactersAndRefusesDotNames) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Tindrale-0.4.0-Windows-X64.zip", "Tindrale-0.4.0-Windows-X64.zip"},
        {"Tindrale%200.4 (1).zip", "Tindrale200.41.zip"},
        {"\u00f1ame_\u2018x\u2019.exe", "ame_x.exe"},
        {"../../evil\\x.exe", "....evilx.exe"},
        {"", ""},
        {"%%%", ""},
        {".", ""},
        {"..", ""},
        {". .", ""},
        {"setup.exe.", ""},
        {"v0.4.0", "v0.4.0"},
        {"CON", ""},
        {"nul.txt", ""},
        {"Com1.exe", ""},
        {"lpt9", ""},
        {"AUX.tar.gz", ""},
        {"prn (1).exe", "prn1.exe"},
        {"prn.1.exe", ""},
        {"COM0.exe", "COM0.exe"},
        {"com10.exe", "com10.exe"},
        {"CONSOLE.exe", "CONSOLE.exe"},
        {"xnul.exe", "xnul.exe"},
        {std::string(128, 'a'), std::string(128, 'a')},
        {std::string(129, 'a'), ""},
        {std::string(100, 'a') + std::string(100, ' '), std::string(100, 'a')},
    };
    // An empty expected result means the name was refused.
    for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

TEST(ReadJsonString, DecodesEscapesAndStopsAfterTheQuote) {
    const struct {
        std::string text;
        std::string value;
        std::size_t end;
    } cases[] = {
        {"\"abc\", 1", "abc", 5},
        {"\"a\\\"b\\\\c\\/d\"", "a\"b\\c/d", 12},
        {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t", 12},
        {"\"\\u00e9\\u00C9\"", "\u00e9\u00c9", 14},
        {"\"\\ud83d\\ude00!\"", "!", 15},  // surrogate halves vanish, paired or not
        {"\"\\u12\"", "12", 6},
        {"\"\\u+0e9x\"", "\u00e9x", 9},
        {"\"\\uzzzz\"", "zzzz", 8},
        {"\"\\q\"", "q", 4},
        {"\"\\\xC3\"", "\u00c3", 4},  // an escaped high byte is that code point
        {std::string("\"\\u0000\""), std::string("\0", 1), 8},
        {"\"caf\u00e9 \u2603\"", "caf\u00e9 \u2603", 11},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        auto got = read_json_string(c.text, pos);
        ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().to_string();
        EXPECT_EQ(*got, c.value) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
}

// Each input fails at a different stage: a missing opening quote, a missing closing quote, a
// backslash at the end, and invalid UTF-8. The second UTF-8 case reports position 0 because the
// bad bytes come right after an escape, while the first reports 1 after the 'a'.
TEST(ReadJsonString, ErrorsInOrder) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"", "Expected JSON string"},
        {"abc", "Expected JSON string"},
        {"\"abc", "Unterminated JSON string"},
        {"\"abc\\", "Unterminated JSON escape"},
        {"\"a\xFF\"", "Invalid UTF-8 in JSON string: invalid encoding at position 1"},
        {"\"ok\\n\xE2\x82\"", "Invalid UTF-8 in JSON string: invalid encoding at position 0"},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        auto got = read_json_string(c.text, pos);
        ASSERT_FALSE(got.ok()) << c.text;
        EXPECT_EQ(got.error().to_string(), c.error) << c.text;
    }
}

// Only web base + /owner/repo/releases/download/tag/file is split. The tag may contain '.' and
// '+', but any dot segment (plain, percent-escaped or made with backslashes) is refused. So are
// curl glob brackets and braces, queries, fragments, empty or extra segments, blanks, another path
// form, a port, user info, a longer host, and any scheme spelled other than lowercase https.
TEST(ReleaseAssetUrl, OnlyTheExactDownloadFormPasses) {
    const std::string web = kTestWeb;
    const std::optional<ReleaseAssetUrl> none;
    const struct {
        std::string url;
        std::optional<ReleaseAssetUrl> parts;
    } cases[] = {
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/Tindrale-0.4.0-windows-x64.zip",
         ReleaseAssetUrl{"virlan-kosu", "Tindrale", "v0.4.0", "Tindrale-0.4.0-windows-x64.zip"}},
        {web + "/Kelbrunt/usbip-win2/releases/download/v.0.9.8.1/USBip-0.9.8.1-x64.exe",
         ReleaseAssetUrl{"Kelbrunt", "usbip-win2", "v.0.9.8.1", "USBip-0.9.8.1-x64.exe"}},
        {web + "/a/b/releases/download/v1+build/x_y.exe", ReleaseAssetUrl{"a", "b", "v1+build", "x_y.exe"}},
        // curl would remove the dot segments and fetch another repository's file
        {web + "/virlan-kosu/Tindrale/releases/download/../../../../other/repo/releases/download/v1/x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/../x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/./v0.4.0/x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/.../x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/%2e%2e/x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/%2E%2E%2Fx.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0\\..\\x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/x[1-9].zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/{a,b}.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/x.zip?y=1", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/x.zip#frag", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0//x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/x y.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/download/v0.4.0/sub/x.zip", none},
        {web + "/virlan-kosu/Tindrale/releases/latest/v0.4.0/x.zip", none},
        {web + ":443/virlan-kosu/Tindrale/releases/download/v0.4.0/x.zip", none},
        {web + "@evil.invalid/virlan-kosu/Tindrale/releases/download/v0.4.0/x.zip", none},
        {web + ".evil.invalid/virlan-kosu/Tindrale/releases/download/v0.4.0/x.zip", none},
        {"http://web.test.invalid/virlan-kosu/Tindrale/releases/download/v0.4.0/x.zip", none},
        {"HTTPS://web.test.invalid/virlan-kosu/Tindrale/releases/download/v0.4.0/x.zip", none},
        {"", none},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_release_asset_url(c.url, web), c.parts) << c.url;
}

TEST(EvaluateReleaseFeed, FindsTheTopLevelValuesAndTheTrustedAssets) {
    const std::string body = feed(
        "\"tag_name\": \"v0.4.0\", \"html_url\": \"" + kPage + "tag/v0.4.0\", \"draft\": false, \"prerelease\": false,"
        " \"notes\": \"say \\\"tag_name\\\": \\\"v9.0.0\\\" and html_url: x\"",
        "{\"name\":\"n\",\"uploader\":{\"browser_download_url\":\"" + kDownload + "Tindrale-9.9.9-windows-x64.zip\"}," +
            "\"browser_download_url\":\"" + kDownload + "Tindrale-0.4.0-Windows-X64.zip\"}," + asset(kDownload + "sha256sums.TXT"));
    auto r = evaluate(body);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    ASSERT_TRUE(r->has_value());
    const ReleaseInfo& info = **r;
    // The version drops the tag's "v" prefix, while tag keeps it.
    EXPECT_EQ(info.version, "0.4.0");
    EXPECT_EQ(info.tag, "v0.4.0");
    EXPECT_EQ(info.page_url, kPage + "tag/v0.4.0");
    EXPECT_EQ(info.zip_name, "Tindrale-0.4.0-Windows-X64.zip");
    EXPECT_EQ(info.zip_url, kDownload + "Tindrale-0.4.0-Windows-X64.zip");
    EXPECT_EQ(info.sums_url, kDownload + "sha256sums.TXT");
}

// Each case pins which check wins when several could fail. Draft and prerelease are judged before
// tag_name is looked for, and duplicate keys take their last value. The running version compared
// against is 0.3.3, as the equal-version case shows. The tag in an error is cut to its first 47
// characters plus an ellipsis once it passes 48, and its line breaks become spaces.
TEST(EvaluateReleaseFeed, DecisionsAndFailuresInOrder) {
    const std::string tag = "\"tag_name\": \"v0.4.0\"";
    const struct {
        const char* name;
        std::string body;
        std::string error;  // empty: success
        std::string version;  // success: empty means up to date
    } cases[] = {
        {"later draft false wins", feed("\"draft\": true, " + tag + ", \"draft\": false", good_assets()), "", "0.4.0"},
        {"draft as a string is not read", feed("\"draft\": \"true\", " + tag, good_assets()), "", "0.4.0"},
        {"draft", feed("\"draft\": true, " + tag, good_assets()), "Latest release is marked as draft or prerelease", ""},
        {"prerelease before tag check", feed("\"prerelease\":true", good_assets()),
         "Latest release is marked as draft or prerelease", ""},
        {"no tag", feed("\"name\": \"v0.4.0\"", good_assets()), "Release response missing tag_name", ""},
        {"nested tag only", "{\"release\": {\"tag_name\": \"v0.4.0\"}}", "Release response missing tag_name", ""},
        {"pre-release tag", feed("\"tag_name\": \"v0.4.0-beta.1\"", good_assets()),
         "Unsupported release version tag: v0.4.0-beta.1", ""},
        {"two parts", feed("\"tag_name\": \"v0.4\"", good_assets()), "Unsupported release version tag: v0.4", ""},
        // A feed's tag is named by its start only, on one line.
        {"huge tag", feed("\"tag_name\": \"v0.4.0-" + std::string(5u << 20, 'x') + "\"", good_assets()),
         "Unsupported release version tag: v0.4.0-" + std::string(40, 'x') + "\u2026", ""},
        {"tag of 48 characters", feed("\"tag_name\": \"v0.4.0-" + std::string(41, 'x') + "\"", good_assets()),
         "Unsupported release version tag: v0.4.0-" + std::string(41, 'x'), ""},
        {"tag with a line break", feed("\"tag_name\": \"v0.4\\n.0\"", good_assets()),
         "Unsupported release version tag: v0.4 .0", ""},
        {"no zip", feed(tag, asset(kDownload + "SHA256SUMS.txt")), "Release is missing the Windows x64 zip asset", ""},
        {"zip of another account",
         feed(tag, asset(std::string(kTestWeb) + "/other/Tindrale/releases/download/v0.4.0/Tindrale-0.4.0-windows-x64.zip") +
                       "," + asset(kDownload + "SHA256SUMS.txt")),
         "Release is missing the Windows x64 zip asset", ""},
        {"zip url with a blank", feed(tag, asset(kDownload + "x y/Tindrale-0.4.0-windows-x64.zip") + "," +
                                               asset(kDownload + "SHA256SUMS.txt")),
         "Release is missing the Windows x64 zip asset", ""},
        {"zip url with a quote", feed(tag, asset(kDownload + "\\\"-K/Tindrale-0.4.0-windows-x64.zip") + "," +
                                               asset(kDownload + "SHA256SUMS.txt")),
         "Release is missing the Windows x64 zip asset", ""},
        {"zip of an older release (old build offered as new)",
         feed("\"tag_name\": \"v0.5.0\"", good_assets()), "Release is missing the Windows x64 zip asset", ""},
        {"zip behind dot segments",
         feed(tag, asset(kDownload + "../../../../mallory/Tindrale/releases/download/v0.4.0/Tindrale-0.4.0-windows-x64.zip") +
                       "," + asset(kDownload + "SHA256SUMS.txt")),
         "Release is missing the Windows x64 zip asset", ""},
        {"zip with escaped dot segments",
         feed(tag, asset(kDownload + "%2e%2e/%2e%2e/x/Tindrale-0.4.0-windows-x64.zip") + "," + asset(kDownload + "SHA256SUMS.txt")),
         "Release is missing the Windows x64 zip asset", ""},
        {"zip url with a glob", feed(tag, asset(kDownload + "Tindrale-[0-9].4.0-windows-x64.zip") + "," +
                                              asset(kDownload + "SHA256SUMS.txt")),
         "Release is missing the Windows x64 zip asset", ""},
        {"sums url with a brace glob", feed(tag, asset(kDownload + "Tindrale-0.4.0-windows-x64.zip") + "," +
                                                     asset(kDownload + "{SHA256SUMS,x}.txt")),
         "Release is missing SHA256SUMS.txt", ""},
        {"sums of another tag", feed(tag, asset(kDownload + "Tindrale-0.4.0-windows-x64.zip") + "," +
                                              asset(std::string(kTestWeb) + "/virlan-kosu/Tindrale/releases/download/v0.3.0/SHA256SUMS.txt")),
         "Release is missing SHA256SUMS.txt", ""},
        {"escaped slashes are decoded", feed(tag, asset("https:\\/\\/web.test.invalid\\/virlan-kosu/Tindrale/releases/download/v0.4.0/"
                                                        "Tindrale-0.4.0-windows-x64.zip") + "," + asset(kDownload + "SHA256SUMS.txt")),
         "", "0.4.0"},
        {"no sums", feed(tag, asset(kDownload + "Tindrale-0.4.0-windows-x64.zip")), "Release is missing SHA256SUMS.txt", ""},
        {"sums on another host",
         feed(tag, asset(kDownload + "Tindrale-0.4.0-windows-x64.zip") + "," +
                       asset("https://evil.invalid/virlan-kosu/Tindrale/releases/download/v0.4.0/SHA256SUMS.txt")),
         "Release is missing SHA256SUMS.txt", ""},
        {"not an archive name", feed(tag, asset(kDownload + "tindrale_0.4.0-windows-x64.zip") + "," +
                                              asset(kDownload + "SHA256SUMS.txt")),
         "Release is missing the Windows x64 zip asset", ""},
        {"equal version", feed("\"tag_name\": \"v0.3.3\"", good_assets("v0.3.3")), "", ""},
        {"lower version", feed("\"tag_name\": \"v0.2.99\"", good_assets("v0.2.99")), "", ""},
        {"numeric comparison", feed("\"tag_name\": \"v0.3.10\"", good_assets("v0.3.10")), "", "0.3.10"},
        {"leading zeros", feed("\"tag_name\": \"v01.00.0\"", good_assets("v01.00.0")), "", "1.0.0"},
        {"invalid utf-8 body", "{\"tag_name\": \"v0.4.0\xC0\"}", "Invalid UTF-8 from GitHub API: invalid encoding at position 20", ""},
        {"unterminated string", "{\"tag_name\": \"v0.4.0", "Unterminated JSON string", ""},
        {"unterminated escape in a value", "{\"body\": \"a\\", "Unterminated JSON escape", ""},
        {"empty body", "", "Release response missing tag_name", ""},
    };
    // Error cases compare the exact message and skip the version checks; success cases then
    // separate "up to date" (no value) from an offered version.
    for (const auto& c : cases) {
        auto r = evaluate(c.body);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().to_string(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().to_string();
        if (c.version.empty()) {
            EXPECT_FALSE(r->has_value()) << c.name;
        } else {
            ASSERT_TRUE(r->has_value()) << c.name;
            EXPECT_EQ((*r)->version, c.version) << c.name;
        }
    }
}

// The page check falls back to kPage + "tag/" + tag whenever html_url is on another host.
TEST(EvaluateReleaseFeed, AssetChoiceAndPageUrl) {
    // The last matching archive wins; names lose characters outside the safe set.
    auto r = evaluate(feed("\"tag_name\": \"v0.4.0\", \"html_url\": \"https://evil.invalid/virlan-kosu/Tindrale/releases/x\"",
                           asset(kDownload + "Tindrale-0.4.0-windows-x64.zip") + "," +
                               asset(kDownload + "Tindrale-0.4.0_final-windows-x64.zip") + "," +
                               asset(kDownload + "SHA256SUMS.txt")));
    ASSERT_TRUE(r.ok() && r->has_value());
    EXPECT_EQ((*r)->version, "0.4.0");
    EXPECT_EQ((*r)->tag, "v0.4.0");
    EXPECT_EQ((*r)->zip_url, kDownload + "Tindrale-0.4.0_final-windows-x64.zip");
    EXPECT_EQ((*r)->zip_name, "Tindrale-0.4.0_final-windows-x64.zip");
    // The first case's html_url points at another host, and the page still comes out as this tag's
    // page.
    EXPECT_EQ((*r)->page_url, kPage + "tag/v0.4.0");

    // A page of the program's releases, but of another release: the page of this tag instead.
    r = evaluate(feed("\"tag_name\": \"v0.4.0\", \"html_url\": \"" + kPage + "tag/v0.1.0\"", good_assets()));
    ASSERT_TRUE(r.ok() && r->has_value());
    EXPECT_EQ((*r)->page_url, kPage + "tag/v0.4.0");

    // Keys after the assets array closes are top-level again; arrays elsewhere are not assets.
    r = evaluate("{\"other\": [{\"browser_download_url\": \"" + kDownload + "SHA256SUMS.txt\"}], \"assets\": [" +
                 asset(kDownload + "Tindrale-0.4.0-windows-x64.zip") + "], \"tag_name\": \"v0.4.0\", \"x\": [" +
                 asset(kDownload + "SHA256SUMS.txt") + "]}");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "Release is missing SHA256SUMS.txt");
}

// The exact curl command line expected: HTTPS only, also for redirects; TLS 1.2 or later; no URL
// globbing (-g); a 5242880-byte (5 << 20) file limit; failing on HTTP errors and following
// redirects; 10 s to connect and 20 s in all. The last argument is the API's latest-release URL,
// which fake rules use as their key.
std::vector<std::string> expected_query() {
    return {"-q", "--proto", "=https", "--proto-redir", "=https", "--tlsv1.2", "-g", "--max-filesize", "5242880", "-fsSL", "--connect-timeout", "10", "--max-time", "20", "-H", "User-Agent: Tindrale", "-H",
            "Accept: application/vnd.github+json", std::string(kTestApi) + "/repos/virlan-kosu/Tindrale/releases/latest"};
}

// Runs the check synchronously into a fresh slot. If nothing was stored, it returns an Unexpected
// error, so a test fails on a message instead of dereferencing an empty optional.
UpdateCheckResult run_check(const UpdaterOptions& options) {
    auto slot = std::make_shared<CheckSlot>();
    check_latest_release(slot, options);
    auto result = slot->take();
    EXPECT_FALSE(slot->take().has_value());  // taking empties the slot
    return result ? std::move(*result) : UpdateCheckResult(err(UpdateError::of(UpdateError::Kind::Unexpected, "no result")));
}

TEST(CheckLatestRelease, RunsCurlWithTheExactArgumentsAndStoresTheRelease) {
    UpdaterFixture f;
    const auto body = f.write("feed.json", feed("\"tag_name\": \"v0.4.0\"", good_assets()));
    // Exit code 0 with text on standard error must still succeed.
    f.fake.rule(expected_query().back(), 0, body, "curl: some warning\\n");  // standard error is ignored on success
    auto r = run_check(f.options);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->version, "0.4.0");
    // Exactly one curl run, with exactly the expected arguments in order.
    EXPECT_EQ(f.fake.invocations(), std::vector<std::vector<std::string>>{expected_query()});
}

// On a nonzero exit, the message uses the trimmed standard error, or the exit code when that is
// blank; an invalid byte shows as the replacement character. On exit 0, the body's UTF-8 fails at
// byte 14, the 0xFF after "{\"tag_name\": \"". The 5 MiB of spaces plus "{}" is refused by size
// even though the fake applies no limit.
TEST(CheckLatestRelease, CurlFailureTexts) {
    UpdaterFixture f;
    const auto bad_body = f.write("bad.json", "{\"tag_name\": \"\xFF\"}");
    const struct {
        int exit;
        std::filesystem::path body;
        std::string standard_error, message;
    } cases[] = {
        {22, {}, "  curl: (22) The requested URL returned error: 404\\n", "Update check failed: curl: (22) The requested URL returned error: 404"},
        {6, {}, "", "Update check failed (exit 6)"},
        {6, {}, " \\n\\t ", "Update check failed (exit 6)"},
        {7, {}, "bad \\xFF byte", "Update check failed: bad \xEF\xBF\xBD byte"},
        {0, bad_body, "", "Invalid UTF-8 from GitHub API: invalid encoding at position 14"},
        {0, f.write("huge.json", std::string(5u << 20, ' ') + "{}"), "", "Update check failed: response larger than 5242880 bytes"},
    };
    for (const auto& c : cases) {
        // Clearing first keeps the previous case's catch-all rule from answering.
        f.fake.clear_rules();
        f.fake.rule("*", c.exit, c.body, c.standard_error);
        auto r = run_check(f.options);
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.error().to_string(), c.message);
    }
    // A curl path that does not exist fails as InvokeCurl and carries a non-empty system detail.
    f.options.curl = f.dir.path() / "missing-curl";
    auto r = run_check(f.options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, UpdateError::Kind::InvokeCurl);
    EXPECT_TRUE(r.error().to_string().starts_with("Failed to invoke curl.exe: ")) << r.error().to_string();
    EXPECT_FALSE(r.error().detail.empty());
}

TEST(StartUpdateCheck, RunsOnANamedThreadOrFailsAtOnce) {
    UpdaterFixture f;
    f.fake.rule("*", 0, f.write("feed.json", feed("\"tag_name\": \"v0.3.3\"", good_assets("v0.3.3"))));
    std::string name;
    auto real = f.options.launch_worker;
    // Wraps the real launcher to record the thread name, then starts the work as usual.
    f.options.launch_worker = [&](std::string n, std::function<void()> body) {
        name = n;
        return real(std::move(n), std::move(body));
    };
    auto slot = start_update_check(f.options);
    EXPECT_EQ(name, "kv-update-check");
    std::optional<UpdateCheckResult> result;
    // The worker fills the slot asynchronously, so the test polls up to 1000 × 10 ms, about 10
    // seconds, before giving up. The feed's v0.3.3 equals the running version, so the expected
    // result is an empty optional.
    for (int i = 0; i < 1000 && !result; ++i) {
        result = slot->take();
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok());
    EXPECT_FALSE(result->value().has_value());  // up to date

    // A launcher that cannot start a thread: start_update_check must put the error in the slot
    // before returning, so one take without waiting finds it.
    f.options.launch_worker = [](std::string, std::function<void()>) -> Result<void, ThreadStartError> {
        return err(ThreadStartError{"Resource temporarily unavailable"});
    };
    slot = start_update_check(f.options);
    result = slot->take();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().to_string(), "Failed to start update check: Resource temporarily unavailable");
}

// Accepted URLs go only through check_release_notes_url, so this test opens nothing for them.
// Refused URLs go through open_release_notes, which must turn them down with the fixed message.
// The prefix needs its trailing slash, and anything after it must be a plain path: no blanks,
// quotes, tabs, dot segments (escaped or not), double slashes or queries.
TEST(ReleaseNotes, OnlyTrustedPagesAreOpened) {
    const std::string prefix = "https://github.com/virlan-kosu/Tindrale/releases/";
    for (const std::string& url : {prefix, prefix + "tag/v0.4.0", prefix + "latest"}) {
        EXPECT_TRUE(check_release_notes_url(url).ok()) << url;
    }
    for (const std::string& url :
         {std::string("https://github.com/virlan-kosu/Tindrale/releases"), std::string("https://github.com/virlan-kosu/Tindrale/issues/1"),
          std::string("https://github.com/virlan-kosu/Other/releases/"), std::string("http://github.com/virlan-kosu/Tindrale/releases/"),
          std::string("https://github.com.evil.invalid/virlan-kosu/Tindrale/releases/"), prefix + "tag/ v0.4.0",
          prefix + "tag/x\"--gpu-launcher=calc", prefix + "tag/a\tb", prefix + "../../Other/releases/",
          prefix + "tag/%2e%2e", prefix + "tag//x", prefix + "tag/x?y", std::string("")}) {
        auto r = open_release_notes(url);
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error().to_string(), "Refusing to open untrusted release URL") << url;
    }
}

}  // namespace
}  // namespace tindrale::updater
