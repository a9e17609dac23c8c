// The release feed's JSON scanner, string reader and URL checks on arbitrary bodies.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/feed.h"
#include "updater/release.h"
#include "url_oracle.h"

using namespace tindrale::updater;
using tindrale::fuzz::fetched_as_written_under;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kWeb = "https://web.test.invalid";
    const UpdateCheckResult r = evaluate_release_feed(body, kWeb);
    if (r.ok() && r.value()) {
        const ReleaseInfo& info = *r.value();
        // Judged by what curl would really fetch: this release's own downloads, nothing else.
        const std::string download = std::string(kWeb) + "/virlan-kosu/Tindrale/releases/download/" + info.tag + "/";
        if (!fetched_as_written_under(info.zip_url, download, 1)) std::abort();
        if (!fetched_as_written_under(info.sums_url, download, 1)) std::abort();
        if (!fetched_as_written_under(info.page_url, std::string(kWeb) + "/virlan-kosu/Tindrale/releases/tag/", 1)) std::abort();
        if (info.zip_name.empty() || sanitize_file_name(info.zip_name) != info.zip_name) std::abort();
        if (!parse_version(info.version)) std::abort();
    }
    // The string reader from every quote: it never reads past the end and always moves forward.
    for (std::size_t start = body.find('"'); start != std::string_view::npos; start = body.find('"', start + 1)) {
        std::size_t pos = start;
        auto s = read_json_string(body, pos);
        if (s.ok() && (pos <= start || pos > body.size())) std::abort();
        if (start > 4096) break;
    }
    return 0;
}
