#pragma once
// The status of a local bridge server (DSU or DSX), shared by its thread, the engine and the
// settings page, behind a short-held lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/locked.h"
#include "platform/os_error.h"

namespace tindrale::engine {

struct BridgeStatus {
    std::optional<std::string> last_error;  // "Port {} unavailable: {}" after a failed start
    std::uint64_t count = 0;    // DSU: live subscribers; DSX: datagrams accepted
    std::uint16_t port = 0;     // the port the server was asked to bind
    bool running = false;
    bool override_active = false;  // DSX only

    bool operator==(const BridgeStatus&) const = default;
};

// "Port {} unavailable: {}" with the system's text of the bind failure.
std::string port_unavailable_text(std::uint16_t port, const platform::OsError& error);
// "Failed to start server thread: {}": the socket is bound but no thread serves it.
std::string thread_start_failure_text(const std::system_error& error);

using BridgeStatusCell = common::Locked<BridgeStatus>;

using SharedBridgeStatus = std::shared_ptr<BridgeStatusCell>;

}  // namespace tindrale::engine
