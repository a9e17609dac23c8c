// Runs USB/IP servers with virtual DualSense slots and virtual audio devices and takes commands on
// standard input, one per line, answering each with one JSON line:
//   dualsense                     start a virtual DualSense server on a free port  -> {"port":P}
//   export SERIAL [bt] [cal]      export a slot (bt: with an audio link; cal: with a raw calibration
//                                 report that is sound) -> {"bus_id":"1-n"}
//   remove BUS_ID                 withdraw a slot
//   state BUS_ID F1 F2 ...        submit a state, fields as key=value (see parse_state)
//   feedback BUS_ID               take the feedback
//   control BUS_ID                the slot's control state
//   rings BUS_ID                  speaker and haptics ring sizes and their first frames
//   mic BUS_ID V1 V2 ...          push samples onto the microphone ring
//   audio KIND [bt]               start a virtual audio server (kind 0, 1 or 2) -> {"port":P}
//   audio-rings / audio-mic V...  the same for the audio device
//   audio-control                 the audio device's control state
//   stop                          stop every server
//   quit
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "emu/audio_device/device.h"
#include "emu/dualsense/slot.h"
#include "emu/usbip/server.h"

using namespace tindrale;
using namespace tindrale::emu;

namespace {

// Reads whitespace-separated key=value tokens until the line ends, parsing each value with base 0,
// so "buttons=0x10" gives 16 and "lx=010" gives 8. Unknown keys are skipped, and every field not
// named keeps the default of a fresh PadState.
engine::PadState parse_state(std::istringstream& in) {
    engine::PadState s;
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        const std::string key = field.substr(0, eq);
        // A value that std::stol cannot read throws here, and nothing in this program catches it.
        const long v = std::stol(field.substr(eq + 1), nullptr, 0);
        // The byte fields keep only the low 8 bits, so "lx=300" sets the stick to 44.
        const auto b = static_cast<std::uint8_t>(v);
        // Only the first gyro axis, the first accel axis and the first touch point can be set from
        // a line; the other array entries stay at their defaults.
        if (key == "buttons") s.buttons = static_cast<std::uint32_t>(v);
        else if (key == "hat") s.hat = b;
        else if (key == "lx") s.sticks[0] = b;
        else if (key == "ly") s.sticks[1] = b;
        else if (key == "rx") s.sticks[2] = b;
        else if (key == "ry") s.sticks[3] = b;
        else if (key == "l2") s.l2 = b;
        else if (key == "r2") s.r2 = b;
        else if (key == "seq") s.sequence = b;
        else if (key == "battery") s.battery_percent = b;
        else if (key == "charge") s.battery_state = static_cast<protocol::BatteryState>(v);
        else if (key == "ts") s.sensor_timestamp = static_cast<std::uint32_t>(v);
        else if (key == "gp") s.gyro_raw[0] = static_cast<std::int16_t>(v);
        else if (key == "ax") s.accel[0] = static_cast<std::int16_t>(v);
        else if (key == "tx") s.touch[0].x = static_cast<std::uint16_t>(v);
        else if (key == "ty") s.touch[0].y = static_cast<std::uint16_t>(v);
        else if (key == "tid") s.touch[0].id = b;
        else if (key == "tactive") s.touch[0].active = v != 0;
        else if (key == "phones") s.headphones = v != 0;
    }
    return s;
}

// Writes a present optional range as a bracketed, comma-separated list and an empty one as JSON
// null. The auto parameter lets it serve the lightbar, both triggers or any other optional range.
std::string opt_bytes(const auto& o) { return o ? fmt::format("[{}]", fmt::join(*o, ",")) : "null"; }

// With no feedback taken the whole answer is null. Otherwise each absent part is written as null
// rather than as zero, so a missing rumble and a zero rumble read differently.
std::string feedback_json(const std::optional<engine::TargetFeedback>& f) {
    if (!f) return "null";
    return fmt::format(R"({{"rumble":{},"lightbar":{},"player_leds":{},"left_trigger":{},"right_trigger":{}}})",
                       f->rumble ? fmt::format("[{},{}]", f->rumble->left, f->rumble->right) : "null",
                       opt_bytes(f->lightbar), f->player_leds ? std::to_string(*f->player_leds) : "null",
                       opt_bytes(f->left_trigger), opt_bytes(f->right_trigger));
}

