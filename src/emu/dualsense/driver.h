#pragma once
// usbip-win2 glue: the presence test, the search for usbip.exe, attach and detach through it,
// and the readers of its output.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tindrale::emu::dualsense::driver {

inline constexpr std::uint16_t kDefaultUsbipPort = 3240;
inline constexpr const char* kServerAddress = "127.0.0.1";
inline constexpr const char* kToolMissing = "usbip.exe not found; install Kelbrunt/usbip-win2 to enable Virtual DualSense";
inline constexpr const char* kToolMissingAtDetach = "usbip.exe not found during detach";

// The candidates for usbip.exe in search order, from the environment variables given.
struct SearchEnvironment {
    std::optional<std::string> program_files;
    std::optional<std::string> program_w6432;
    std::optional<std::string> program_files_x86;
    std::optional<std::string> path;
};
SearchEnvironment current_search_environment();
std::vector<std::filesystem::path> usbip_exe_candidates(const SearchEnvironment& env);

std::optional<std::filesystem::path> find_usbip_exe();
bool is_installed();

// The argument vectors passed to the tool.
std::vector<std::string> attach_arguments(std::uint16_t tcp_port, std::string_view bus_id);
std::vector<std::string> detach_arguments(std::uint32_t vhci_port);

// A number after optional spaces, ':' or '='; nothing when no digits follow or it exceeds 32 bits.
std::optional<std::uint32_t> parse_port_number(std::string_view text);
// The VHCI port in the output of an attach.
std::optional<std::uint32_t> port_from_attach_output(std::string_view text);
// The port whose block of the `usbip port` listing names `bus_id`.
std::optional<std::uint32_t> port_from_listing(std::string_view listing, std::string_view bus_id);

// How long one run of usbip.exe may take before it is ended and the operation fails: a tool stuck
// on a driver must not hold up a session's stop.
inline constexpr std::chrono::milliseconds kToolTimeLimit{10000};

// Attaches the bus id of the loopback server on `tcp_port`; the VHCI port or an error text.
Result<std::uint32_t, std::string> attach(std::uint16_t tcp_port, const std::string& bus_id);
Result<void, std::string> detach_port(std::uint32_t vhci_port);

// The same with the tool given, for callers that found it already (and for tests).
Result<std::uint32_t, std::string> attach_with(const std::filesystem::path& tool, std::uint16_t tcp_port,
                                               const std::string& bus_id,
                                               std::chrono::milliseconds time_limit = kToolTimeLimit);
Result<void, std::string> detach_with(const std::filesystem::path& tool, std::uint32_t vhci_port,
                                      std::chrono::milliseconds time_limit = kToolTimeLimit);

}  // namespace tindrale::emu::dualsense::driver
