// The release feed's JSON scanner and string reader on arbitrary bodies.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/release.h"
#include "updater/text.h"

using namespace tindrale::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kWeb = "https://web.test.invalid";
    const UpdateCheckResult r = evaluate_release_feed(body, kWeb);
    if (r.ok() && r.value()) {
        const ReleaseInfo& info = *r.value();
        // Whatever the feed says, what reaches curl and the shell stays on the trusted paths.
        if (!info.zip_url.starts_with(trusted_download_prefix(kWeb)) || !is_safe_url(info.zip_url)) std::abort();
        if (!info.sums_url.starts_with(trusted_download_prefix(kWeb)) || !is_safe_url(info.sums_url)) std::abort();
        if (!info.page_url.starts_with(trusted_page_prefix(kWeb))) std::abort();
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
