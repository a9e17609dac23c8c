/*
 * Builds virtual DualSense targets by exporting a DualSenseSlot on a USB/IP loopback server and
 * attaching it through a UsbipDriver, and tears each target down again in its destructor.
 * Backend::build checks the driver, gets the server, exports the slot, registers the serial and
 * attaches, undoing the export and the registration when the attach fails. All targets share one
 * server through shared_server, whose cache is a weak pointer, so the server lives exactly as long
 * as some target or caller holds it.
 */
#include "emu/dualsense/virtual_dualsense.h"

#include "common/log.h"
#include "emu/dualsense/driver.h"
#include "hid/virtual_ids.h"

namespace tindrale::emu::dualsense {

namespace {

constexpr const char* kLog = "tindrale::emu::dualsense";
constexpr const char* kUsbipLog = "tindrale::emu::dualsense::usbip";

// Forwards each call to the driver:: free functions; make_backend accepts any other UsbipDriver in
// its place.
class SystemDriver final : public UsbipDriver {
public:
    bool is_installed() override { return driver::is_installed(); }
    Result<std::uint32_t, driver::ToolError> attach(std::uint16_t tcp_port, const std::string& bus_id) override {
        return driver::attach(tcp_port, bus_id);
    }
    Result<void, driver::ToolError> detach_port(std::uint32_t vhci_port) override {
        return driver::detach_port(vhci_port);
    }
};

class Backend final : public engine::DualSenseBackend {
public:
    explicit Backend(std::shared_ptr<UsbipDriver> driver) : driver_(std::move(driver)) {}

    Result<std::unique_ptr<engine::VirtualTarget>, engine::VirtualTargetError> build(
        const engine::VirtualDualSenseIdentity& identity,
        const std::optional<std::array<std::uint8_t, 41>>& calibration,
        std::shared_ptr<engine::BtAudioShared> audio) override {
        using engine::VirtualTargetError;
        // Checked before shared_server, so a missing driver fails without binding a port.
        if (!driver_->is_installed()) return err(VirtualTargetError::backend(kUsbipNotInstalled));
        auto server = shared_server();
        if (!server)
            return err(VirtualTargetError::backend("failed to bind USB/IP loopback server: " + server.error().to_string()));
        auto slot = std::make_shared<DualSenseSlot>(identity.serial, identity.mac, calibration, audio);
        const std::string bus_id = (*server)->export_device(slot);
        log::debug(kUsbipLog, "exported virtual DualSense slot", {{"bus_id", bus_id}, {"serial", identity.serial}});
        // Registered before attach; the failure branch below unregisters it, so a failed build
        // leaves neither the export nor the serial behind.
        hid::enumerate::register_virtual_id(identity.serial);
        auto port = driver_->attach((*server)->port(), bus_id);
        if (!port) {
            (*server)->remove_device(bus_id);
            hid::enumerate::unregister_virtual_id(identity.serial);
            return err(VirtualTargetError::backend(port.error().to_string()));
        }
        // Set only after a successful attach; the destructor clears it again.
        if (audio) audio->virtual_dualsense_active.set(true);
        log::debug(kLog, "spawned virtual DualSense target",
                   {{"tcp_port", (*server)->port()}, {"bus_id", bus_id}, {"vhci_port", *port}, {"serial", identity.serial}});
        // The target takes the server reference, which keeps the shared server running while it
        // lives.
        return std::unique_ptr<engine::VirtualTarget>(
            std::make_unique<VirtualDualSense>(identity.serial, *port, std::move(*server), std::move(slot), driver_));
    }

private:
    std::shared_ptr<UsbipDriver> driver_;
};

}  // namespace

std::shared_ptr<UsbipDriver> system_usbip_driver() { return std::make_shared<SystemDriver>(); }

// The mutex serialises both lookup and start, so concurrent callers cannot start two servers.
Result<std::shared_ptr<usbip::UsbipServer>, usbip::ServerError> shared_server() {
    static std::mutex mutex;
    static std::weak_ptr<usbip::UsbipServer> running;
    std::lock_guard lock(mutex);
    // A weak pointer does not keep the server alive, so once every holder is gone a new server is
    // started.
    if (auto server = running.lock()) return server;
    auto started = usbip::UsbipServer::start(driver::kDefaultUsbipPort, usbip::dualsense_server_traits());
    // Only an address-in-use error falls back to port 0; any other start error is passed on
    // unchanged.
    if (!started && started.error().address_in_use()) {
        log::warn(kUsbipLog, "USB/IP default port already in use; binding ephemeral loopback port",
                  {{"port", driver::kDefaultUsbipPort}});
        started = usbip::UsbipServer::start(0, usbip::dualsense_server_traits());
    }
    TINDRALE_TRY_ASSIGN(std::shared_ptr<usbip::UsbipServer> server, std::move(started));
    // Cached only after a successful start.
    running = server;
    return server;
}

VirtualDualSense::VirtualDualSense(std::string serial, std::uint32_t vhci_port,
                                   std::shared_ptr<usbip::UsbipServer> server, std::shared_ptr<DualSenseSlot> slot,
                                   std::shared_ptr<UsbipDriver> driver)
    : serial_(std::move(serial)),
      vhci_port_(vhci_port),
      server_(std::move(server)),
      slot_(std::move(slot)),
      driver_(std::move(driver)) {}

VirtualDualSense::~VirtualDualSense() {
    // std::exchange clears the port first, so the detach runs at most once; a failed detach is
    // logged and teardown continues.
    if (const auto port = std::exchange(vhci_port_, std::nullopt)) {
        if (auto detached = driver_->detach_port(*port); !detached)
            log::warn(kLog, "failed to detach usbip-win2 port on drop", {{"vhci_port", *port}, {"err", detached.error().to_string()}});
    }
    if (slot_->audio()) slot_->audio()->virtual_dualsense_active.set(false);
    // The device is withdrawn after the port is detached, so the server stops serving the bus id
    // only once the attachment is gone.
    server_->remove_device(slot_->bus_id);
    hid::enumerate::unregister_virtual_id(serial_);
    // The server stops with its last holder.
    server_.reset();
    slot_.reset();
}

Result<void, engine::VirtualTargetError> VirtualDualSense::submit_state(const engine::PadState& state) {
    // Always reports success; the slot alone holds the state.
    slot_->submit_state(state);
    return {};
}

std::optional<engine::TargetFeedback> VirtualDualSense::take_feedback() { return slot_->take_feedback(); }

std::shared_ptr<engine::DualSenseBackend> make_backend(std::shared_ptr<UsbipDriver> driver) {
    return std::make_shared<Backend>(std::move(driver));
}

}  // namespace tindrale::emu::dualsense
