/*
 * Implements UsbipDriver for tests by recording calls. is_installed counts its calls and returns
 * installed. attach logs "attach <bus id>", keeps the TCP port and returns attach_error if one is
 * set, otherwise port 7. detach_port logs "detach <port>" and always fails with "refused".
 */
#pragma once
// A usbip-win2 stand-in that records attach and detach calls.

#include <optional>
#include <string>
#include <vector>

#include "emu/dualsense/virtual_dualsense.h"

namespace tindrale::test_support {

class FakeUsbipDriver final : public emu::dualsense::UsbipDriver {
public:
    bool installed = true;
    std::optional<emu::dualsense::driver::ToolError> attach_error;
    std::vector<std::string> calls;
    std::uint16_t last_tcp_port = 0;
    int installed_checks = 0;

    bool is_installed() override {
        ++installed_checks;
        return installed;
    }
    Result<std::uint32_t, emu::dualsense::driver::ToolError> attach(std::uint16_t tcp_port,
                                                                    const std::string& bus_id) override {
        calls.push_back("attach " + bus_id);
        last_tcp_port = tcp_port;
        if (attach_error) return err(*attach_error);
        return 7u;
    }
    Result<void, emu::dualsense::driver::ToolError> detach_port(std::uint32_t port) override {
        calls.push_back("detach " + std::to_string(port));
        return err(emu::dualsense::driver::ToolError::detach_failed(port, 1, "refused"));
    }
};

}  // namespace tindrale::test_support
