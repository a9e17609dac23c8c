#pragma once
// The emulation backend a session hands its processed input to (a virtual Xbox 360, DualShock 4
// or DualSense controller), the feedback the game sends back through it, and the factory that
// builds one for the profile's emulation mode.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "config/model.h"
#include "engine/pad_state.h"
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

struct VirtualTargetError {
    std::string message;

    std::string to_string() const { return message; }
    bool operator==(const VirtualTargetError&) const = default;
};

// One virtual controller, used only by its session thread. Destroying it unplugs the controller.
class VirtualTarget {
public:
    virtual ~VirtualTarget() = default;
    virtual Result<void, VirtualTargetError> submit_state(const PadState& state) = 0;
    // The game's feedback, taken once: a second call returns none until the game sends more.
    virtual std::optional<TargetFeedback> take_feedback() = 0;
};

// What a backend is built for.
struct TargetRequest {
    config::EmulationMode mode = config::EmulationMode::None;
    std::uint64_t session_id = 0;
    std::optional<std::array<std::uint8_t, 41>> raw_calibration;  // the controller's feature report 0x05
    std::shared_ptr<BtAudioShared> audio_shared;                   // Bluetooth sessions only
};

// Builds backends for the modes other than None. A failure is logged by the factory; the session
// then runs without a backend.
class TargetFactory {
public:
    virtual ~TargetFactory() = default;
    virtual Result<std::unique_ptr<VirtualTarget>, VirtualTargetError> build(const TargetRequest& request) = 0;
};

// The factory of a system without virtual-controller drivers: every mode passes the physical
// controller through unchanged (no backend), as when a driver is missing.
class PassThroughTargetFactory final : public TargetFactory {
public:
    Result<std::unique_ptr<VirtualTarget>, VirtualTargetError> build(const TargetRequest& request) override;
};

namespace session {

inline constexpr const char* kBackendUnavailable = "Virtual controller backend unavailable";

// Releases the backend in `slot`, then builds the one for `request.mode` (none for None).
// Returns the mode actually in effect: None after a failure.
config::EmulationMode apply_emulation_target(std::unique_ptr<VirtualTarget>& slot, TargetFactory& factory,
                                             const TargetRequest& request);

}  // namespace session
}  // namespace tindrale::engine
