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

// Little-endian 32-bit value at `bytes[0..3]`.
constexpr std::uint32_t load_le32(std::span<const std::uint8_t, 4> bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

constexpr void store_le32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace tindrale::protocol
