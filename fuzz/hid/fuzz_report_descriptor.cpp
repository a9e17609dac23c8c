// Arbitrary bytes as a HID report descriptor, as hidraw hands it out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/hid_report_descriptor.h"

using namespace tindrale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto caps = platform::parse_report_descriptor(std::span(data, size));
    if (caps.ok()) {
        // Lengths stay within the capped bit count, whatever the sizes and counts say.
        constexpr std::size_t kLongest = ((std::size_t{1} << 40) + 7) / 8 + 1;
        for (const auto len : {caps->input_report_len, caps->output_report_len, caps->feature_report_len}) {
            if (len > kLongest) std::abort();
        }
    } else if (caps.error().offset > size || caps.error().to_string().empty()) {
        std::abort();
    }
    return 0;
}
