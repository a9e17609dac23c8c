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
#include "platform/os_error.h"

namespace tindrale::emu::dualsense::driver {

inline constexpr std::uint16_t kDefaultUsbipPort = 3240;
inline constexpr const char* kServerAddress = "127.0.0.1";
inline constexpr const char* kToolMissing = "usbip.exe not found; install Kelbrunt/usbip-win2 to enable Virtual DualSense";
inline constexpr const char* kToolMissingAtDetach = "usbip.exe not found during detach";

// A failed run of usbip.exe, or none for want of the tool. The text names the run and carries what
// the tool wrote.
struct ToolError {
    enum class Kind : std::uint8_t { ToolMissing, NotStarted, TimedOut, Failed, PortUnknown };
    // The attach, the port listing that follows an attach without a port in its output, or a detach.
    enum class Run : std::uint8_t { Attach, Listing, Detach };
    Kind kind = Kind::ToolMissing;
    Run run = Run::Attach;
    std::string tool;                        // NotStarted: the program
    platform::OsError os;                    // NotStarted: why it did not start
    std::chrono::milliseconds time_limit{};  // TimedOut
    std::int32_t exit_code = 0;              // Failed
    std::uint32_t vhci_port = 0;             // Detach: the port let go
    // TimedOut, Failed, PortUnknown: what the run (for Listing: the attach before it) wrote, trimmed;
    // a detach's output and errors each trimmed and joined by a space.
    std::string output;
    std::string listing;  // Listing and PortUnknown: what the port listing wrote, trimmed

    static ToolError tool_missing(Run run) { return {.kind = Kind::ToolMissing, .run = run}; }
    static ToolError not_started(Run run, std::string tool, platform::OsError os) {
        return {.kind = Kind::NotStarted, .run = run, .tool = std::move(tool), .os = std::move(os)};
    }
    static ToolError attach_timed_out(std::chrono::milliseconds limit, std::string output) {
        return {.kind = Kind::TimedOut, .run = Run::Attach, .time_limit = limit, .output = std::move(output)};
    }
    static ToolError listing_timed_out(std::chrono::milliseconds limit, std::string attach_output, std::string listing) {
        return {.kind = Kind::TimedOut, .run = Run::Listing, .time_limit = limit, .output = std::move(attach_output),
                .listing = std::move(listing)};
    }
    static ToolError detach_timed_out(std::uint32_t vhci_port, std::chrono::milliseconds limit, std::string output) {
        return {.kind = Kind::TimedOut, .run = Run::Detach, .time_limit = limit, .vhci_port = vhci_port,
                .output = std::move(output)};
    }
    static ToolError attach_failed(std::int32_t exit_code, std::string output) {
        return {.kind = Kind::Failed, .run = Run::Attach, .exit_code = exit_code, .output = std::move(output)};
    }
    static ToolError detach_failed(std::uint32_t vhci_port, std::int32_t exit_code, std::string output) {
        return {.kind = Kind::Failed, .run = Run::Detach, .exit_code = exit_code, .vhci_port = vhci_port,
                .output = std::move(output)};
    }
    static ToolError port_unknown(std::string attach_output, std::string listing) {
        return {.kind = Kind::PortUnknown, .run = Run::Listing, .output = std::move(attach_output),
                .listing = std::move(listing)};
    }

    std::string to_string() const;
    bool operator==(const ToolError&) const = default;
};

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

// Attaches the bus id of the loopback server on `tcp_port`; the VHCI port.
Result<std::uint32_t, ToolError> attach(std::uint16_t tcp_port, const std::string& bus_id);
Result<void, ToolError> detach_port(std::uint32_t vhci_port);

// The same with the tool given, for callers that found it already (and for tests).
Result<std::uint32_t, ToolError> attach_with(const std::filesystem::path& tool, std::uint16_t tcp_port,
                                             const std::string& bus_id,
                                             std::chrono::milliseconds time_limit = kToolTimeLimit);
Result<void, ToolError> detach_with(const std::filesystem::path& tool, std::uint32_t vhci_port,
                                    std::chrono::milliseconds time_limit = kToolTimeLimit);

}  // namespace tindrale::emu::dualsense::driver
