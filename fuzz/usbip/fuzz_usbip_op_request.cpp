// Arbitrary bytes as the operation request a USB/IP client sends first: the common header, then
// an import request's bus id.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/utf.h"
#include "emu/usbip/wire.h"

using namespace tindrale::emu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < usbip::kOpCommonLen + usbip::kBusIdLen) return 0;
    const std::span<const std::uint8_t, usbip::kOpCommonLen> header(data, usbip::kOpCommonLen);
    const usbip::OpCommon op = usbip::parse_op_common(header);
    std::vector<std::uint8_t> again;
    usbip::append_op_common(again, op);
    if (!std::equal(again.begin(), again.end(), header.begin(), header.end())) std::abort();

    const std::span<const std::uint8_t, usbip::kBusIdLen> bus_id(data + usbip::kOpCommonLen, usbip::kBusIdLen);
    const std::string id = usbip::parse_bus_id(bus_id);
    // Every invalid byte becomes one U+FFFD of three bytes, and the id ends at the first NUL.
    if (!tindrale::common::is_valid_utf8(id) || id.size() > 3 * usbip::kBusIdLen) std::abort();
    if (id.find('\0') != std::string::npos) std::abort();
    return 0;
}
