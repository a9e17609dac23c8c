// Sessions whose virtual devices are attached and detached by a usbip.exe stand-in that never
// finishes: each run is ended at its time limit, so stopping the session joins its thread and the
// last guard of the stop is never reached.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "emu/audio_device/device.h"
#include "emu/dualsense/driver.h"
#include "emu/dualsense/virtual_dualsense.h"
#include "engine/session/session.h"
#include "fakes/fake_hid_device.h"
#include "fakes/fake_tool.h"
#include "fakes/recording_injector.h"
#include "test_support/temp_dir.h"

namespace tindrale::emu {
namespace {

using namespace std::chrono_literals;
using hid::Transport;
using test_support::FakeTool;

// usbip-win2 as the fake tool stands in for it, with the time limits a test chooses.
class ToolDriver final : public dualsense::UsbipDriver {
public:
    ToolDriver(std::chrono::milliseconds attach_limit, std::chrono::milliseconds detach_limit)
        : attach_limit_(attach_limit), detach_limit_(detach_limit) {}
    bool is_installed() override { return true; }
    Result<std::uint32_t, dualsense::driver::ToolError> attach(std::uint16_t tcp_port, const std::string& bus_id) override {
        return dualsense::driver::attach_with(FakeTool::program(), tcp_port, bus_id, attach_limit_);
    }
    Result<void, dualsense::driver::ToolError> detach_port(std::uint32_t vhci_port) override {
        return dualsense::driver::detach_with(FakeTool::program(), vhci_port, detach_limit_);
    }

private:
    std::chrono::milliseconds attach_limit_;
    std::chrono::milliseconds detach_limit_;
};

struct Case {
    const char* name;
    Transport transport;
    config::EmulationMode emulation;
    bool virtual_speaker;
    bool attach_hangs;  // else the attach answers port 7 and the detach of port 7 hangs
    std::vector<std::string> tool_commands;  // the operation of each run, in order
};

TEST(SessionStop, AUsbipToolThatNeverFinishesDoesNotHoldUpTheStop) {
    // The limits of runs that answer leave a slow start plenty of time; those of runs that hang
    // are shorter, but long enough for the tool to start and log its call.
    const std::vector<Case> cases = {
        {"virtual DualSense, detach hangs", Transport::Usb, config::EmulationMode::DualSense, false, false,
         {"attach", "detach"}},
        {"virtual DualSense, attach hangs", Transport::Usb, config::EmulationMode::DualSense, false, true, {"attach"}},
        {"virtual audio device, detach hangs", Transport::Bluetooth, config::EmulationMode::None, true, false,
         {"attach", "detach"}},
    };
    static fakes::RecordingInjector injector;  // outlives a thread the guard would leave behind
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        FakeTool tool(dir.path());
        if (c.attach_hangs) {
            tool.rule("*", 0, "@hang");
        } else {
            tool.rule("7", 0, "@hang");
            const auto body = dir.path() / "attach.txt";
            std::ofstream(body, std::ios::binary) << "usbip: info: device attached to port 7\n";
            tool.rule("*", 0, body);
        }
        auto driver = c.attach_hangs ? std::make_shared<ToolDriver>(3s, 3s) : std::make_shared<ToolDriver>(30s, 3s);

        config::ControllerProfile profile;
        profile.emulation = c.emulation;
        profile.virtual_speaker_device = c.virtual_speaker;
        auto cells = engine::EngineCells::create(profile);
        engine::SessionServices services;
        services.targets.dualsense = dualsense::make_backend(driver);
        services.targets.virtual_audio = audio_device::slot_factory(driver);
        services.injector = &injector;
        services.capture_mute = [] { return std::unique_ptr<platform::CaptureMute>(); };
        services.spawn_bt_audio = nullptr;
        auto script = std::make_shared<fakes::FakeHidScript>();
        script->when_empty = fakes::FakeHidStep::timeout();  // a quiet controller
        auto handle = engine::start_session(fakes::make_fake_hid_device(fakes::dualsense_info(c.transport), script),
                                            cells, std::move(services));
        ASSERT_TRUE(handle);
        // Stopped once the tool has been started for the attach.
        for (int i = 0; i < 30000 && tool.invocations().empty(); ++i) std::this_thread::sleep_for(1ms);
        ASSERT_FALSE(tool.invocations().empty());

        EXPECT_TRUE(handle->stop());  // joined: the guard was not reached
        EXPECT_FALSE(handle->snapshot()->load().connected);
        std::vector<std::string> commands;
        for (const auto& args : tool.invocations()) {
            ASSERT_FALSE(args.empty());
            commands.push_back(args[0] == "--tcp-port" && args.size() > 2 ? args[2] : args[0]);
        }
        EXPECT_EQ(commands, c.tool_commands);
    }
}

}  // namespace
}  // namespace tindrale::emu
