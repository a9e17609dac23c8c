// The driver installer's plain-text scan of a release response.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drivers/installer.h"
#include "updater/text.h"

using namespace tindrale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body = updater::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto kind : {drivers::DriverKind::ViGEmBus, drivers::DriverKind::HidHide, drivers::DriverKind::UsbipWin2}) {
        const auto choice = drivers::select_installer_asset(body, kind, "https://web.test.invalid");
        if (!choice) continue;
        const std::string allowed =
            "https://web.test.invalid" + std::string(drivers::driver_info(kind).download_path);
        if (!choice->url.starts_with(allowed) || !updater::is_safe_url(choice->url)) std::abort();
        if (choice->file_name.empty()) std::abort();
    }
    return 0;
}
