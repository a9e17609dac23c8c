// Runs the DSU and DSX servers over a set of replayed controllers and takes commands on standard
// input, one per line, answering each with one JSON line:
//   controllers N         N connected controllers (keys "c0".."cN-1"), N from 0 to 8
//   sticks LX LY RX RY    output sticks of controller 0
//   start-dsu PORT | stop-dsu | start-dsx PORT | stop-dsx
//   status dsu|dsx        the server's BridgeStatus
//   override              the published DSX override
//   rss                   resident memory in KiB
//   quit
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bridges/dsu.h"
#include "engine/bridges/dsx_udp.h"

using namespace tindrale;
using namespace tindrale::engine;

namespace {

// The fields the Python peers expect of controller i.
ControllerSnapshot replayed_controller(std::size_t i) {
    // Ids start at 1; odd i gives Bluetooth and even i gives USB.
    ControllerSnapshot c = initial_snapshot(i + 1, config::EmulationMode::None, false,
                                            i % 2 ? hid::Transport::Bluetooth : hid::Transport::Usb);
    // The last MAC byte is i, so each controller's MAC is distinct.
    c.mac = {0x10, 0x20, 0x30, 0x40, 0x50, static_cast<std::uint8_t>(i)};
    c.battery_state = protocol::BatteryState::Discharging;
    c.battery_percent = 85;
    c.buttons = protocol::button::kCross | protocol::button::kL1;
    c.hat = 2;
    c.l2 = 200;
    c.r2 = 3;
    // Only the first touch slot is filled.
    c.touch[0] = {1000, 500, 9, true};
    c.accel_x = 0.25f;
    c.accel_y = -1.0f;
    c.accel_z = 0.125f;
    c.gyro_pitch = 10.5f;
    c.gyro_yaw = -3.0f;
    c.gyro_roll = 0.0f;
    return c;
}

// The mutex is taken both by the source lambda and by the command loop while it edits entries, so
// a server calling the source gets a whole list.
struct Controllers {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::shared_ptr<SnapshotCell>>> entries;

    // The lambda captures this, so the Controllers must outlive both servers; in main it is
    // declared before them and so is destroyed after them.
    LiveControllerSource source() {
        return [this] {
            std::lock_guard lock(mutex);
            std::vector<LiveController> live;
            // Only the key and the shared cell are copied; servers then read the cell's latest
            // snapshot without holding the lock.
            for (const auto& [key, cell] : entries) live.push_back({key, cell});
            return live;
        };
    }
};

// A missing last_error is written as JSON null; booleans come out as true or false.
std::string status_json(const BridgeStatus& s) {
    return fmt::format(R"({{"last_error":{},"count":{},"port":{},"running":{},"override_active":{}}})",
                       s.last_error ? fmt::format("\"{}\"", *s.last_error) : "null", s.count, s.port, s.running,
                       s.override_active);
}

// The effect kind is written as its integer value, followed by its parameters.
std::string effect_json(const protocol::TriggerEffect& e) {
    return fmt::format("[{},{}]", static_cast<int>(e.kind), fmt::join(e.params, ","));
}

std::string override_json(const DsxOverride& o) {
    return fmt::format(
        R"({{"generation":{},"active":{},"left":{},"right":{},"mic_led":{},"rgb_set":{},"rgb":[{}],"player_leds_set":{},"player_led_mask":{}}})",
        o.generation, o.override_active, effect_json(o.left_trigger), effect_json(o.right_trigger), o.mute_led,
        o.colour_present, fmt::join(o.colour, ","), o.player_leds_present, o.player_leds);
}

// Reads the VmRSS line of /proc/self/status; stol skips the spaces and stops before the unit.
// Gives -1 when the file or the line is missing.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main() {
    Controllers controllers;
    auto dsx_override = std::make_shared<DsxOverrideSlot>();
    std::unique_ptr<dsu::DsuServer> dsu_server;
    std::unique_ptr<dsx_udp::DsxServer> dsx_server;

    std::string line;
    // Each reply ends with endl, which flushes it, so a peer reading the pipe gets one answer per
    // command.
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        // Commands that only act keep this default reply.
        std::string reply = R"({"ok":true})";
        if (command == "controllers") {
            // A missing count stays 0; at most 8 are built, and all earlier cells are dropped
            // first.
            std::size_t n = 0;
            in >> n;
            std::lock_guard lock(controllers.mutex);
            controllers.entries.clear();
            for (std::size_t i = 0; i < n && i < 8; ++i)
                controllers.entries.emplace_back(fmt::format("c{}", i), make_snapshot_cell(replayed_controller(i)));
        } else if (command == "sticks") {
            int lx = 0, ly = 0, rx = 0, ry = 0;
            in >> lx >> ly >> rx >> ry;
            std::lock_guard lock(controllers.mutex);
            // Only controller 0 is changed: its snapshot is loaded, given new sticks and stored
            // back; each value is truncated to a byte.
            if (!controllers.entries.empty()) {
                ControllerSnapshot c = controllers.entries[0].second->load();
                c.sticks = {static_cast<std::uint8_t>(lx), static_cast<std::uint8_t>(ly),
                            static_cast<std::uint8_t>(rx), static_cast<std::uint8_t>(ry)};
                controllers.entries[0].second->store(c);
            }
        } else if (command == "start-dsu") {
            std::uint16_t port = 0;
            in >> port;
            // The old server is destroyed before the new one is started, possibly on the same
            // port.
            dsu_server.reset();
            dsu_server = dsu::start(port, controllers.source());
        } else if (command == "stop-dsu") {
            dsu_server.reset();
        } else if (command == "start-dsx") {
            std::uint16_t port = 0;
            in >> port;
            dsx_server.reset();
            dsx_server = dsx_udp::start(port, dsx_override, controllers.source());
        } else if (command == "stop-dsx") {
            dsx_server.reset();
        } else if (command == "status") {
            std::string which;
            in >> which;
            // Any word other than "dsu" selects the DSX server.
            const SharedBridgeStatus server_status = which == "dsu" ? (dsu_server ? dsu_server->status() : nullptr)
                                                       : (dsx_server ? dsx_server->status() : nullptr);
            // A server that is not running answers null.
            reply = server_status ? status_json(server_status->read()) : "null";
        } else if (command == "override") {
            reply = override_json(*dsx_override->load());
        } else if (command == "rss") {
            reply = fmt::format(R"({{"kib":{}}})", resident_kib());
        } else if (command == "quit") {
            // Quit leaves before any reply is printed; end of input also ends the loop.
            break;
        } else {
            // An unknown command is answered with ok false.
            reply = R"({"ok":false})";
        }
        std::cout << reply << std::endl;
    }
    return 0;
}
