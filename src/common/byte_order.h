#pragma once
// Multi-byte fields of wire formats: little-endian (the controller, ViGEm, DSU) and big-endian
// (USB/IP). Floats travel as the bits of the unsigned integer of their size.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace tindrale::common {

namespace byte_order_detail {

template <class T>
concept Field = std::integral<T> || std::floating_point<T>;

template <class T>
struct BitsOf {
    using type = std::make_unsigned_t<T>;
};
template <std::floating_point T>
struct BitsOf<T> {
    using type = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
};
template <class T>
using Bits = typename BitsOf<T>::type;

}  // namespace byte_order_detail

// The value of type T stored at `bytes[at..at+sizeof(T)-1]`, lowest byte first.
template <byte_order_detail::Field T>
constexpr T load_le(std::span<const std::uint8_t> bytes, std::size_t at) {
    using Bits = byte_order_detail::Bits<T>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<Bits>(Bits{bytes[at + i]} << (8 * i));
    return std::bit_cast<T>(bits);
}

template <byte_order_detail::Field T>
constexpr void store_le(std::span<std::uint8_t> bytes, std::size_t at, T value) {
    const auto bits = std::bit_cast<byte_order_detail::Bits<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The value of type T stored at `bytes[at..at+sizeof(T)-1]`, highest byte first.
template <byte_order_detail::Field T>
constexpr T load_be(std::span<const std::uint8_t> bytes, std::size_t at) {
    using Bits = byte_order_detail::Bits<T>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<Bits>((bits << 8) | bytes[at + i]);
    return std::bit_cast<T>(bits);
}

template <byte_order_detail::Field T>
void append_be(std::vector<std::uint8_t>& out, T value) {
    const auto bits = std::bit_cast<byte_order_detail::Bits<T>>(value);
    for (std::size_t i = sizeof(T); i-- > 0;) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The fields the controller's reports and USB/IP carry, by name.
constexpr std::int16_t load_le16s(std::span<const std::uint8_t> bytes, std::size_t at) {
    return load_le<std::int16_t>(bytes, at);
}
constexpr std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return load_le<std::uint32_t>(bytes, at);
}
constexpr std::uint32_t load_le32(std::span<const std::uint8_t, 4> bytes) { return load_le32(bytes, 0); }
constexpr void store_le16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) { store_le(bytes, 0, value); }
constexpr void store_le32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) { store_le(bytes, 0, value); }

constexpr std::uint16_t load_be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return load_be<std::uint16_t>(bytes, at);
}
constexpr std::uint32_t load_be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return load_be<std::uint32_t>(bytes, at);
}
inline void append_be16(std::vector<std::uint8_t>& out, std::uint16_t value) { append_be(out, value); }
inline void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) { append_be(out, value); }

}  // namespace tindrale::common
