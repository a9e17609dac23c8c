#pragma once
// Control transfers on endpoint 0: the setup packet, the reply, and the USB Audio Class 1
// controls both virtual devices share (sampling frequency, feature-unit mute and volume).

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emu/usbip/wire.h"

namespace tindrale::emu::usbip {

struct SetupPacket {
    std::uint8_t request_type = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    static SetupPacket parse(const std::array<std::uint8_t, 8>& bytes);
    std::uint8_t type() const { return (request_type >> 5) & 0x03; }       // 0 standard, 1 class
    std::uint8_t recipient() const { return request_type & 0x1F; }         // 1 interface, 2 endpoint
    bool device_to_host() const { return (request_type & 0x80) != 0; }
    std::uint8_t value_high() const { return static_cast<std::uint8_t>(value >> 8); }
    std::uint8_t value_low() const { return static_cast<std::uint8_t>(value); }
    std::uint8_t index_high() const { return static_cast<std::uint8_t>(index >> 8); }
    std::uint8_t index_low() const { return static_cast<std::uint8_t>(index); }
};

namespace request {
inline constexpr std::uint8_t kGetStatus = 0;
inline constexpr std::uint8_t kClearFeature = 1;
inline constexpr std::uint8_t kSetFeature = 3;
inline constexpr std::uint8_t kGetDescriptor = 6;
inline constexpr std::uint8_t kGetConfiguration = 8;
inline constexpr std::uint8_t kSetConfiguration = 9;
inline constexpr std::uint8_t kGetInterface = 10;
inline constexpr std::uint8_t kSetInterface = 11;
inline constexpr std::uint8_t kSetCur = 0x01;
inline constexpr std::uint8_t kGetCur = 0x81;
inline constexpr std::uint8_t kGetMin = 0x82;
inline constexpr std::uint8_t kGetMax = 0x83;
inline constexpr std::uint8_t kGetRes = 0x84;
}  // namespace request

struct ControlReply {
    std::int32_t status = 0;
    std::uint32_t actual_length = 0;
    std::vector<std::uint8_t> data;

    static ControlReply stall() { return {kStatusStall, 0, {}}; }
    static ControlReply ok(std::uint32_t actual_length = 0) { return {0, actual_length, {}}; }
    // The first min(limit, content size) bytes of `content`.
    static ControlReply bytes(std::span<const std::uint8_t> content, std::size_t limit);
};

// The request's n: the smaller of wLength and the transfer length.
std::size_t reply_limit(const SetupPacket& setup, std::uint32_t transfer_buffer_length);

// What a device answers the standard requests from: its descriptors, its configuration and the
// alternate settings of its interfaces (guarded by `control_mutex`), and what it does when the
// host selects an alternate setting.
struct StandardRequestTarget {
    std::mutex& control_mutex;
    std::uint8_t& configuration;
    std::span<std::uint8_t> alt_settings;  // GET_INTERFACE of a higher interface reads 0
    std::size_t settable_interfaces;       // SET_INTERFACE records alternates below this
    // The descriptor of a type and index; none stalls.
    std::function<std::optional<std::vector<std::uint8_t>>(std::uint8_t type, std::uint8_t index)> descriptor;
    // Called after SET_INTERFACE, without the control lock.
    std::function<void(std::uint8_t interface, std::uint8_t alternate)> interface_selected;
};

// GET_STATUS, CLEAR/SET_FEATURE, GET_DESCRIPTOR, GET/SET_CONFIGURATION, GET/SET_INTERFACE; every
// other standard request stalls.
ControlReply standard_request(const SetupPacket& setup, std::size_t n, const StandardRequestTarget& target);

// The USBIP_RET_SUBMIT for a control reply; data travels only when the URB's direction is IN.
std::vector<std::uint8_t> control_ret_submit(std::uint32_t seqnum, std::uint32_t direction, const ControlReply& reply);

// The audio controls both virtual devices keep: the sampling frequency and the two feature units.
struct AudioControls {
    std::uint32_t sample_rate = 48000;  // 24 bits used; only echoed back
    std::int16_t speaker_volume = 0;    // 1/256 dB
    std::int16_t mic_volume = 0;
    bool speaker_mute = false;
    bool mic_mute = false;

    // 16-bit speaker samples to floats, and float microphone samples to 16 bits, with the gain.
    float speaker_factor() const;
    float mic_factor() const;
};

// The controls a feature unit of either virtual device offers.
struct FeatureUnit {
    bool& mute;
    std::int16_t& volume;
};

// Sampling-frequency control: a read returns the rate, a write of three non-zero bytes sets it.
ControlReply sampling_frequency_request(const SetupPacket& setup, std::size_t n, std::uint32_t transfer_buffer_length,
                                        std::span<const std::uint8_t> out_data, std::uint32_t& sample_rate);

// Mute (selector 1) and volume (selector 2) of a feature unit.
ControlReply feature_unit_request(const SetupPacket& setup, std::size_t n, std::uint32_t transfer_buffer_length,
                                  std::span<const std::uint8_t> out_data, FeatureUnit unit);

// Linear gain of a volume in 1/256 dB: 0 at or below -64 dB, at most 2, 0 when muted.
float volume_gain(std::int16_t volume, bool muted);

// A string descriptor: bLength, 0x03, then the text in UTF-16LE, at most 126 code units.
std::vector<std::uint8_t> utf16_descriptor(std::string_view text);

}  // namespace tindrale::emu::usbip
