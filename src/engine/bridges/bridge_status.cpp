/*
 * Builds the status texts a bridge server stores in `last_error` when binding its port or starting
 * its thread fails.
 */
#include "engine/bridges/bridge_status.h"

#include <fmt/format.h>

namespace tindrale::engine {

std::string port_unavailable_text(std::uint16_t port, const platform::OsError& error) {
    return fmt::format("Port {} unavailable: {}", port, error.system_message());
}

std::string thread_start_failure_text(const std::system_error& error) {
    return fmt::format("Failed to start server thread: {}", error.what());
}

}  // namespace tindrale::engine