// Drains both rings, sizing each buffer by the ring's size() at that moment. A second call right
// after therefore reports only frames that arrived in between. At most four frames of each ring
// are echoed.
std::string rings_json(engine::BtAudioShared& a) {
    std::vector<engine::StereoFrame> speaker(a.speaker_ring.size());
    std::vector<engine::StereoFrame> haptics(a.haptics_ring.size());
    a.speaker_ring.pop(std::span(speaker));
    a.haptics_ring.pop(std::span(haptics));
    const auto frames = [](const std::vector<engine::StereoFrame>& v) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < v.size() && i < 4; ++i) out.push_back(fmt::format("[{},{}]", v[i].left, v[i].right));
        return fmt::format("[{}]", fmt::join(out, ","));
    };
    return fmt::format(
        R"({{"speaker":{},"haptics":{},"speaker_first":{},"haptics_first":{},"speaker_streaming":{},"mic_streaming":{}}})",
        speaker.size(), haptics.size(), frames(speaker), frames(haptics), a.speaker_stream_active.get(),
        a.mic_stream_active.get());
}

// Reads floats until the first token that is not a number, so "mic 0.5 x 0.2" pushes only 0.5.
void push_mic(std::istringstream& in, engine::BtAudioShared& a) {
    std::vector<float> samples;
    float v = 0;
    while (in >> v) samples.push_back(v);
    a.mic_ring.push(std::span<const float>(samples));
}

}  // namespace

