/*
 * Talks to ViGEmBus through overlapped device requests. VigemBus::open finds and opens the bus and
 * checks its version. plug_in claims a serial by trying plug-in requests, then starts a named
 * thread that repeatedly exchanges a notification record and stores encoded feedback in a shared
 * atomic slot. VigemTarget owns the channel, thread and stop event and reuses one submit buffer.
 * The bus is held by shared_ptr from each target and thread, so it outlives them.
 */
#include "vigem/bus.h"

#include <array>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "common/log.h"
#include "platform/shell.h"
#include "platform/thread_name.h"
#include "vigem/records.h"

namespace tindrale::vigem {

namespace {

using platform::OverlappedFailure;

// This name marks the errors of a request that never completed; plug_in compares against it to
// stop trying further serials.
constexpr const char* kRequestWaitApi = "WaitForSingleObject(IOCTL)";

// A refused call is reported as DeviceIoControl and a failed completion through its HRESULT. A
// failed wait, a stop and a timeout are all reported under kRequestWaitApi.
VirtualTargetError request_error(const OverlappedFailure& f) {
    switch (f.stage) {
        case OverlappedFailure::Stage::Refused: return VirtualTargetError::os("DeviceIoControl", f.code);
        case OverlappedFailure::Stage::Completion:
            return VirtualTargetError::win32("GetOverlappedResult(IOCTL)", platform::hresult_from_code(f.code));
        case OverlappedFailure::Stage::Wait:
        case OverlappedFailure::Stage::Stopped:
        case OverlappedFailure::Stage::TimedOut: break;
    }
    return VirtualTargetError::os(kRequestWaitApi, f.code);
}

Result<void, VirtualTargetError> send(platform::OverlappedChannel& channel, std::uint32_t code,
                                      std::span<const std::uint8_t> record, std::chrono::milliseconds limit) {
    auto sent = channel.send_within(code, record, limit);
    if (!sent) return err(request_error(sent.error()));
    return {};
}

// Runs until the channel cannot be opened or an exchange fails or is stopped. Each answer is
// encoded into one 64-bit value that overwrites the slot, so an unread older value is lost.
template <std::size_t N, class Encode>
void notification_loop(std::uint32_t code, Encode encode, const std::shared_ptr<VigemBus>& bus, std::uint32_t serial,
                       FeedbackSlot& slot, const platform::StopEvent& stop) {
    auto channel = bus->device().open_channel();
    if (!channel) return;
    std::array<std::uint8_t, N> answer{};
    for (;;) {
        // The bytes after the header keep the last answer.
        write_header(answer, serial);
        if (!(*channel)->exchange(code, answer, stop)) return;
        slot.store(encode(std::span<const std::uint8_t, N>(answer)));
    }
}

// Per-kind constants: the plug-in target type, the thread-name prefix, the API named when the
// thread cannot start, and the submit record length. traits_of treats every kind other than
// Xbox360 as DualShock 4.
struct KindTraits {
    std::uint32_t type;
    const char* thread_prefix;
    const char* spawn_api;
    std::size_t request_len;
};

KindTraits traits_of(engine::VigemKind kind) {
    if (kind == engine::VigemKind::Xbox360) {
        return {kTypeXbox360, "vigem-xusb-fb-", "spawn feedback thread", kXusbSubmitLen};
    }
    return {kTypeDualShock4, "vigem-ds4-fb-", "spawn ds4 feedback thread", kDs4SubmitLen};
}

}  // namespace

Result<std::optional<std::string>, VirtualTargetError> find_bus_path(platform::DeviceAccess& access) {
    auto path = access.first_interface_path(kBusInterface);
    // A failing lookup is an error. A successful lookup with no path is an empty optional, which
    // open turns into not_found.
    if (!path) return err(VirtualTargetError::win32("SetupDiGetClassDevsW", platform::hresult_from_code(path.error())));
    return std::move(*path);
}

Result<std::shared_ptr<VigemBus>, VirtualTargetError> VigemBus::open(platform::DeviceAccess& access,
                                                                     std::chrono::milliseconds request_limit) {
    TINDRALE_TRY_ASSIGN(const auto path, find_bus_path(access));
    if (!path) return err(VirtualTargetError::not_found());
    auto device = access.open(*path, true);
    if (!device) return err(VirtualTargetError::win32("CreateFileW(ViGEmBus)", platform::hresult_from_code(device.error())));
    auto bus = std::make_shared<VigemBus>(std::move(*device), request_limit);
    auto channel = bus->device().open_channel();
    if (!channel) return err(VirtualTargetError::win32("CreateEventW", platform::hresult_from_code(channel.error())));
    const auto record = check_version_record();
    // A bus that never answers must not hold up the engine's start.
    if (auto checked = (*channel)->send_within(kIoctlCheckVersion, record, kVersionCheckLimit); !checked) {
        // A refused or failed check counts as a version mismatch. Only a timeout is logged and
        // keeps its OS code.
        if (checked.error().stage != platform::OverlappedFailure::Stage::TimedOut) {
            return err(VirtualTargetError::version_mismatch());
        }
        log::warn("tindrale::engine", "ViGEmBus version check did not answer in time");
        return err(VirtualTargetError::win32("DeviceIoControl(check version)",
                                             platform::hresult_from_code(checked.error().code)));
    }
    return bus;
}

// Failing to open is not fatal: the warning is logged and null is returned, leaving the engine
// without virtual pads.
std::shared_ptr<engine::VigemConnection> open_bus_for_engine(platform::DeviceAccess& access) {
    auto bus = VigemBus::open(access);
    if (!bus) {
        log::warn("tindrale::engine", kBusUnavailable, {{"error", bus.error().to_string()}});
        return nullptr;
    }
    return std::move(*bus);
}

// This runs only once no target or notification thread still holds a shared pointer to the bus.
VigemBus::~VigemBus() { device_->cancel_all(); }

Result<void, VirtualTargetError> plugin_target(platform::OverlappedChannel& channel, std::uint32_t serial,
                                               std::uint32_t target_type, std::chrono::milliseconds limit) {
    return send(channel, kIoctlPluginTarget, plugin_record(serial, target_type), limit);
}

Result<void, VirtualTargetError> unplug_target(platform::OverlappedChannel& channel, std::uint32_t serial,
                                               std::chrono::milliseconds limit) {
    return send(channel, kIoctlUnplugTarget, serial_record(serial), limit);
}

Result<void, VirtualTargetError> wait_device_ready(platform::OverlappedChannel& channel, std::uint32_t serial,
                                                   std::chrono::milliseconds limit) {
    return send(channel, kIoctlWaitDeviceReady, serial_record(serial), limit);
}

Result<std::unique_ptr<engine::VirtualTarget>, VirtualTargetError> VigemBus::plug_in(engine::VigemKind kind) {
    const KindTraits traits = traits_of(kind);
    auto channel = device_->open_channel();
    if (!channel) return err(VirtualTargetError::win32("CreateEventW", platform::hresult_from_code(channel.error())));

    // One ticket per plug-in; serials already taken by other programs or sessions are passed over.
    const std::uint32_t base = take_serial_ticket();
    std::optional<std::uint32_t> serial;
    for (std::uint32_t i = 0; i < kSerialTries && !serial; ++i) {
        // Candidates continue from the ticket, and 0 is replaced by 1. For example, base
        // 0xFFFFFFFF tries 0xFFFFFFFF first, and then 1 where the sum wraps to 0.
        std::uint32_t candidate = base + i;
        if (candidate == 0) candidate = 1;
        auto plugged = plugin_target(**channel, candidate, traits.type, request_limit_);
        // Any other error moves on to the next candidate, so a taken serial only becomes an error
        // when all kSerialTries fail.
        if (plugged) {
            serial = candidate;
        } else if (plugged.error().kind == VirtualTargetError::Kind::Os &&
                   std::string_view(plugged.error().api) == kRequestWaitApi) {
            // A bus that does not answer does not answer for the next serial either.
            return err(std::move(plugged).error());
        }
    }
    if (!serial) return err(VirtualTargetError::no_free_serial());
    (void)wait_device_ready(**channel, *serial, request_limit_);

    // From here on, every failure unplugs the claimed serial before the error is returned.
    const auto unplug_on_error = [&](VirtualTargetError e) {
        (void)unplug_target(**channel, *serial, request_limit_);
        return err(std::move(e));
    };
    auto slot = std::make_shared<FeedbackSlot>(0);
    auto stop = platform::StopEvent::create();
    if (!stop) return unplug_on_error(VirtualTargetError::win32("CreateEventW", platform::hresult_from_code(stop.error().code)));

    std::thread thread;
    try {
        // The thread holds its own shared pointers to the bus, slot and stop event. It is named by
        // prefix and serial, for example vigem-ds4-fb-5.
        thread = std::thread([kind, bus = shared_from_this(), s = *serial, slot, stop = *stop, name = fmt::format("{}{}", traits.thread_prefix, *serial)] {
            platform::set_current_thread_name(name);
            if (kind == engine::VigemKind::Xbox360) {
                xusb_notification_loop(bus, s, slot, stop);
            } else {
                ds4_notification_loop(bus, s, slot, stop);
            }
        });
    } catch (const std::system_error& e) {
        return unplug_on_error(VirtualTargetError::os(traits.spawn_api, static_cast<std::uint32_t>(e.code().value())));
    }
    return std::unique_ptr<engine::VirtualTarget>(std::make_unique<VigemTarget>(
        kind, shared_from_this(), std::move(*channel), *serial, std::move(slot), std::move(*stop), std::move(thread)));
}

VigemTarget::VigemTarget(engine::VigemKind kind, std::shared_ptr<VigemBus> bus,
                         std::unique_ptr<platform::OverlappedChannel> channel, std::uint32_t serial,
                         std::shared_ptr<FeedbackSlot> feedback, std::shared_ptr<platform::StopEvent> stop,
                         std::thread notification)
    : kind_(kind),
      bus_(std::move(bus)),
      channel_(std::move(channel)),
      request_(traits_of(kind).request_len, 0),
      feedback_(std::move(feedback)),
      stop_(std::move(stop)),
      notification_(std::move(notification)),
      serial_(serial) {
    // The header is written only here; submit_state later overwrites only the report bytes from
    // kSubmitReport on.
    write_header(request_, serial_);
}

VigemTarget::~VigemTarget() {
    // The stop is signalled before the join so that the notification loop's exchange can end. The
    // unplug comes only after the thread is gone.
    stop_->signal();
    if (notification_.joinable()) notification_.join();
    (void)unplug_target(*channel_, serial_, bus_->request_limit());
}

Result<void, VirtualTargetError> VigemTarget::submit_state(const engine::PadState& state) {
    if (kind_ == engine::VigemKind::Xbox360) {
        const auto report = xusb_report(state);
        std::copy(report.begin(), report.end(), request_.begin() + kSubmitReport);
        return send(*channel_, kIoctlXusbSubmitReport, request_, bus_->request_limit());
    }
    // Only the DualShock 4 report carries this 8-bit counter, which wraps from 255 to 0.
    ++packet_counter_;
    const auto report = ds4_report(state, packet_counter_);
    std::copy(report.begin(), report.end(), request_.begin() + kSubmitReport);
    return send(*channel_, kIoctlDs4SubmitReportEx, request_, bus_->request_limit());
}

std::optional<engine::TargetFeedback> VigemTarget::take_feedback() {
    // Exchanging with 0 reads and clears the slot in one atomic step, so feedback stored between a
    // read and a clear cannot be lost.
    const std::uint64_t slot = feedback_->exchange(0);
    return kind_ == engine::VigemKind::Xbox360 ? xusb_feedback(slot) : ds4_feedback(slot);
}

void xusb_notification_loop(std::shared_ptr<VigemBus> bus, std::uint32_t serial, std::shared_ptr<FeedbackSlot> slot,
                            std::shared_ptr<platform::StopEvent> stop) {
    notification_loop<kXusbNotificationLen>(kIoctlXusbRequestNotification, xusb_slot_value, bus, serial, *slot, *stop);
}

void ds4_notification_loop(std::shared_ptr<VigemBus> bus, std::uint32_t serial, std::shared_ptr<FeedbackSlot> slot,
                           std::shared_ptr<platform::StopEvent> stop) {
    notification_loop<kDs4NotificationLen>(kIoctlDs4RequestNotification, ds4_slot_value, bus, serial, *slot, *stop);
}

}  // namespace tindrale::vigem
