#pragma once
// The ViGEmBus driver's I/O control codes and request records, the Xbox 360 and DualShock 4
// input reports built from a PadState, and the feedback answers packed into one word.

#include <array>
#include <cstdint>
#include <span>

#include "engine/session/pad_state.h"
#include "engine/session/virtual_target.h"
#include "vigem/record_layout.h"

namespace tindrale::vigem {

inline constexpr std::uint32_t kIoctlCheckVersion = 0x002AA00C;
inline constexpr std::uint32_t kIoctlPluginTarget = 0x002AA004;
inline constexpr std::uint32_t kIoctlUnplugTarget = 0x002AA008;
inline constexpr std::uint32_t kIoctlWaitDeviceReady = 0x002AA010;
inline constexpr std::uint32_t kIoctlXusbSubmitReport = 0x002AA808;
inline constexpr std::uint32_t kIoctlDs4SubmitReportEx = 0x002AA80C;
inline constexpr std::uint32_t kIoctlXusbRequestNotification = 0x002AE804;
inline constexpr std::uint32_t kIoctlDs4RequestNotification = 0x002AA810;

// Every record starts with its own size and (for all but the version check) the target serial.
std::array<std::uint8_t, kCheckVersionLen> check_version_record();
std::array<std::uint8_t, kPluginLen> plugin_record(std::uint32_t serial, std::uint32_t target_type);
std::array<std::uint8_t, kSerialRecordLen> serial_record(std::uint32_t serial);  // unplug and wait-ready
// Writes size and serial into the header of a record of `record.size()` bytes.
void write_header(std::span<std::uint8_t> record, std::uint32_t serial);

// Stick byte (0..255, 128 centre) to the Xbox 360 axis; Y is inverted.
std::int16_t xusb_axis_x(std::uint8_t v);
std::int16_t xusb_axis_y(std::uint8_t v);
std::uint16_t xusb_buttons(std::uint32_t buttons, std::uint8_t hat);

std::array<std::uint8_t, kXusbReportLen> xusb_report(const engine::PadState& state);
// `packet_counter` is written as given (the caller counts).
std::array<std::uint8_t, kDs4ReportLen> ds4_report(const engine::PadState& state, std::uint8_t packet_counter);

// Notification answers as one word with the "new" flag set, and back as feedback.
inline constexpr std::uint64_t kXusbNewFlag = 1ull << 24;
inline constexpr std::uint64_t kDs4NewFlag = 1ull << 40;
std::uint64_t xusb_slot_value(std::span<const std::uint8_t, kXusbNotificationLen> answer);
std::uint64_t ds4_slot_value(std::span<const std::uint8_t, kDs4NotificationLen> answer);
std::optional<engine::TargetFeedback> xusb_feedback(std::uint64_t slot);
std::optional<engine::TargetFeedback> ds4_feedback(std::uint64_t slot);

}  // namespace tindrale::vigem
