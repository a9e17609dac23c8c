/*
 * Turns engine pad state into 64-byte USB input reports and serves a virtual DualSense's USB/IP
 * requests, sending each URB on by endpoint: 0 for control, 1 and 2 for the isochronous speaker
 * and microphone streams, 3 for output reports in and 4 for input reports out. An interrupt-IN
 * request is answered at once only when a report newer than the last one delivered is waiting;
 * otherwise it is queued until submit_state answers the oldest one. Output reports are merged into
 * one pending feedback that take_feedback hands over and clears. Three mutexes split the shared
 * state: report_mutex_ covers the report, its counters and the IN queue; control_mutex_ covers the
 * control state; output_mutex_ covers the pending feedback.
 */
#include "emu/dualsense/slot.h"

#include <algorithm>

#include "common/byte_order.h"
#include "common/log.h"
#include "emu/dualsense/descriptors.h"
#include "emu/usbip/audio_stream.h"
#include "protocol/report_error.h"
#include "protocol/report_layout.h"

namespace tindrale::emu::dualsense {

namespace {

constexpr const char* kLog = "tindrale::emu::dualsense::usbip";

namespace in = protocol::input_data;
namespace out = protocol::output_payload;

// Turns an offset within the input data into an index into the whole USB report by adding the
// offset at which the data starts.
constexpr std::size_t at(std::size_t data_offset) { return protocol::kUsbInputDataOffset + data_offset; }
// The sequence byte is repeated after the touch points.
constexpr std::size_t kSequenceCopy = 41;
// Channel counts handed to the audio helpers for the speaker and microphone streams; kMicMaxPacket
// caps each microphone packet that complete_in fills.
constexpr std::size_t kSpeakerChannels = 4;
constexpr std::size_t kMicChannels = 2;
constexpr std::size_t kMicMaxPacket = 192;

// Packs one touch point into four bytes: the id, with the inactive bit set when the finger is up,
// then the 12-bit x and y sharing the middle byte. For example, x=0x3A5 and y=0x1C2 give 0xA5,
// 0x23 and 0x1C.
void put_touch(InputReport& r, std::size_t offset, const protocol::TouchPoint& t) {
    r[offset] = static_cast<std::uint8_t>((t.id & in::touch_bits::kIdMask) | (t.active ? 0 : in::touch_bits::kInactive));
    r[offset + 1] = static_cast<std::uint8_t>(t.x);
    r[offset + 2] = static_cast<std::uint8_t>(((t.x >> 8) & 0x0F) | ((t.y & 0x0F) << 4));
    r[offset + 3] = static_cast<std::uint8_t>(t.y >> 4);
}

// The charge level is percent/10, clamped to 10, so 57% gives 5 and 255 also gives 10. Discharging
// sends that level alone and Charging ORs in 0x10 (57% charging is 0x15); the other states send
// fixed bytes.
std::uint8_t battery_byte(protocol::BatteryState state, std::uint8_t percent) {
    const auto level = static_cast<std::uint8_t>(std::min(percent / 10, 10));
    switch (state) {
        case protocol::BatteryState::Discharging: return level;
        case protocol::BatteryState::Charging: return static_cast<std::uint8_t>(level | 0x10);
        case protocol::BatteryState::Full: return 0x2A;
        case protocol::BatteryState::Error: return 0xA0;
        case protocol::BatteryState::Unknown: return 0xF0;
    }
    // Reached only for a value outside the enumerators, which is then reported like Unknown.
    return 0xF0;
}

// A successful reply whose actual length is the size of the data sent.
std::vector<std::uint8_t> reply_bytes(std::uint32_t seqnum, std::span<const std::uint8_t> data) {
    return usbip::ret_submit(seqnum, 0, static_cast<std::uint32_t>(data.size()), data);
}

std::vector<std::uint8_t> stall(std::uint32_t seqnum) { return usbip::ret_submit(seqnum, usbip::kStatusStall, 0, {}); }

}  // namespace

// The four bytes filled from the left stick X are the four axes that build_input_report writes one
// by one; every other byte stays zero. Byte 0x2A is the same one battery_byte gives for Full.
InputReport neutral_input_report() {
    InputReport r{};
    r[0] = protocol::kUsbInputReportId;
    std::fill_n(r.begin() + at(in::kLeftStickX), 4, engine::kStickCentre);
    r[at(in::kHatAndFaceButtons)] = protocol::kHatNone;
    r[at(in::kTouchPoint1)] = in::touch_bits::kInactive;
    r[at(in::kTouchPoint2)] = in::touch_bits::kInactive;
    r[at(in::kBattery)] = 0x2A;
    return r;
}

// Every byte not written here stays zero, so nothing from the previous report carries over.
InputReport build_input_report(const engine::PadState& s) {
    InputReport r{};
    r[0] = protocol::kUsbInputReportId;
    r[at(in::kLeftStickX)] = s.sticks[engine::kLeftX];
    r[at(in::kLeftStickY)] = s.sticks[engine::kLeftY];
    r[at(in::kRightStickX)] = s.sticks[engine::kRightX];
    r[at(in::kRightStickY)] = s.sticks[engine::kRightY];
    r[at(in::kL2)] = s.l2;
    r[at(in::kR2)] = s.r2;
    r[at(in::kSequence)] = s.sequence;
    // kSequenceCopy already indexes the whole report, so it does not go through at().
    r[kSequenceCopy] = s.sequence;
    // The hat takes the low nibble and button bits 0–3 the high nibble; bits 4–11 fill the next
    // byte through the truncating cast.
    r[at(in::kHatAndFaceButtons)] = static_cast<std::uint8_t>((s.hat & 0x0F) | ((s.buttons & 0x0F) << 4));
    r[at(in::kShoulderAndStickButtons)] = static_cast<std::uint8_t>(s.buttons >> 4);
    // Button bits 12–14 go to the low three bits and bits 15–18 to the high nibble, so a button
    // mask of 1<<15 alone gives 0x10.
    r[at(in::kSystemButtons)] = static_cast<std::uint8_t>(((s.buttons >> 12) & 0x07) | (((s.buttons >> 15) & 0x0F) << 4));
    const std::array<std::int16_t, 6> motion{s.gyro_raw[0], s.gyro_raw[1], s.gyro_raw[2],
                                             s.accel[0],    s.accel[1],    s.accel[2]};
    // Three gyro axes and then three accelerometer axes, stored as little-endian 16-bit words two
    // bytes apart; the signed values are cast bit for bit.
    for (std::size_t i = 0; i < motion.size(); ++i)
        common::store_le<std::uint16_t>(r, at(in::kGyroPitch) + 2 * i, static_cast<std::uint16_t>(motion[i]));
    // The 32-bit timestamp is written as two little-endian halves, which together form one
    // little-endian 32-bit value.
    common::store_le<std::uint16_t>(r, at(in::kSensorTimestamp), static_cast<std::uint16_t>(s.sensor_timestamp));
    common::store_le<std::uint16_t>(r, at(in::kSensorTimestamp) + 2, static_cast<std::uint16_t>(s.sensor_timestamp >> 16));
    put_touch(r, at(in::kTouchPoint1), s.touch[0]);
    put_touch(r, at(in::kTouchPoint2), s.touch[1]);
    r[at(in::kBattery)] = battery_byte(s.battery_state, s.battery_percent);
    r[at(in::kHeadsetFlags)] = static_cast<std::uint8_t>((s.headphones ? in::headset_bits::kHeadphones : 0) |
                                                         (s.headset_mic ? in::headset_bits::kHeadsetMic : 0) |
                                                         (s.mic_muted ? in::headset_bits::kMicMuted : 0));
    return r;
}

// With report_counter_ at 1 and delivered_counter_ at 0, the first interrupt-IN request gets this
// neutral report at once.
DualSenseSlot::DualSenseSlot(std::string serial, std::array<std::uint8_t, 6> mac,
                             std::optional<protocol::calibration::RawReport> raw_calibration,
                             std::shared_ptr<engine::BtAudioShared> audio)
    : serial_(std::move(serial)),
      mac_(mac),
      raw_calibration_(raw_calibration),
      audio_(std::move(audio)),
      input_report_(neutral_input_report()) {}

void DualSenseSlot::append_device_record(std::vector<std::uint8_t>& out) const {
    usbip::DeviceRecord record;
    // For example, busnum 1 and bus_id "1-1" give the path /sys/devices/tindrale/usb1/1-1.
    record.path = "/sys/devices/tindrale/usb" + std::to_string(busnum) + "/" + bus_id;
    record.bus_id = bus_id;
    record.busnum = busnum;
    record.devnum = devnum;
    record.vendor = kVendorId;
    record.product = kProductId;
    record.num_interfaces = static_cast<std::uint8_t>(kInterfaces.size());
    usbip::append_device_record(out, record);
}

std::vector<usbip::InterfaceRecord> DualSenseSlot::interface_records() const {
    return {kInterfaces.begin(), kInterfaces.end()};
}

// Returns the reply bytes to send now, or nothing when the request has been queued and will be
// answered later. A wrong direction, or an isochronous request without packets, is stalled.
std::optional<std::vector<std::uint8_t>> DualSenseSlot::submit(const usbip::UrbHeader& h,
                                                               std::span<const std::uint8_t> out_data,
                                                               std::vector<usbip::IsoPacket>& packets,
                                                               usbip::UrbLoopState& loop) {
    switch (h.ep) {
        case 0: return usbip::control_ret_submit(h.seqnum, h.direction, control_request(h, out_data));
        case 1: {
            if (h.direction != usbip::kDirOut || packets.empty()) return stall(h.seqnum);
            float factor = 0.0f;
            // Without shared audio the factor stays 0 and the control lock is never taken.
            if (audio_) {
                std::lock_guard lock(control_mutex_);
                factor = control_.audio.speaker_factor();
            }
            usbip::queue_speaker_request(*this, h, out_data, packets, loop, audio_.get(), kSpeakerChannels, factor);
            return std::nullopt;
        }
        case 2:
            if (h.direction != usbip::kDirIn || packets.empty()) return stall(h.seqnum);
            usbip::queue_mic_request(*this, h, packets, loop);
            return std::nullopt;
        case 3:
            if (h.direction != usbip::kDirOut) return stall(h.seqnum);
            handle_output_report(protocol::kUsbOutputReportId, out_data);
            // Acknowledges the whole OUT transfer, whether the output report was used or ignored.
            return usbip::ret_submit(h.seqnum, 0, h.transfer_buffer_length, {});
        case 4:
            if (h.direction != usbip::kDirIn) return stall(h.seqnum);
            return interrupt_in(h);
        default: return stall(h.seqnum);
    }
}

// The reply length is clipped to the 64-byte report. A request is queued when no newer report
// exists, and also whenever others are already waiting, so replies keep their arrival order.
std::optional<std::vector<std::uint8_t>> DualSenseSlot::interrupt_in(const usbip::UrbHeader& h) {
    const std::size_t length = std::min<std::size_t>(h.transfer_buffer_length, kInputReportLen);
    InputReport copy;
    {
        std::lock_guard lock(report_mutex_);
        if (report_counter_ <= delivered_counter_ || !interrupt_in_queue_.empty()) {
            interrupt_in_queue_.push_back({length, h.seqnum, h.wire_size()});
            // The wire size is counted here so that queued() can report the bytes held, and
            // take_interrupt_in subtracts it again.
            interrupt_in_bytes_ += h.wire_size();
            return std::nullopt;
        }
        delivered_counter_ = report_counter_;
        copy = input_report_;
    }
    // The report is copied under the lock, but the reply is built after it is released.
    return reply_bytes(h.seqnum, std::span(copy.data(), length));
}

// The report is built before the lock is taken, and the write happens after the lock is released.
// At most one waiting request, the oldest, is answered per new state; the others wait for the next
// states.
void DualSenseSlot::submit_state(const engine::PadState& state) {
    const InputReport report = build_input_report(state);
    std::optional<PendingInterruptIn> request;
    {
        std::lock_guard lock(report_mutex_);
        input_report_ = report;
        ++report_counter_;
        if (!interrupt_in_queue_.empty()) {
            request = take_interrupt_in(interrupt_in_queue_.begin());
            delivered_counter_ = report_counter_;
        }
    }
    if (!request) return;
    const auto reply = reply_bytes(request->seqnum, std::span(report.data(), request->length));
    // Only a Failed write counts as a dropped report; a write error of any other kind is ignored.
    if (auto written = writer.write(reply); !written && written.error().kind == usbip::WriteError::Kind::Failed) {
        // The writer has shut the connection down; the client's handler ends with it.
        ++dropped_reports_;
        log::trace(kLog, "failed to push interrupt IN report", {{"bus_id", bus_id}, {"err", written.error().text}});
    }
}

// The exchange leaves nothing pending, so each merged set of changes is handed over once.
std::optional<engine::TargetFeedback> DualSenseSlot::take_feedback() {
    std::lock_guard lock(output_mutex_);
    return std::exchange(pending_output_, std::nullopt);
}

// Takes either a complete report that starts with the output id (a shorter one is logged and
// dropped) or, when the caller's report_id is the output id, a bare payload that gets the id
// prepended. Anything else is ignored.
void DualSenseSlot::handle_output_report(std::uint8_t report_id, std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    std::array<std::uint8_t, protocol::kUsbOutputReportLen> report{};
    if (data[0] == protocol::kUsbOutputReportId) {
        if (data.size() < protocol::kUsbOutputReportLen) {
            const protocol::ReportParseError error =
                protocol::ReportParseError::too_short(protocol::kUsbOutputReportLen, data.size());
            log::trace(kLog, "ignored malformed output report 0x02", {{"bus_id", bus_id}, {"err", error.to_string()}});
            return;
        }
        std::copy_n(data.begin(), report.size(), report.begin());
    } else if (report_id == protocol::kUsbOutputReportId && data.size() >= protocol::kOutputPayloadLen) {
        report[0] = protocol::kUsbOutputReportId;
        std::copy_n(data.begin(), protocol::kOutputPayloadLen, report.begin() + 1);
    } else {
        return;
    }
    const auto byte = [&](std::size_t payload_offset) { return report[protocol::kUsbPayloadOffset + payload_offset]; };
    const std::uint8_t flags0 = byte(out::kValidFlags0);
    const std::uint8_t flags1 = byte(out::kValidFlags1);
    const bool motors = (flags0 & out::valid0::kMotors) != 0;
    const bool lightbar = (flags1 & out::valid1::kLightbar) != 0;
    const bool leds = (flags1 & out::valid1::kPlayerLeds) != 0;
    const bool right_trigger = (flags0 & out::valid0::kRightTrigger) != 0;
    const bool left_trigger = (flags0 & out::valid0::kLeftTrigger) != 0;
    // A report with none of these valid flags leaves the pending feedback untouched, so no empty
    // feedback is created.
    if (!motors && !lightbar && !leds && !right_trigger && !left_trigger) return;
    const auto block = [&](std::size_t offset) {
        protocol::TriggerBlock b{};
        std::copy_n(report.begin() + static_cast<std::ptrdiff_t>(protocol::kUsbPayloadOffset + offset), b.size(),
                    b.begin());
        return b;
    };
    std::lock_guard lock(output_mutex_);
    // Merges into feedback not yet taken, so a motors-only report followed by a lightbar-only one
    // hands over both.
    engine::TargetFeedback& f = pending_output_ ? *pending_output_ : pending_output_.emplace();
    if (motors) f.rumble = engine::TargetFeedback::Motors{byte(out::kLeftMotor), byte(out::kRightMotor)};
    if (lightbar) f.lightbar = {byte(out::kLightbarRed), byte(out::kLightbarGreen), byte(out::kLightbarBlue)};
    if (leds) f.player_leds = static_cast<std::uint8_t>(byte(out::kPlayerLeds) & out::kPlayerLedMask);
    if (right_trigger) f.right_trigger = block(out::kRightTriggerBlock);
    if (left_trigger) f.left_trigger = block(out::kLeftTriggerBlock);
}

// A waiting interrupt-IN request is removed without a reply; any other sequence number goes to the
// base class.
bool DualSenseSlot::unlink(std::uint32_t seqnum) {
    {
        std::lock_guard lock(report_mutex_);
        const auto it = std::find_if(interrupt_in_queue_.begin(), interrupt_in_queue_.end(),
                                     [&](const PendingInterruptIn& p) { return p.seqnum == seqnum; });
        if (it != interrupt_in_queue_.end()) {
            take_interrupt_in(it);
            return true;
        }
    }
    return UsbipDevice::unlink(seqnum);
}

std::vector<std::uint8_t> DualSenseSlot::complete_in(std::vector<usbip::IsoPacket>& packets) {
    float factor = 0.0f;
    if (audio_) {
        std::lock_guard lock(control_mutex_);
        factor = control_.audio.mic_factor();
    }
    return usbip::fill_mic_request(audio_.get(), packets, kMicMaxPacket, kMicChannels, factor);
}

// The request is copied before the erase because erase invalidates the iterator.
DualSenseSlot::PendingInterruptIn DualSenseSlot::take_interrupt_in(std::deque<PendingInterruptIn>::iterator it) {
    const PendingInterruptIn request = *it;
    interrupt_in_queue_.erase(it);
    interrupt_in_bytes_ -= request.wire_bytes;
    return request;
}

// Waiting interrupt-IN requests are dropped without replies, while the report counters are kept,
// so the next request still gets the current report only if it is newer than the last one
// delivered.
void DualSenseSlot::reset_streams() {
    {
        std::lock_guard lock(report_mutex_);
        interrupt_in_queue_.clear();
        interrupt_in_bytes_ = 0;
    }
    UsbipDevice::reset_streams();
    if (audio_) usbip::reset_audio_link(*audio_);
}

// The load from the base class plus the waiting interrupt-IN requests and their wire bytes.
usbip::QueueLoad DualSenseSlot::queued() const {
    usbip::QueueLoad load = UsbipDevice::queued();
    std::lock_guard lock(report_mutex_);
    load += {interrupt_in_queue_.size(), interrupt_in_bytes_};
    return load;
}

ControlState DualSenseSlot::control() const {
    std::lock_guard lock(control_mutex_);
    return control_;
}

// Requests of type 0 (standard) and 1 (class) are served; vendor and reserved types are stalled.
usbip::ControlReply DualSenseSlot::control_request(const usbip::UrbHeader& h, std::span<const std::uint8_t> out_data) {
    const auto setup = usbip::SetupPacket::parse(h.setup);
    const std::size_t n = usbip::reply_limit(setup, h.transfer_buffer_length);
    switch (setup.type()) {
        case 0: return standard_request(setup, n);
        case 1: return class_request(setup, n, h.transfer_buffer_length, out_data);
        default: return usbip::ControlReply::stall();
    }
}

usbip::ControlReply DualSenseSlot::standard_request(const usbip::SetupPacket& setup, std::size_t n) {
    // The helper gets the control mutex along with references into control_, and does its own
    // locking while it reads or changes them.
    const usbip::StandardRequestTarget target{
        control_mutex_,
        control_.configuration,
        control_.alt_settings,
        control_.alt_settings.size(),
        [this](std::uint8_t type, std::uint8_t index) -> std::optional<std::vector<std::uint8_t>> {
            const auto copy = [](std::span<const std::uint8_t> bytes) {
                return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
            };
            // Standard USB and HID descriptor type codes; any other type is answered with nothing.
            switch (type) {
                case 1: return copy(kDeviceDescriptor);
                case 2: return copy(kConfigurationDescriptor);  // whatever the index
                case 3: return string_descriptor(index, serial_);
                case 0x21: return copy(kHidDescriptor);
                case 0x22: return copy(kHidReportDescriptor);
                default: return std::nullopt;
            }
        },
        [this](std::uint8_t interface, std::uint8_t alternate) {
            // Interface 1 is the speaker stream and interface 2 the microphone; alternate setting
            // 1 turns a stream on, and switching the speaker back to 0 also empties its queued
            // audio.
            if (!audio_) return;
            if (interface == 1) {
                audio_->speaker_stream_active.set(alternate == 1);
                if (alternate == 0) usbip::clear_audio_queues(*audio_);
            }
            if (interface == 2) audio_->mic_stream_active.set(alternate == 1);
        }};
    return usbip::standard_request(setup, n, target);
}

usbip::ControlReply DualSenseSlot::class_request(const usbip::SetupPacket& setup, std::size_t n,
                                                 std::uint32_t transfer_length,
                                                 std::span<const std::uint8_t> out_data) {
    using usbip::ControlReply;
    // An endpoint-recipient request with value high byte 1 sets or reads the sample rate.
    // Interface requests for entity 2 (speaker) or 5 (microphone) act on the mute and volume of
    // that direction, passed by reference while the lock is held.
    if (setup.recipient() == 2 && setup.value_high() == 1) {
        std::lock_guard lock(control_mutex_);
        return usbip::sampling_frequency_request(setup, n, transfer_length, out_data, control_.audio.sample_rate);
    }
    if (setup.recipient() == 1 && setup.index_low() == 0 && (setup.index_high() == 2 || setup.index_high() == 5)) {
        std::lock_guard lock(control_mutex_);
        usbip::AudioControls& a = control_.audio;
        const bool speaker = setup.index_high() == 2;
        return usbip::feature_unit_request(setup, n, transfer_length, out_data,
                                           {speaker ? a.speaker_mute : a.mic_mute, speaker ? a.speaker_volume : a.mic_volume});
    }
    switch (setup.request) {
        case 0x01: {  // GET_REPORT
            const std::uint8_t type = setup.value_high();
            // Report type 1 returns the current input report and type 3 a feature report; any
            // other type is stalled.
            if (type == 1) {
                InputReport copy;
                {
                    std::lock_guard lock(report_mutex_);
                    copy = input_report_;
                }
                return ControlReply::bytes(copy, n);
            }
            if (type == 3) return ControlReply::bytes(feature_report(setup.value_low(), n, mac_, raw_calibration_), n);
            return ControlReply::stall();
        }
        case 0x02: {  // GET_IDLE
            std::lock_guard lock(control_mutex_);
            const std::array<std::uint8_t, 1> value{control_.idle_rate};
            return ControlReply::bytes(value, n);
        }
        case 0x03: {  // GET_PROTOCOL
            std::lock_guard lock(control_mutex_);
            const std::array<std::uint8_t, 1> value{control_.protocol};
            return ControlReply::bytes(value, n);
        }
        case 0x09:  // SET_REPORT
            // A SET_REPORT that is neither of output type nor starts with the output id is still
            // acknowledged, and its data is dropped.
            if (setup.value_high() == 2 || (!out_data.empty() && out_data[0] == protocol::kUsbOutputReportId))
                handle_output_report(setup.value_low(), out_data);
            return ControlReply::ok(transfer_length);
        case 0x0A: {  // SET_IDLE
            std::lock_guard lock(control_mutex_);
            // The idle rate comes from the high byte of wValue, while SET_PROTOCOL below reads the
            // low byte.
            control_.idle_rate = setup.value_high();
            return ControlReply::ok();
        }
        case 0x0B: {  // SET_PROTOCOL
            std::lock_guard lock(control_mutex_);
            control_.protocol = setup.value_low();
            return ControlReply::ok();
        }
        default: return ControlReply::stall();
    }
}

}  // namespace tindrale::emu::dualsense
