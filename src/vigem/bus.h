#pragma once
// The ViGEmBus client: finding and opening the bus, plugging in virtual Xbox 360 and DualShock 4
// pads, feeding them reports, and the per-pad thread that waits for the game's feedback.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "engine/session/virtual_target.h"
#include "platform/device_io.h"

namespace tindrale::vigem {

using engine::VirtualTargetError;

// The bus's device interface class.
inline constexpr platform::InterfaceClassId kBusInterface{
    0x96E42B22, 0xF5E9, 0x42F8, {0xB0, 0x43, 0xED, 0x0F, 0x93, 0x2F, 0x01, 0x4F}};

// Where the bus is; none when the driver is not installed. Start-up takes a path as the sign that
// ViGEmBus is installed.
Result<std::optional<std::string>, VirtualTargetError> find_bus_path(platform::DeviceAccess& access);

// How long a plug-in, unplug, wait-ready or report request may stay pending before it is cancelled
// and fails: a bus that stops answering must not hold a session (or its stop) for good.
inline constexpr std::chrono::milliseconds kRequestLimit{1000};

// The opened bus with its serial counter, shared by the engine, every session and every target.
class VigemBus final : public engine::VigemConnection, public std::enable_shared_from_this<VigemBus> {
public:
    // Finds and opens the bus and checks its interface version.
    static Result<std::shared_ptr<VigemBus>, VirtualTargetError> open(
        platform::DeviceAccess& access = platform::system_device_access(),
        std::chrono::milliseconds request_limit = kRequestLimit);

    explicit VigemBus(std::shared_ptr<platform::ControlDevice> device,
                      std::chrono::milliseconds request_limit = kRequestLimit)
        : device_(std::move(device)), request_limit_(request_limit) {}
    VigemBus(const VigemBus&) = delete;
    VigemBus& operator=(const VigemBus&) = delete;
    // Cancels whatever this process still has pending on the bus.
    ~VigemBus() override;

    Result<std::unique_ptr<engine::VirtualTarget>, VirtualTargetError> plug_in(engine::VigemKind kind) override;

    platform::ControlDevice& device() const { return *device_; }
    std::chrono::milliseconds request_limit() const { return request_limit_; }
    // One ticket: the counter's value, the counter advancing by one.
    std::uint32_t take_serial_ticket() { return next_serial_.fetch_add(1); }
    // For tests of the counter's wrap.
    void set_next_serial(std::uint32_t next) { next_serial_.store(next); }

private:
    std::shared_ptr<platform::ControlDevice> device_;
    std::chrono::milliseconds request_limit_;
    std::atomic<std::uint32_t> next_serial_{1};
};

// How long the engine's start waits for the bus to answer the version check.
inline constexpr std::chrono::milliseconds kVersionCheckLimit{2000};

inline constexpr const char* kBusUnavailable = "ViGEmBus unavailable; Xbox 360 / DualShock 4 emulation unavailable";

// The engine start's bus open: null after logging the warning kBusUnavailable with the error.
std::shared_ptr<engine::VigemConnection> open_bus_for_engine(
    platform::DeviceAccess& access = platform::system_device_access());

// The requests every target sends; they wait for their own completion on `channel`, at most
// `limit` (then the request is cancelled and the error is the wait's, WAIT_TIMEOUT).
Result<void, VirtualTargetError> plugin_target(platform::OverlappedChannel& channel, std::uint32_t serial,
                                               std::uint32_t target_type, std::chrono::milliseconds limit);
Result<void, VirtualTargetError> unplug_target(platform::OverlappedChannel& channel, std::uint32_t serial,
                                               std::chrono::milliseconds limit);
Result<void, VirtualTargetError> wait_device_ready(platform::OverlappedChannel& channel, std::uint32_t serial,
                                                   std::chrono::milliseconds limit);

// Serials tried for one plug-in.
inline constexpr std::uint32_t kSerialTries = 64;

// Written by a target's notification thread, emptied by the session; 0 means nothing new.
using FeedbackSlot = std::atomic<std::uint64_t>;

// One plugged-in virtual pad, used by its session thread.
class VigemTarget final : public engine::VirtualTarget {
public:
    VigemTarget(engine::VigemKind kind, std::shared_ptr<VigemBus> bus, std::unique_ptr<platform::OverlappedChannel> channel,
                std::uint32_t serial, std::shared_ptr<FeedbackSlot> feedback, std::shared_ptr<platform::StopEvent> stop,
                std::thread notification);
    VigemTarget(const VigemTarget&) = delete;
    VigemTarget& operator=(const VigemTarget&) = delete;
    // Stops and joins the notification thread, then unplugs the pad.
    ~VigemTarget() override;

    Result<void, VirtualTargetError> submit_state(const engine::PadState& state) override;
    std::optional<engine::TargetFeedback> take_feedback() override;

    std::uint32_t serial() const { return serial_; }

private:
    engine::VigemKind kind_;
    std::shared_ptr<VigemBus> bus_;
    std::unique_ptr<platform::OverlappedChannel> channel_;
    std::vector<std::uint8_t> request_;  // the submit request; its header is written once
    std::shared_ptr<FeedbackSlot> feedback_;
    std::shared_ptr<platform::StopEvent> stop_;
    std::thread notification_;
    std::uint32_t serial_;
    std::uint8_t packet_counter_ = 0;
};

// Bodies of the notification threads: request the host's next feedback until `stop` or a failure.
void xusb_notification_loop(std::shared_ptr<VigemBus> bus, std::uint32_t serial, std::shared_ptr<FeedbackSlot> slot,
                            std::shared_ptr<platform::StopEvent> stop);
void ds4_notification_loop(std::shared_ptr<VigemBus> bus, std::uint32_t serial, std::shared_ptr<FeedbackSlot> slot,
                           std::shared_ptr<platform::StopEvent> stop);

}  // namespace tindrale::vigem
