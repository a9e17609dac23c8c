/*
 * Describes the virtual USB audio device for each VirtualAudioKind: its display name, product id,
 * which streams it has, its device, configuration and string descriptors, and the record it is
 * listed with on the USB/IP wire. Every function switches on the kind and falls back to the Both
 * values when the enum holds anything outside its three named members, so no caller gets an empty
 * answer for a kind. The streams are numbered from interface 1: the speaker takes 1 when present
 * and the microphone follows it.
 */
#include "emu/audio_device/descriptors.h"

#include "emu/usbip/control.h"
#include "emu/usbip/wire.h"

namespace tindrale::emu::audio_device {

std::string_view kind_name(VirtualAudioKind kind) {
    switch (kind) {
        case VirtualAudioKind::SpeakerOnly: return "SpeakerOnly";
        case VirtualAudioKind::MicOnly: return "MicOnly";
        case VirtualAudioKind::Both: return "Both";
    }
    return "Both";
}

std::uint16_t product_id(VirtualAudioKind kind) {
    switch (kind) {
        case VirtualAudioKind::SpeakerOnly: return 0xD5A1;
        case VirtualAudioKind::MicOnly: return 0xD5A2;
        case VirtualAudioKind::Both: return 0xD5A0;
    }
    return 0xD5A0;
}

bool has_speaker(VirtualAudioKind kind) { return kind != VirtualAudioKind::MicOnly; }
bool has_mic(VirtualAudioKind kind) { return kind != VirtualAudioKind::SpeakerOnly; }
// With both streams the microphone follows the speaker at interface 2; MicOnly has no speaker, so
// its microphone takes 1.
std::uint8_t mic_interface(VirtualAudioKind kind) { return kind == VirtualAudioKind::Both ? 2 : 1; }
// One interface ahead of the streams plus one per stream: 3 for Both, 2 for either single kind.
std::uint8_t interface_count(VirtualAudioKind kind) { return kind == VirtualAudioKind::Both ? 3 : 2; }

std::array<std::uint8_t, 18> device_descriptor(VirtualAudioKind kind) {
    const std::uint16_t product = product_id(kind);
    // The product id is written low byte first at index 10 and high byte at 11; for example 0xD5A1
    // gives 0xA1 then 0xD5.
    return {0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x40, 0x09, 0x12, static_cast<std::uint8_t>(product),
            static_cast<std::uint8_t>(product >> 8), 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
}

// The span refers to the named table for the kind rather than to a copy.
std::span<const std::uint8_t> configuration_descriptor(VirtualAudioKind kind) {
    switch (kind) {
        case VirtualAudioKind::SpeakerOnly: return kSpeakerOnlyConfiguration;
        case VirtualAudioKind::MicOnly: return kMicOnlyConfiguration;
        case VirtualAudioKind::Both: return kBothConfiguration;
    }
    return kBothConfiguration;
}

// Index 3 carries a different serial text per kind; any index above 3, or a kind outside the three
// named ones, yields nullopt.
std::optional<std::vector<std::uint8_t>> string_descriptor(std::uint8_t index, VirtualAudioKind kind) {
    switch (index) {
        case 0: return std::vector<std::uint8_t>{0x04, 0x03, 0x09, 0x04};
        case 1: return usbip::utf16_descriptor("Tindrale");
        case 2: return usbip::utf16_descriptor("DualSense Wireless Audio");
        case 3:
            switch (kind) {
                case VirtualAudioKind::SpeakerOnly: return usbip::utf16_descriptor("TINDRALE-VAUDIO-SPK");
                case VirtualAudioKind::MicOnly: return usbip::utf16_descriptor("TINDRALE-VAUDIO-MIC");
                case VirtualAudioKind::Both: return usbip::utf16_descriptor("TINDRALE-VAUDIO-01");
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The bus id "1-1" is the same one the slot later asks the tool to attach, so the two have to stay
// in step.
void write_device_record(std::vector<std::uint8_t>& out, VirtualAudioKind kind) {
    usbip::DeviceRecord record;
    record.path = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
    record.bus_id = "1-1";
    record.vendor = kVendorId;
    record.product = product_id(kind);
    record.num_interfaces = interface_count(kind);
    usbip::append_device_record(out, record);
}

}  // namespace tindrale::emu::audio_device
