/*
 * Finds the usbip command-line tool, runs it to attach a device served locally and to detach a
 * port, and turns each outcome into a ToolError with display text. attach builds the arguments,
 * runs the tool under a time limit and reads the virtual port number from its output. When no
 * number is found there, it runs the tool's port listing and looks for the bus id. The tool is
 * looked for in Program Files folders first and then along PATH, and is_installed also needs one
 * of two service registry keys. The parsing helpers compare ASCII only and accept CRLF output.
 */
#include "emu/dualsense/driver.h"

#include <fmt/format.h>

#include <system_error>

#include "common/log.h"
#include "common/utf.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/search_path.h"

namespace tindrale::emu::dualsense::driver {

namespace {

constexpr const char* kLog = "tindrale::emu::dualsense::driver";
constexpr const char* kToolName = "usbip.exe";
// The largest size_t, given to run_process as its output limit.
constexpr std::size_t kNoOutputLimit = static_cast<std::size_t>(-1);

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(space);
    // Text made only of whitespace yields an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string lossy(std::string_view bytes) { return common::utf16_to_utf8(common::utf8_to_utf16(bytes)); }

// Lines split at line feeds, a carriage return before each dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // Text with no line feed is one line, and a trailing line feed adds a final empty line because
    // the loop still runs when start equals the size. For example "a\r\nb\n" gives "a", "b" and
    // "".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Each kind and run picks its own text; the final empty return is reached only for a Kind or Run
// outside its enumerators.
std::string ToolError::to_string() const {
    switch (kind) {
        case Kind::ToolMissing: return run == Run::Detach ? kToolMissingAtDetach : kToolMissing;
        case Kind::NotStarted:
            switch (run) {
                case Run::Attach: return fmt::format("failed to execute {}: {}", tool, os.system_message());
                case Run::Listing: return fmt::format("failed to execute {} port: {}", tool, os.system_message());
                case Run::Detach: return fmt::format("failed to execute {} detach: {}", tool, os.system_message());
            }
            break;
        case Kind::TimedOut:
            switch (run) {
                case Run::Attach:
                    return fmt::format("usbip attach did not finish within {} ms and was ended: {}", time_limit.count(),
                                       output);
                case Run::Listing:
                    return fmt::format("usbip port did not finish within {} ms and was ended (attach: {}, port: {})",
                                       time_limit.count(), output, listing);
                case Run::Detach:
                    return fmt::format("usbip detach -p {} did not finish within {} ms and was ended: {}", vhci_port,
                                       time_limit.count(), output);
            }
            break;
        case Kind::Failed:
            if (run == Run::Detach)
                return fmt::format("usbip detach -p {} failed (exit {}): {}", vhci_port, exit_code, output);
            // Any Failed run other than Detach reads as an attach failure.
            return fmt::format("usbip attach failed (exit {}): {}", exit_code, output);
        case Kind::PortUnknown:
            return fmt::format("usbip attach succeeded but VHCI port number could not be parsed (attach: {}, port: {})",
                               output, listing);
    }
    return {};
}

SearchEnvironment current_search_environment() {
    return {platform::get_env("ProgramFiles"), platform::get_env("ProgramW6432"),
            platform::get_env("ProgramFiles(x86)"), platform::get_env("PATH")};
}

// The order is the search order: each set Program Files variable gives its USBip then its
// usbip-win2 path, then the two fixed paths, then every PATH folder. Unset variables are skipped
// and duplicates are kept.
std::vector<std::filesystem::path> usbip_exe_candidates(const SearchEnvironment& env) {
    std::vector<std::filesystem::path> out;
    for (const auto& root : {env.program_files, env.program_w6432, env.program_files_x86}) {
        if (!root) continue;
        const std::filesystem::path base = common::path_from_utf8(*root);
        out.push_back(base / "USBip" / kToolName);
        out.push_back(base / "usbip-win2" / kToolName);
    }
    out.push_back(common::path_from_utf8("C:\\Program Files\\USBip\\usbip.exe"));
    out.push_back(common::path_from_utf8("C:\\Program Files\\usbip-win2\\usbip.exe"));
    if (env.path)
        for (const std::string& folder : platform::split_search_path(*env.path))
            out.push_back(common::path_from_utf8(folder) / kToolName);
    return out;
}

std::optional<std::filesystem::path> find_usbip_exe() {
    for (const auto& candidate : usbip_exe_candidates(current_search_environment())) {
        std::error_code ec;
        // The first candidate that is a regular file wins; an error from the check counts as not
        // found.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

bool is_installed() {
    // Either service key is enough, but the tool must also be found; the registry is checked
    // first.
    if (!platform::local_machine_key_opens("SYSTEM\\CurrentControlSet\\Services\\usbip2_ude") &&
        !platform::local_machine_key_opens("SYSTEM\\CurrentControlSet\\Services\\usbip2_filter"))
        return false;
    return find_usbip_exe().has_value();
}

std::vector<std::string> attach_arguments(std::uint16_t tcp_port, std::string_view bus_id) {
    std::vector<std::string> args;
    // The port flag is added only for a port other than kDefaultUsbipPort; a port p and bus "1-1"
    // then give --tcp-port p attach -r kServerAddress -b 1-1.
    if (tcp_port != kDefaultUsbipPort) {
        args.emplace_back("--tcp-port");
        args.push_back(std::to_string(tcp_port));
    }
    for (const char* a : {"attach", "-r", kServerAddress, "-b"}) args.emplace_back(a);
    args.emplace_back(bus_id);
    return args;
}

std::vector<std::string> detach_arguments(std::uint32_t vhci_port) { return {"detach", "-p", std::to_string(vhci_port)}; }

// Skips leading spaces, colons and equals signs, then reads decimal digits. No digits, or a value
// over 0xFFFFFFFF, gives nullopt. For example ": 3 devices" gives 3 and "=abc" gives nothing.
std::optional<std::uint32_t> parse_port_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::string_view(" \t\n\f\r:=").find(text[i]) != std::string_view::npos) ++i;
    std::uint64_t value = 0;
    const std::size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (i == first) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> port_from_attach_output(std::string_view text) {
    const std::string lower = ascii_lower(text);
    // The known phrases are tried first on the lowercased copy; their offsets still fit the
    // original text because lowering keeps the length. For example "Attached to port 5" gives 5.
    for (std::string_view marker : {"attached to port", "vhci port", "rhport"}) {
        const std::size_t at = lower.find(marker);
        if (at == std::string::npos) continue;
        if (auto port = parse_port_number(text.substr(at + marker.size()))) return port;
    }
    // Fallback: any "port" in a line whose previous character is not a letter or digit and whose
    // preceding word is not "tcp". So "tcp port 3240" is skipped, while "port: 7" gives 7.
    for (std::string_view line : lines_of(text)) {
        const std::string lowered = ascii_lower(line);
        for (std::size_t at = lowered.find("port"); at != std::string::npos; at = lowered.find("port", at + 1)) {
            if (at > 0) {
                if (is_ascii_alnum(lowered[at - 1])) continue;
                const std::string_view before = trim(std::string_view(lowered).substr(0, at));
                if (before.ends_with("tcp")) continue;
            }
            if (auto port = parse_port_number(line.substr(at + 4))) return port;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> port_from_listing(std::string_view listing, std::string_view bus_id) {
    // Letters, digits, '-' and '.' count as id characters, so "1-1" does not match inside "1-10".
    const auto is_id_char = [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.'; };
    std::optional<std::uint32_t> current;
    // Tracks the latest "port N" header line and returns it for the first later line holding
    // bus_id as a whole token. Lines before any header never match, and neither does anything when
    // bus_id is empty.
    for (std::string_view raw : lines_of(listing)) {
        const std::string_view line = trim(raw);
        // A "port " line whose number fails to parse is treated like any other line and may still
        // match the bus id.
        if (line.size() >= 5 && ascii_lower(line.substr(0, 5)) == "port ") {
            if (auto port = parse_port_number(line.substr(5))) {
                current = port;
                continue;
            }
        }
        if (!current || bus_id.empty()) continue;
        for (std::size_t at = line.find(bus_id); at != std::string_view::npos; at = line.find(bus_id, at + 1)) {
            const std::size_t end = at + bus_id.size();
            if (at > 0 && is_id_char(line[at - 1])) continue;
            if (end < line.size() && is_id_char(line[end])) continue;
            return current;
        }
    }
    return std::nullopt;
}

Result<std::uint32_t, ToolError> attach_with(const std::filesystem::path& tool, std::uint16_t tcp_port,
                                             const std::string& bus_id, std::chrono::milliseconds time_limit) {
    using Run = ToolError::Run;
    const std::string exe = common::path_to_utf8(tool);
    log::debug(kLog, "invoking usbip.exe attach", {{"exe", exe}, {"tcp_port", tcp_port}, {"bus_id", bus_id}});
    auto run = platform::run_process(tool, attach_arguments(tcp_port, bus_id), kNoOutputLimit, time_limit);
    if (!run) return err(ToolError::not_started(Run::Attach, exe, std::move(run).error()));
    // Both streams are joined so a phrase on either can be found; every attach failure below
    // carries this joined text, trimmed.
    const std::string text = lossy(run->standard_output) + "\n" + lossy(run->standard_error);
    // The timeout is checked before the exit code, so a run that was ended is reported as timed
    // out.
    if (run->timed_out) return err(ToolError::attach_timed_out(time_limit, std::string(trim(text))));
    if (run->exit_code != 0) return err(ToolError::attach_failed(run->exit_code, std::string(trim(text))));
    if (auto port = port_from_attach_output(text)) {
        log::debug(kLog, "usbip-win2 attached virtual DualSense", {{"vhci_port", *port}, {"bus_id", bus_id}});
        return *port;
    }
    // The listing runs under the same time limit, and only its standard output is searched.
    auto listing = platform::run_process(tool, {"port"}, kNoOutputLimit, time_limit);
    if (!listing) return err(ToolError::not_started(Run::Listing, exe, std::move(listing).error()));
    const std::string listed = lossy(listing->standard_output);
    if (listing->timed_out)
        return err(ToolError::listing_timed_out(time_limit, std::string(trim(text)), std::string(trim(listed))));
    if (auto port = port_from_listing(listed, bus_id)) {
        log::debug(kLog, "resolved usbip-win2 VHCI port from `usbip port`", {{"vhci_port", *port}, {"bus_id", bus_id}});
        return *port;
    }
    // Both outputs go into the error, so its text shows everything the tool printed.
    return err(ToolError::port_unknown(std::string(trim(text)), std::string(trim(listed))));
}

Result<void, ToolError> detach_with(const std::filesystem::path& tool, std::uint32_t vhci_port,
                                    std::chrono::milliseconds time_limit) {
    auto run = platform::run_process(tool, detach_arguments(vhci_port), kNoOutputLimit, time_limit);
    if (!run)
        return err(ToolError::not_started(ToolError::Run::Detach, common::path_to_utf8(tool), std::move(run).error()));
    // Success needs exit 0 and no timeout; any other outcome is logged as a warning and returned.
    if (run->exit_code == 0 && !run->timed_out) {
        log::debug(kLog, "usbip-win2 detached virtual DualSense port", {{"vhci_port", vhci_port}});
        return {};
    }
    std::string output = fmt::format("{} {}", trim(lossy(run->standard_output)), trim(lossy(run->standard_error)));
    ToolError error = run->timed_out ? ToolError::detach_timed_out(vhci_port, time_limit, std::move(output))
                                     : ToolError::detach_failed(vhci_port, run->exit_code, std::move(output));
    log::warn(kLog, error.to_string());
    return err(std::move(error));
}

Result<std::uint32_t, ToolError> attach(std::uint16_t tcp_port, const std::string& bus_id) {
    // Each call looks for the tool again, and the run uses attach_with's default time limit.
    const auto tool = find_usbip_exe();
    if (!tool) return err(ToolError::tool_missing(ToolError::Run::Attach));
    return attach_with(*tool, tcp_port, bus_id);
}

Result<void, ToolError> detach_port(std::uint32_t vhci_port) {
    const auto tool = find_usbip_exe();
    if (!tool) return err(ToolError::tool_missing(ToolError::Run::Detach));
    return detach_with(*tool, vhci_port);
}

}  // namespace tindrale::emu::dualsense::driver
