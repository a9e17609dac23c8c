#pragma once
// Reshaping of one report's input by the active profile: stick deadzones and curves, trigger
// deadzones and hair-trigger caps, button remapping, and turbo. Every function here is pure
// except apply_turbo, which advances the session's TurboTimer.

#include <array>
#include <cstdint>
#include <optional>

#include "config/model.h"
#include "engine/session/pad_state.h"
#include "protocol/calibration.h"
#include "protocol/input.h"

namespace tindrale::engine {

// Turbo's state, one per session; kept across profile changes.
struct TurboTimer {
    std::optional<Instant> started;  // none while stopped
    config::PadButton last_target = config::PadButton::None;

    bool running() const { return started.has_value(); }
};

namespace session {

struct StickBytes {
    std::uint8_t x = kStickCentre;
    std::uint8_t y = kStickCentre;

    bool operator==(const StickBytes&) const = default;
};

// One stick's raw bytes through its tuning: inversion, deadzones, curve and shape.
StickBytes shape_stick(std::uint8_t raw_x, std::uint8_t raw_y, const config::StickTuning& tuning);

// One raw trigger byte through its deadzone and hair-trigger cap.
std::uint8_t shape_trigger(std::uint8_t raw, const config::TriggerTuning& tuning);

// The hat value of four direction flags; opposite directions cancel.
std::uint8_t hat_from_directions(bool up, bool down, bool left, bool right);

struct RemapResult {
    std::uint32_t buttons = 0;
    std::uint8_t l2 = 0;
    std::uint8_t r2 = 0;
    std::uint8_t hat = protocol::kHatNone;

    bool operator==(const RemapResult&) const = default;
};

// Physical buttons, hat and shaped triggers through the profile's ButtonMap.
RemapResult remap_buttons(std::uint32_t buttons, std::uint8_t hat, std::uint8_t shaped_l2, std::uint8_t shaped_r2,
                          const config::ControllerProfile& profile);

// Turbo on the remapped state: a held target alternates pressed and released phases of
// 500 / rate ms, starting pressed.
void apply_turbo(PadState& state, const config::TurboConfig& turbo, TurboTimer& timer, Instant now);

// The shaping of one report, from the decoded input up to turbo: sticks (and their swap),
// triggers, remap, the calibrated gyro, the right stick by the gyro and flick-stick settings. The
// result is the PadState before turbo, which the session keeps for its timed passes.
PadState shape_pad_state(const protocol::DecodedInput& input, const protocol::Calibration& calibration,
                         const config::ControllerProfile& profile);

}  // namespace session
}  // namespace tindrale::engine
