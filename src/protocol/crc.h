#pragma once
// The CRC-32 that every Bluetooth report to and from the controller carries.

#include <cstdint>
#include <span>

namespace tindrale::protocol {

// Seed bytes: the first byte of the covered message, never sent.
inline constexpr std::uint8_t kInputCrcSeed = 0xA1;
inline constexpr std::uint8_t kOutputCrcSeed = 0xA2;

// CRC-32 (IEEE 802.3, as in zlib) over `seed` followed by `bytes`.
std::uint32_t crc32_report(std::uint8_t seed, std::span<const std::uint8_t> bytes);

}  // namespace tindrale::protocol
