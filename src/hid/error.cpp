/*
 * Turns a HidError into its log text, choosing the format by kind, and builds the Win32 kind from
 * a plain system error code.
 */
#include "hid/error.h"

#include <fmt/format.h>

#include "platform/shell.h"

namespace tindrale::hid {

HidError HidError::win32_from_code(std::string api, std::uint32_t code) {
    // The system code is converted before it is stored, so the code of a Win32 error made here is
    // an HRESULT, not the raw number.
    return win32(std::move(api), platform::hresult_from_code(code));
}

std::string HidError::to_string() const {
    switch (kind) {
        case Kind::Win32:
            return fmt::format("Win32 API {} failed with HRESULT/code 0x{:08X}", api, code);
        case Kind::Os:
            return fmt::format("OS error in {}: code {}", api, code);
        case Kind::CfgMgr:
            return fmt::format("CfgMgr32 {} failed with CONFIGRET 0x{:08X}", api, code);
        case Kind::ReportSize:
            return fmt::format("HID report size out of bounds (input={}, output={})", input, output);
        case Kind::FeatureReportSize:
            return fmt::format("HID feature report size out of bounds (feature={}, at most {})", feature,
                               kMaxHidReportLen);
    }
    // Reached only when kind holds a value outside the enumerators; the text is then empty.
    return {};
}

}  // namespace tindrale::hid
