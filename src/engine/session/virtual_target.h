#pragma once
// The emulation backend a session hands its processed input to (a virtual Xbox 360, DualShock 4
// or DualSense controller), the feedback the game sends back through it, and the backends the
// target switch builds them with.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "config/model.h"
#include "engine/session/pad_state.h"
#include "protocol/trigger_effect.h"

namespace tindrale::engine {

struct BtAudioShared;

// What a game sent to the virtual controller since the last take. Absent members were not sent.
struct TargetFeedback {
    struct Motors {
        std::uint8_t left = 0;
        std::uint8_t right = 0;
        bool operator==(const Motors&) const = default;
    };
    std::optional<Motors> rumble;
    std::optional<std::array<std::uint8_t, 3>> lightbar;  // red, green, blue
    std::optional<std::uint8_t> player_leds;             // low 5 bits used
    std::optional<protocol::TriggerBlock> left_trigger;   // raw 11-byte effect blocks
    std::optional<protocol::TriggerBlock> right_trigger;

    bool operator==(const TargetFeedback&) const = default;
};

// Error of the virtual targets and of the ViGEmBus client.
struct VirtualTargetError {
    enum class Kind : std::uint8_t { NotFound, VersionMismatch, NoFreeSerial, Backend, Win32, Os };
    Kind kind = Kind::NotFound;
    std::string text;       // Backend: the backend's own text
    const char* api = "";   // Win32, Os: the failing call
    std::uint32_t code = 0;  // Win32: an HRESULT; Os: the raw number

    static VirtualTargetError not_found() { return {Kind::NotFound, {}, "", 0}; }
    static VirtualTargetError version_mismatch() { return {Kind::VersionMismatch, {}, "", 0}; }
    static VirtualTargetError no_free_serial() { return {Kind::NoFreeSerial, {}, "", 0}; }
    static VirtualTargetError backend(std::string text) { return {Kind::Backend, std::move(text), "", 0}; }
    // `hresult` already made from the error number.
    static VirtualTargetError win32(const char* api, std::uint32_t hresult) { return {Kind::Win32, {}, api, hresult}; }
    static VirtualTargetError os(const char* api, std::uint32_t code) { return {Kind::Os, {}, api, code}; }

    std::string to_string() const;
    bool operator==(const VirtualTargetError& o) const {
        return kind == o.kind && text == o.text && std::string_view(api) == o.api && code == o.code;
    }
};

// One virtual controller, used only by its session thread. Destroying it unplugs the controller.
class VirtualTarget {
public:
    virtual ~VirtualTarget() = default;
    virtual Result<void, VirtualTargetError> submit_state(const PadState& state) = 0;
    // The game's feedback, taken once: a second call returns none until the game sends more.
    virtual std::optional<TargetFeedback> take_feedback() = 0;
};

enum class VigemKind : std::uint8_t { Xbox360, DualShock4 };

// The engine's opened ViGEmBus bus, shared by the engine, every session and every target.
class VigemConnection {
public:
    virtual ~VigemConnection() = default;
    // Plugs in a new virtual pad: a free serial, the wait for the device, the feedback thread.
    virtual Result<std::unique_ptr<VirtualTarget>, VirtualTargetError> plug_in(VigemKind kind) = 0;
};

// Who a virtual DualSense stands in for.
struct VirtualDualSenseIdentity {
    std::uint16_t id = 1;
    std::string serial;                 // "TINDRALE-VDS-{id:04X}"
    std::array<std::uint8_t, 6> mac{};  // 02:4B:56:58, then the id's high and low byte
    bool operator==(const VirtualDualSenseIdentity&) const = default;
};

// Builds the virtual DualSense served to Windows.
class DualSenseBackend {
public:
    virtual ~DualSenseBackend() = default;
    virtual Result<std::unique_ptr<VirtualTarget>, VirtualTargetError> build(
        const VirtualDualSenseIdentity& identity, const std::optional<std::array<std::uint8_t, 41>>& calibration,
        std::shared_ptr<BtAudioShared> audio) = 0;
};

// A Bluetooth session's virtual USB speaker and microphone, kept by the session. Each update
// attaches, replaces or removes the device as the profile's wishes and the emulation ask; a kind
// whose attach failed is not tried again until the wishes change. Releasing it removes the device.
class VirtualAudioSlot {
public:
    virtual ~VirtualAudioSlot() = default;
    virtual void update(const std::shared_ptr<BtAudioShared>& audio, bool speaker, bool mic,
                        bool dualsense_emulation) = 0;
};

// What the target switch can build with. An absent member makes its modes unavailable.
struct EmulationBackends {
    std::shared_ptr<VigemConnection> vigem;       // absent when the bus could not be opened
    std::shared_ptr<DualSenseBackend> dualsense;  // absent when no virtual DualSense backend exists
    // Makes a session's virtual audio slot; empty: no virtual audio device.
    std::function<std::unique_ptr<VirtualAudioSlot>()> virtual_audio;
};

}  // namespace tindrale::engine
