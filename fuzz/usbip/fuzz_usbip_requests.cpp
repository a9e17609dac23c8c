// Arbitrary bytes as the URB stream of an imported USB/IP client: the request parser, then the
// virtual DualSense's or a virtual audio device's answers to what it accepts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "emu/audio_device/device.h"
#include "emu/dualsense/slot.h"
#include "emu/usbip/wire.h"

using namespace tindrale::emu;

namespace {

std::shared_ptr<usbip::UsbipDevice> device_for(std::uint8_t selector) {
    auto audio = selector & 0x10 ? tindrale::engine::make_bt_audio_shared() : nullptr;
    switch (selector & 0x03) {
        case 0:
            return std::make_shared<dualsense::DualSenseSlot>("TINDRALE-VDS-0001",
                                                              std::array<std::uint8_t, 6>{2, 0x4B, 0x56, 0x58, 0, 1},
                                                              std::nullopt, audio);
        default:
            return std::make_shared<audio_device::AudioDevice>(
                static_cast<audio_device::VirtualAudioKind>((selector & 0x03) - 1), audio);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto device = device_for(data[0]);
    usbip::UrbLoopState loop(usbip::Clock::now());
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    for (int i = 0; i < 64 && !rest.empty(); ++i) {
        auto urb = usbip::parse_urb(rest);
        if (!urb) return 0;
        if (urb->size > rest.size()) std::abort();
        const usbip::UrbHeader& h = urb->header;
        if (h.command == usbip::kCmdUnlink) {
            device->unlink(h.unlink_seqnum());
        } else {
            if (urb->out_data.size() > usbip::kMaxOutData || urb->packets.size() > usbip::kMaxIsoPackets) std::abort();
            const auto reply = device->submit(h, urb->out_data, urb->packets, loop);
            if (reply) {
                if (reply->size() < usbip::kUrbHeaderLen) std::abort();
                const std::uint32_t actual = usbip::load_be32(*reply, 24);
                const std::size_t data_bytes = reply->size() - usbip::kUrbHeaderLen;
                // IN replies carry exactly their actual length; control data never exceeds what was asked.
                if (h.direction == usbip::kDirIn && data_bytes != actual) std::abort();
                if (h.ep == 0 && h.direction == usbip::kDirIn && actual > h.transfer_buffer_length) std::abort();
            }
        }
        rest = rest.subspan(urb->size);
    }
    // Due requests complete; without a client each round ends at its first reply. Once every one
    // is gone, the queues must count nothing.
    const auto iso_waiting = [&] { return device->iso_out.load().requests + device->iso_in.load().requests; };
    for (int i = 0; i < 2 * 64 && iso_waiting() > 0; ++i)
        device->complete_due(usbip::Clock::now() + std::chrono::seconds(10));
    if (device->iso_out.load() != usbip::QueueLoad{} || device->iso_in.load() != usbip::QueueLoad{}) std::abort();
    device->reset_streams();
    if (device->queued() != usbip::QueueLoad{}) std::abort();
    return 0;
}
