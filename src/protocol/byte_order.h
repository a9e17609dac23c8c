/*
 * Reads and writes little-endian integers in byte spans, lowest byte first; the fixed-extent span
 * overloads fix the width at compile time.
 */
#pragma once
// Little-endian fields of the controller's reports.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tindrale::protocol {

// Signed 16-bit value at `bytes[at..at+1]`.
constexpr std::int16_t load_le16s(std::span<const std::uint8_t> bytes, std::size_t at) {
    // The bytes are combined as int, cut to 16 bits, then read as two's complement: 0x00, 0x80
    // gives -32768.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8));
}

// Unsigned 32-bit value at `bytes[0..3]`.
constexpr std::uint32_t load_le32(std::span<const std::uint8_t, 4> bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Unsigned 32-bit value at `bytes[at..at+3]`.
constexpr std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // subspan(at).first<4>() requires at least four bytes from at.
    return load_le32(bytes.subspan(at).first<4>());
}

constexpr void store_le16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    // 0x1234 is stored as 0x34, 0x12.
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void store_le32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace tindrale::protocol
