#pragma once
// The virtual DualSense as a session's emulation target: its slot exported on the process's
// USB/IP server and attached through usbip-win2.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "emu/dualsense/driver.h"
#include "emu/dualsense/slot.h"
#include "emu/usbip/server.h"
#include "engine/session/virtual_target.h"

namespace tindrale::emu::dualsense {

inline constexpr const char* kUsbipNotInstalled =
    "usbip-win2 is not installed; install Kelbrunt/usbip-win2 to enable Virtual DualSense";

// What the virtual devices need of usbip-win2; the system's one runs usbip.exe.
class UsbipDriver {
public:
    virtual ~UsbipDriver() = default;
    virtual bool is_installed() = 0;
    virtual Result<std::uint32_t, driver::ToolError> attach(std::uint16_t tcp_port, const std::string& bus_id) = 0;
    virtual Result<void, driver::ToolError> detach_port(std::uint32_t vhci_port) = 0;
};

std::shared_ptr<UsbipDriver> system_usbip_driver();

// The process's one server: the running one, else a new one on port 3240 (or a free port when
// 3240 is taken). It stops when the last holder releases it.
Result<std::shared_ptr<usbip::UsbipServer>, usbip::ServerError> shared_server();

class VirtualDualSense final : public engine::VirtualTarget {
public:
    VirtualDualSense(std::string serial, std::uint32_t vhci_port, std::shared_ptr<usbip::UsbipServer> server,
                     std::shared_ptr<DualSenseSlot> slot, std::shared_ptr<UsbipDriver> driver);
    // Detaches the port, withdraws the slot and unregisters the serial.
    ~VirtualDualSense() override;

    Result<void, engine::VirtualTargetError> submit_state(const engine::PadState& state) override;
    std::optional<engine::TargetFeedback> take_feedback() override;

    const DualSenseSlot& slot() const { return *slot_; }
    std::uint16_t tcp_port() const { return server_->port(); }

private:
    std::string serial_;
    std::optional<std::uint32_t> vhci_port_;
    std::shared_ptr<usbip::UsbipServer> server_;
    std::shared_ptr<DualSenseSlot> slot_;
    std::shared_ptr<UsbipDriver> driver_;
};

// Builds virtual DualSense targets for the target switch.
std::shared_ptr<engine::DualSenseBackend> make_backend(std::shared_ptr<UsbipDriver> driver = system_usbip_driver());

}  // namespace tindrale::emu::dualsense
