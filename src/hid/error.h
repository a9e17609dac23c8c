#pragma once
// The error of controller device access: the failing call and its code.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os_error.h"

namespace tindrale::hid {

// The longest report HID allows (its lengths are 16-bit); a descriptor declaring more is refused
// before anything of that size is allocated.
inline constexpr std::size_t kMaxHidReportLen = 64 * 1024;

struct HidError {
    enum class Kind : std::uint8_t {
        Win32,       // api, code: an HRESULT
        Os,          // api, code: a system error code, shown in decimal
        CfgMgr,      // api, code: a CONFIGRET
        ReportSize,         // input, output: report lengths outside 1..4096
        FeatureReportSize,  // feature: a feature report length above what HID allows a report
    };

    Kind kind = Kind::Os;
    std::string api;
    std::uint32_t code = 0;
    std::size_t input = 0;
    std::size_t output = 0;
    std::size_t feature = 0;

    static HidError win32(std::string api, std::uint32_t hresult) { return {Kind::Win32, std::move(api), hresult}; }
    // Win32 with the HRESULT made from a system error code (0x8007xxxx for a code above 0).
    static HidError win32_from_code(std::string api, std::uint32_t code);
    static HidError win32_from(const platform::OsError& e) { return win32_from_code(e.call, e.code); }
    static HidError os(std::string api, std::uint32_t code) { return {Kind::Os, std::move(api), code}; }
    static HidError os_from(const platform::OsError& e) { return os(e.call, e.code); }
    static HidError cfg_mgr(std::string api, std::uint32_t configret) { return {Kind::CfgMgr, std::move(api), configret}; }
    static HidError report_size(std::size_t input, std::size_t output) {
        return {Kind::ReportSize, {}, 0, input, output};
    }
    static HidError feature_report_size(std::size_t feature) { return {Kind::FeatureReportSize, {}, 0, 0, 0, feature}; }

    std::string to_string() const;
    bool operator==(const HidError&) const = default;
};

}  // namespace tindrale::hid
