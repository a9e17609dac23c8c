#pragma once
// The virtual USB audio device: its control requests and its isochronous speaker and
// microphone streams, and the attached device a Bluetooth session keeps.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "emu/audio_device/descriptors.h"
#include "emu/dualsense/virtual_dualsense.h"
#include "emu/usbip/control.h"
#include "emu/usbip/device.h"
#include "emu/usbip/server.h"
#include "engine/session/bt_audio_state.h"

namespace tindrale::emu::audio_device {

struct ControlState {
    usbip::AudioControls audio;
    std::uint8_t configuration = 1;
    std::array<std::uint8_t, 3> alt_setting{};
};

class AudioDevice final : public usbip::UsbipDevice {
public:
    AudioDevice(VirtualAudioKind kind, std::shared_ptr<engine::BtAudioShared> audio);

    void append_device_record(std::vector<std::uint8_t>& out) const override;
    std::vector<usbip::InterfaceRecord> interface_records() const override;
    std::optional<std::vector<std::uint8_t>> submit(const usbip::UrbHeader& header,
                                                    std::span<const std::uint8_t> out_data,
                                                    std::vector<usbip::IsoPacket>& packets,
                                                    usbip::UrbLoopState& loop) override;
    std::vector<std::uint8_t> complete_in(std::vector<usbip::IsoPacket>& packets) override;
    void reset_streams() override;

    // The answer to a control request on endpoint 0.
    usbip::ControlReply control_request(const usbip::UrbHeader& header, std::span<const std::uint8_t> out_data);
    ControlState control() const;

private:
    usbip::ControlReply standard_request(const usbip::SetupPacket& setup, std::size_t n);

    const VirtualAudioKind kind_;
    const std::shared_ptr<engine::BtAudioShared> audio_;
    mutable std::mutex control_mutex_;
    ControlState control_;
};

// An attached virtual audio device; releasing it detaches it from usbip-win2 and stops its server.
class VirtualAudioDevice {
public:
    VirtualAudioDevice(VirtualAudioKind kind, std::uint32_t vhci_port, std::unique_ptr<usbip::UsbipServer> server,
                       std::shared_ptr<engine::BtAudioShared> audio, std::shared_ptr<dualsense::UsbipDriver> driver);
    ~VirtualAudioDevice();
    VirtualAudioKind kind() const { return kind_; }

private:
    VirtualAudioKind kind_;
    std::optional<std::uint32_t> vhci_port_;
    std::unique_ptr<usbip::UsbipServer> server_;
    std::shared_ptr<engine::BtAudioShared> audio_;
    std::shared_ptr<dualsense::UsbipDriver> driver_;
};

// A server of its own on a free loopback port with the device exported as "1-1".
Result<std::unique_ptr<usbip::UsbipServer>, usbip::ServerError> start_server(
    VirtualAudioKind kind, std::shared_ptr<engine::BtAudioShared> audio);

inline constexpr std::uint8_t kNoKind = 255;

// A session's slot for the device, attached through `driver`.
class VirtualAudioSlot final : public engine::VirtualAudioSlot {
public:
    explicit VirtualAudioSlot(std::shared_ptr<dualsense::UsbipDriver> driver) : driver_(std::move(driver)) {}
    void update(const std::shared_ptr<engine::BtAudioShared>& audio, bool speaker, bool mic,
                bool dualsense_emulation) override;
    const VirtualAudioDevice* device() const { return device_.get(); }

private:
    std::shared_ptr<dualsense::UsbipDriver> driver_;
    std::unique_ptr<VirtualAudioDevice> device_;
    std::uint8_t last_kind_ = kNoKind;
};

// What the target switch's backends take to give every session such a slot.
std::function<std::unique_ptr<engine::VirtualAudioSlot>()> slot_factory(
    std::shared_ptr<dualsense::UsbipDriver> driver = dualsense::system_usbip_driver());

}  // namespace tindrale::emu::audio_device
