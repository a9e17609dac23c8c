/*
 * Answers endpoint-0 control transfers for the virtual devices. A request's setup bytes are parsed
 * into a SetupPacket, reply_limit caps the answer, and standard_request or the audio-class
 * handlers build a ControlReply. control_ret_submit turns that reply into the wire reply.
 * Feature-unit volumes are turned into linear gains that scale speaker and microphone samples, and
 * UTF-8 text is encoded as string descriptors.
 */
#include "emu/usbip/control.h"

#include <algorithm>
#include <cmath>

#include "common/utf.h"

namespace tindrale::emu::usbip {

SetupPacket SetupPacket::parse(const std::array<std::uint8_t, 8>& b) {
    // wValue, wIndex and wLength are little-endian byte pairs.
    return {b[0], b[1], static_cast<std::uint16_t>(b[2] | b[3] << 8), static_cast<std::uint16_t>(b[4] | b[5] << 8),
            static_cast<std::uint16_t>(b[6] | b[7] << 8)};
}

ControlReply ControlReply::bytes(std::span<const std::uint8_t> content, std::size_t limit) {
    // Short content gives a short reply: 18 bytes of content with a limit of 255 yield 18 bytes.
    const std::size_t n = std::min(limit, content.size());
    return {0, static_cast<std::uint32_t>(n), std::vector<std::uint8_t>(content.begin(), content.begin() + n)};
}

std::size_t reply_limit(const SetupPacket& setup, std::uint32_t transfer_buffer_length) {
    // The host's wLength and the URB's buffer length both cap the reply; the smaller one wins.
    return std::min<std::size_t>(setup.length, transfer_buffer_length);
}

ControlReply standard_request(const SetupPacket& setup, std::size_t n, const StandardRequestTarget& target) {
    switch (setup.request) {
        case request::kGetStatus: {
            // Two zero bytes.
            constexpr std::array<std::uint8_t, 2> status{};
            return ControlReply::bytes(status, n);
        }
        case request::kClearFeature:
        // Accepted and acknowledged, but no state changes.
        case request::kSetFeature: return ControlReply::ok();
        case request::kGetDescriptor: {
            const auto descriptor = target.descriptor(setup.value_high(), setup.value_low());
            return descriptor ? ControlReply::bytes(*descriptor, n) : ControlReply::stall();
        }
        case request::kGetConfiguration: {
            std::lock_guard lock(target.control_mutex);
            const std::array<std::uint8_t, 1> value{target.configuration};
            return ControlReply::bytes(value, n);
        }
        case request::kSetConfiguration: {
            std::lock_guard lock(target.control_mutex);
            target.configuration = setup.value_low();
            return ControlReply::ok();
        }
        case request::kGetInterface: {
            const std::uint8_t i = setup.index_low();
            std::lock_guard lock(target.control_mutex);
            // An interface beyond alt_settings reads as alternate 0.
            const std::array<std::uint8_t, 1> value{i < target.alt_settings.size() ? target.alt_settings[i]
                                                                                    : std::uint8_t{0}};
            return ControlReply::bytes(value, n);
        }
        case request::kSetInterface: {
            const std::uint8_t i = setup.index_low();
            const std::uint8_t a = setup.value_low();
            // Only interfaces below both bounds are recorded, yet interface_selected runs for any
            // index, outside the lock.
            if (i < target.settable_interfaces && i < target.alt_settings.size()) {
                std::lock_guard lock(target.control_mutex);
                target.alt_settings[i] = a;
            }
            if (target.interface_selected) target.interface_selected(i, a);
            return ControlReply::ok();
        }
        default: return ControlReply::stall();
    }
}

std::vector<std::uint8_t> control_ret_submit(std::uint32_t seqnum, std::uint32_t direction, const ControlReply& reply) {
    // OUT replies report actual_length and carry no data.
    if (direction != kDirIn) return ret_submit(seqnum, reply.status, reply.actual_length, {});
    // An IN reply's actual length counts the bytes that follow it; a host-to-device request sent
    // as an IN URB would otherwise announce bytes that never come and desynchronise the stream.
    return ret_submit(seqnum, reply.status, static_cast<std::uint32_t>(reply.data.size()), reply.data);
}

ControlReply sampling_frequency_request(const SetupPacket& setup, std::size_t n, std::uint32_t transfer_buffer_length,
                                        std::span<const std::uint8_t> out_data, std::uint32_t& sample_rate) {
    if (setup.device_to_host()) {
        // Three little-endian bytes: 48000 is 0x00BB80 and is sent as 80 BB 00.
        const std::array<std::uint8_t, 3> rate{static_cast<std::uint8_t>(sample_rate),
                                               static_cast<std::uint8_t>(sample_rate >> 8),
                                               static_cast<std::uint8_t>(sample_rate >> 16)};
        return ControlReply::bytes(rate, n);
    }
    if (out_data.size() >= 3) {
        const std::uint32_t rate = out_data[0] | out_data[1] << 8 | out_data[2] << 16;
        // Writes shorter than three bytes or of rate 0 leave the rate unchanged, and both still
        // succeed with the full transfer length.
        if (rate != 0) sample_rate = rate;
    }
    return ControlReply::ok(transfer_buffer_length);
}

ControlReply feature_unit_request(const SetupPacket& setup, std::size_t n, std::uint32_t transfer_buffer_length,
                                  std::span<const std::uint8_t> out_data, FeatureUnit unit) {
    const std::uint8_t selector = setup.value_high();
    // Any control other than mute and volume stalls.
    if (selector != 1 && selector != 2) return ControlReply::stall();
    const bool mute = selector == 1;
    if (setup.request == request::kSetCur) {
        // SET_CUR must be host-to-device; every GET request must be device-to-host.
        if (setup.device_to_host()) return ControlReply::stall();
        // Writes go through the references in FeatureUnit, into the caller's fields.
        if (mute && !out_data.empty()) unit.mute = out_data[0] != 0;
        if (!mute && out_data.size() >= 2) unit.volume = static_cast<std::int16_t>(out_data[0] | out_data[1] << 8);
        return ControlReply::ok(transfer_buffer_length);
    }
    if (!setup.device_to_host()) return ControlReply::stall();
    auto word = [n](std::int16_t v) {
        const std::array<std::uint8_t, 2> le{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        return ControlReply::bytes(le, n);
    };
    switch (setup.request) {
        case request::kGetCur:
            if (mute) {
                const std::array<std::uint8_t, 1> flag{static_cast<std::uint8_t>(unit.mute ? 1 : 0)};
                return ControlReply::bytes(flag, n);
            }
            return word(unit.volume);
        // The range is -16384 to 0 in 1/256 dB (-64 dB to 0 dB) with a step of 256 (1 dB); mute
        // has no range and stalls.
        case request::kGetMin: return mute ? ControlReply::stall() : word(static_cast<std::int16_t>(-16384));
        case request::kGetMax: return mute ? ControlReply::stall() : word(0);
        case request::kGetRes: return mute ? ControlReply::stall() : word(256);
        default: return ControlReply::stall();
    }
}

float volume_gain(std::int16_t volume, bool muted) {
    if (muted || volume < -16383) return 0.0f;
    // -1536 is -6 dB, so the gain is 10^(-6/20), about 0.501; -16384 gives 0 by the check above.
    const double g = std::pow(10.0, (volume / 256.0) / 20.0);
    return static_cast<float>(std::clamp(g, 0.0, 2.0));
}

// The speaker factor maps int16 samples to floats; the mic factor maps floats back to the int16
// scale.
float AudioControls::speaker_factor() const { return volume_gain(speaker_volume, speaker_mute) / 32768.0f; }
float AudioControls::mic_factor() const { return volume_gain(mic_volume, mic_mute) * 32767.0f; }

std::vector<std::uint8_t> utf16_descriptor(std::string_view text) {
    std::u16string units = common::utf8_to_utf16(text);
    // 126 units give a bLength of 254, which still fits the length byte.
    if (units.size() > 126) units.resize(126);
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 + 2 * units.size()), 0x03};
    for (char16_t u : units) {
        out.push_back(static_cast<std::uint8_t>(u));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

}  // namespace tindrale::emu::usbip