// One DualSense server carries every exported slot, and slots maps each bus id it returned to its
// slot. A single audio server, device and link are replaced whole by each "audio" command.
int main() {
    std::unique_ptr<usbip::UsbipServer> dualsense_server;
    std::map<std::string, std::shared_ptr<dualsense::DualSenseSlot>> slots;
    std::unique_ptr<usbip::UsbipServer> audio_server;
    std::shared_ptr<audio_device::AudioDevice> audio_device;
    std::shared_ptr<engine::BtAudioShared> audio_link;

    std::string line;
    // Ends on end of input or "quit". Each other line gets exactly one reply line, which defaults
    // to {"ok":true}. An unknown command gets {"ok":false}.
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string reply = R"({"ok":true})";
        // Takes the next token as a bus id. It yields null for an id not in slots, and then the
        // command does nothing and still answers {"ok":true}.
        const auto slot_arg = [&]() -> std::shared_ptr<dualsense::DualSenseSlot> {
            std::string bus_id;
            in >> bus_id;
            const auto it = slots.find(bus_id);
            return it == slots.end() ? nullptr : it->second;
        };
        if (command == "dualsense") {
            // Port 0 lets the server pick a free port, which is read back through port(). A second
            // "dualsense" replaces the server, but the slots map keeps its earlier entries.
            auto started = usbip::UsbipServer::start(0, usbip::dualsense_server_traits());
            if (!started) {
                reply = fmt::format(R"({{"error":"{}"}})", started.error().to_string());
            } else {
                dualsense_server = std::move(*started);
                reply = fmt::format(R"({{"port":{}}})", dualsense_server->port());
            }
        } else if (command == "export") {
            std::string serial;
            std::string option;
            in >> serial;
            std::shared_ptr<engine::BtAudioShared> audio;
            std::optional<protocol::calibration::RawReport> calibration;
            // Options may come in any order. Unrecognised ones are ignored, and a repeated "bt"
            // makes a fresh shared audio link.
            while (in >> option) {
                if (option == "bt") audio = engine::make_bt_audio_shared();
                if (option == "cal") {
                    protocol::calibration::RawReport raw = protocol::calibration::kFixedReport;
                    raw[1] = 0x07;  // a gyro bias: a sound report that differs from the substitute
                    calibration = raw;
                }
            }
            // Every slot gets the same six-byte array; only the serial, the calibration and the
            // audio link vary between exports.
            auto slot = std::make_shared<dualsense::DualSenseSlot>(
                serial, std::array<std::uint8_t, 6>{0x02, 0x4B, 0x56, 0x58, 0x12, 0x34}, calibration, audio);
            const std::string bus_id = dualsense_server->export_device(slot);
            // The entry stays in slots after "remove", so state, feedback and control still reach
            // a slot the server has withdrawn.
            slots[bus_id] = slot;
            reply = fmt::format(R"({{"bus_id":"{}"}})", bus_id);
        } else if (command == "remove") {
            std::string bus_id;
            in >> bus_id;
            dualsense_server->remove_device(bus_id);
        } else if (command == "state") {
            if (auto slot = slot_arg()) slot->submit_state(parse_state(in));
        } else if (command == "feedback") {
            if (auto slot = slot_arg()) reply = feedback_json(slot->take_feedback());
        } else if (command == "control") {
            if (auto slot = slot_arg()) {
                const dualsense::ControlState c = slot->control();
                reply = fmt::format(
                    R"({{"alt":[{}],"rate":{},"speaker_volume":{},"mic_volume":{},"configuration":{},"idle":{},"protocol":{},"speaker_mute":{},"mic_mute":{},"dropped":{}}})",
                    fmt::join(c.alt_settings, ","), c.audio.sample_rate, c.audio.speaker_volume, c.audio.mic_volume,
                    c.configuration, c.idle_rate, c.protocol, c.audio.speaker_mute, c.audio.mic_mute, slot->dropped_reports());
            }
        } else if (command == "rings") {
            // "rings" and "mic" act only on slots exported with "bt"; for others the reply stays
            // {"ok":true}.
            if (auto slot = slot_arg(); slot && slot->audio()) reply = rings_json(*slot->audio());
        } else if (command == "mic") {
            if (auto slot = slot_arg(); slot && slot->audio()) push_mic(in, *slot->audio());
        } else if (command == "audio") {
            int kind = 0;
            std::string option;
            in >> kind >> option;
            // The old server is released before the new device is made. If the start then fails,
            // audio_server stays empty while audio_device and audio_link already hold the new
            // objects.
            audio_server.reset();
            audio_link = option == "bt" ? engine::make_bt_audio_shared() : nullptr;
            audio_device = std::make_shared<audio_device::AudioDevice>(static_cast<audio_device::VirtualAudioKind>(kind),
                                                                       audio_link);
            auto started = usbip::UsbipServer::start(0, usbip::audio_server_traits());
            if (!started) {
                reply = fmt::format(R"({{"error":"{}"}})", started.error().to_string());
            } else {
                audio_server = std::move(*started);
                audio_server->export_device(audio_device);
                reply = fmt::format(R"({{"port":{}}})", audio_server->port());
            }
        } else if (command == "audio-rings") {
            // audio-rings and audio-mic need an audio device started with "bt"; without one they
            // only answer {"ok":true}.
            if (audio_link) reply = rings_json(*audio_link);
        } else if (command == "audio-mic") {
            if (audio_link) push_mic(in, *audio_link);
        } else if (command == "audio-control") {
            const audio_device::ControlState c = audio_device->control();
            reply = fmt::format(
                R"({{"alt":[{}],"rate":{},"speaker_volume":{},"mic_volume":{},"configuration":{},"speaker_mute":{},"mic_mute":{}}})",
                fmt::join(c.alt_setting, ","), c.audio.sample_rate, c.audio.speaker_volume, c.audio.mic_volume,
                c.configuration, c.audio.speaker_mute, c.audio.mic_mute);
        } else if (command == "stop") {
            // Only the servers are released. Slots, the audio device and its link survive, so
            // control queries still answer after "stop".
            dualsense_server.reset();
            audio_server.reset();
        } else if (command == "quit") {
            break;
        } else {
            reply = R"({"ok":false})";
        }
        // std::endl flushes, so a process reading this program's output through a pipe sees each
        // reply as soon as it is written.
        std::cout << reply << std::endl;
    }
    return 0;
}
