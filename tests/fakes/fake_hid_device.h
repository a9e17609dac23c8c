#pragma once
// Opened controllers over the scripted transport, with the report lengths of real DualSense
// interfaces.

#include <memory>

#include "fakes/fake_hid_transport.h"
#include "hid/device.h"

namespace tindrale::fakes {

// A DualSense (or Edge) interface as the probe describes it: USB 64/48/64 bytes of input, output
// and feature report as the pad has them; Bluetooth 78/78/64, an output length just long enough
// for the 0x31 frame (the pad itself reports 547, which also fits the audio reports).
inline hid::DeviceInfo dualsense_info(hid::Transport transport, bool edge = false) {
    hid::DeviceInfo info;
    info.path = transport == hid::Transport::Bluetooth
                    ? "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&0002054c_pid&0ce6#fake#{4d1e55b2-f16f-11cf-88cb-001111000030}"
                    : "\\\\?\\hid#vid_054c&pid_0ce6&mi_03#fake#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    info.instance_id = "HID\\VID_054C&PID_0CE6\\FAKE";
    info.input_report_len = transport == hid::Transport::Bluetooth ? 78 : 64;
    info.output_report_len = transport == hid::Transport::Bluetooth ? 78 : 48;
    info.feature_report_len = 64;
    info.product_id = edge ? hid::kDualSenseEdgeProductId : hid::kDualSenseProductId;
    info.is_edge = edge;
    info.transport = transport;
    return info;
}

// A device whose reads, writes and feature reports go to `script`. Its stop event is real, so
// a scripted Stopped step, or the device's release, signals it.
inline hid::HidDevice make_fake_hid_device(hid::DeviceInfo info, std::shared_ptr<FakeHidScript> script) {
    auto stop = platform::StopEvent::create();
    auto event = std::move(*stop);
    return hid::HidDevice(std::move(info), std::make_unique<FakeHidTransport>(std::move(script), event), event);
}

}  // namespace tindrale::fakes
