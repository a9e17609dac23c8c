#pragma once
// The virtual DualSense behind its USB/IP slot: control requests, the interrupt endpoints with
// the input and output reports, and the isochronous audio endpoints.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "emu/usbip/control.h"
#include "emu/usbip/device.h"
#include "engine/session/bt_audio_state.h"
#include "engine/session/pad_state.h"
#include "engine/session/virtual_target.h"
#include "protocol/calibration.h"

namespace tindrale::emu::dualsense {

inline constexpr std::size_t kInputReportLen = 64;
using InputReport = std::array<std::uint8_t, kInputReportLen>;

// The report before the first state arrives: sticks centred, hat released, both touch points
// inactive, battery full.
InputReport neutral_input_report();
InputReport build_input_report(const engine::PadState& state);

struct ControlState {
    std::array<std::uint8_t, 4> alt_settings{};
    usbip::AudioControls audio;
    std::uint8_t configuration = 1;
    std::uint8_t idle_rate = 0;
    std::uint8_t protocol = 1;
};

class DualSenseSlot final : public usbip::UsbipDevice {
public:
    DualSenseSlot(std::string serial, std::array<std::uint8_t, 6> mac,
                  std::optional<protocol::calibration::RawReport> raw_calibration,
                  std::shared_ptr<engine::BtAudioShared> audio);

    void append_device_record(std::vector<std::uint8_t>& out) const override;
    std::vector<usbip::InterfaceRecord> interface_records() const override;
    std::optional<std::vector<std::uint8_t>> submit(const usbip::UrbHeader& header,
                                                    std::span<const std::uint8_t> out_data,
                                                    std::vector<usbip::IsoPacket>& packets,
                                                    usbip::UrbLoopState& loop) override;
    bool unlink(std::uint32_t seqnum) override;
    std::vector<std::uint8_t> complete_in(std::vector<usbip::IsoPacket>& packets) override;
    void reset_streams() override;
    usbip::QueueLoad queued() const override;

    // The session's side: a new input report, answering the oldest waiting interrupt-IN
    // request; and the host's output requests, taken once.
    void submit_state(const engine::PadState& state);
    std::optional<engine::TargetFeedback> take_feedback();
    // An output report from the interrupt-OUT endpoint (id 2) or a HID SET_REPORT.
    void handle_output_report(std::uint8_t report_id, std::span<const std::uint8_t> data);

    // Reports made while the client could not take them (its connection is then ended).
    std::uint64_t dropped_reports() const { return dropped_reports_; }
    ControlState control() const;

    const std::string& serial() const { return serial_; }
    const std::shared_ptr<engine::BtAudioShared>& audio() const { return audio_; }

private:
    usbip::ControlReply control_request(const usbip::UrbHeader& header, std::span<const std::uint8_t> out_data);
    usbip::ControlReply standard_request(const usbip::SetupPacket& setup, std::size_t n);
    usbip::ControlReply class_request(const usbip::SetupPacket& setup, std::size_t n, std::uint32_t transfer_length,
                                      std::span<const std::uint8_t> out_data);
    std::optional<std::vector<std::uint8_t>> interrupt_in(const usbip::UrbHeader& header);

    struct PendingInterruptIn {
        std::size_t length = 0;
        std::uint32_t seqnum = 0;
        std::size_t wire_bytes = 0;
    };
    // Takes a request out of the queue; the caller holds `report_mutex_`.
    PendingInterruptIn take_interrupt_in(std::deque<PendingInterruptIn>::iterator it);

    const std::string serial_;
    const std::array<std::uint8_t, 6> mac_;
    const std::optional<protocol::calibration::RawReport> raw_calibration_;
    const std::shared_ptr<engine::BtAudioShared> audio_;

    mutable std::mutex report_mutex_;
    std::deque<PendingInterruptIn> interrupt_in_queue_;
    std::size_t interrupt_in_bytes_ = 0;
    InputReport input_report_;
    std::uint64_t report_counter_ = 1;
    std::uint64_t delivered_counter_ = 0;

    mutable std::mutex control_mutex_;
    ControlState control_;

    std::mutex output_mutex_;
    std::optional<engine::TargetFeedback> pending_output_;

    std::atomic<std::uint64_t> dropped_reports_{0};
};

}  // namespace tindrale::emu::dualsense
