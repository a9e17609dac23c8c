// The driver installer's choice from a release response.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../updater/url_oracle.h"
#include "drivers/installer.h"
#include "updater/text.h"

using namespace tindrale;

// Decodes the body lossily, then asks for an installer asset for each of the three driver kinds.
// Any asset chosen must have a URL that is fetched under that driver's own releases/download path,
// and that ends with "/" plus the chosen file name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body = updater::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    // Fixed web base, so each driver's downloads prefix can be built from its owner and repo.
    constexpr std::string_view kWeb = "https://web.test.invalid";
    for (const auto kind : {drivers::DriverKind::ViGEmBus, drivers::DriverKind::HidHide, drivers::DriverKind::UsbipWin2}) {
        const auto choice = drivers::select_installer_asset(body, kind, kWeb);
        if (!choice) continue;
        // Judged by what curl would really fetch: a file of the maker's own releases.
        const drivers::DriverInfo& info = drivers::driver_info(kind);
        const std::string downloads =
            std::string(kWeb) + "/" + std::string(info.owner) + "/" + std::string(info.repo) + "/releases/download/";
        if (!fuzz::fetched_as_written_under(choice->url, downloads, 2)) std::abort();
        if (choice->file_name.empty() || !choice->url.ends_with("/" + choice->file_name)) std::abort();
    }
    return 0;
}
