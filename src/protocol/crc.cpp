#include "protocol/crc.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tindrale::protocol {

std::uint32_t crc32_report(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &seed, 1);
    // zlib takes a 32-bit length; reports are far shorter, but stay correct for any span.
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace tindrale::protocol
