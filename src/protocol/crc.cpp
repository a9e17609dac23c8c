#include "protocol/crc.h"

#include <zlib.h>

namespace tindrale::protocol {

std::uint32_t crc32_report(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
    uLong crc = crc32_z(0L, &seed, 1);
    // A null buffer asks zlib for the initial value, which would drop the seed: skip empty spans.
    if (!bytes.empty()) crc = crc32_z(crc, bytes.data(), bytes.size());
    return static_cast<std::uint32_t>(crc);
}

}  // namespace tindrale::protocol
