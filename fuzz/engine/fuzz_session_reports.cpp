// Arbitrary bytes as what a controller sends a session: the feature replies at start-up and a
// run of reports of any length and id, over USB and Bluetooth, each followed now and then by a
// timed pass. Input byte 0 picks the transport and the profile options; then each report is a
// length byte followed by that many bytes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/session/session.h"
#include "platform/hid_transport.h"

using namespace tindrale;

namespace {

// Feature replies come from the input itself; every write is dropped.
class FuzzTransport final : public platform::HidTransport {
public:
    explicit FuzzTransport(std::span<const std::uint8_t> features) : features_(features) {}
    platform::HidReadResult read(std::span<std::uint8_t>, std::chrono::milliseconds) override {
        return {platform::HidReadResult::Status::Gone};
    }
    platform::HidWriteResult write(std::span<const std::uint8_t>, std::chrono::milliseconds) override { return {}; }
    Result<void, platform::OsError> get_feature(std::span<std::uint8_t> buffer) override {
        std::copy_n(features_.begin(), std::min(features_.size(), buffer.size()), buffer.begin());
        return {};
    }

private:
    std::span<const std::uint8_t> features_;
};

class NullInjector final : public platform::InputInjector {
public:
    std::uint32_t send(std::span<const platform::InputEvent> batch) override {
        return static_cast<std::uint32_t>(batch.size());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const bool bluetooth = (options & 0x01) != 0;

    hid::DeviceInfo info;
    info.path = "fuzz";
    info.transport = bluetooth ? hid::Transport::Bluetooth : hid::Transport::Usb;
    info.input_report_len = bluetooth ? 78 : 64;
    info.output_report_len = bluetooth ? 78 : 48;
    info.feature_report_len = 64;
    info.is_edge = (options & 0x02) != 0;
    auto stop = platform::StopEvent::create();
    if (!stop) return 0;

    config::ControllerProfile profile;
    profile.emulation = config::EmulationMode::None;
    profile.override_lightbar = (options & 0x04) != 0;
    profile.override_triggers = (options & 0x08) != 0;
    profile.touchpad_mouse = (options & 0x10) != 0;
    profile.bt_haptics_enabled = (options & 0x20) != 0;
    profile.turbo.enabled = (options & 0x40) != 0;
    profile.turbo.target = config::PadButton::Cross;
    auto cells = engine::EngineCells::create(profile);
    auto cell = engine::make_snapshot_cell(engine::initial_snapshot(1, profile.emulation, info.is_edge, info.transport));

    NullInjector injector;
    engine::Instant now = engine::Instant{} + std::chrono::hours(1);
    engine::SessionServices services;
    services.clock = [&now] { return now; };
    services.injector = &injector;
    services.bt_disconnect = [](std::uint64_t) {};
    services.capture_mute = [] { return std::unique_ptr<platform::CaptureMute>(); };
    engine::Session session(
        engine::SessionArgs{hid::HidDevice(info, std::make_unique<FuzzTransport>(rest), *stop), cells, cell,
                            std::make_shared<std::atomic<bool>>(false), 1},
        std::move(services));
    session.start(now);

    std::size_t at = 0;
    while (at < rest.size()) {
        const std::size_t len = std::min<std::size_t>(rest[at], rest.size() - at - 1);
        now += std::chrono::milliseconds(1 + rest[at] % 16);
        session.on_report(rest.subspan(at + 1, len), now);
        if (rest[at] % 7 == 0) session.on_timeout(now);
        at += 1 + len;
    }
    session.finish();
    if (cell->load().connected) __builtin_trap();
    return 0;
}
