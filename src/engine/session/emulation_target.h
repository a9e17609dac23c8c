#pragma once
// The emulation target switch: releases a session's virtual pad and builds the one its profile's
// emulation mode asks for.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "config/model.h"
#include "engine/session/virtual_target.h"
#include "hid/device.h"

namespace tindrale::engine::session {

inline constexpr const char* kXbox360NoBus = "Xbox 360 emulation requested, but ViGEmBus is unavailable";
inline constexpr const char* kDualShock4NoBus = "DualShock 4 emulation requested, but ViGEmBus is unavailable";
inline constexpr const char* kXbox360PlugFailed = "Failed to plug in Xbox 360 virtual target";
inline constexpr const char* kDualShock4PlugFailed = "Failed to plug in DualShock 4 virtual target";
inline constexpr const char* kDualSensePlugFailed = "Failed to plug in Virtual DualSense target";
// The virtual DualSense mode when this build has no backend for it.
inline constexpr const char* kDualSenseUnavailable = "virtual DualSense is not available";

// The virtual DualSense's id, serial and MAC address, derived from the physical pad's instance id
// (its path when the instance id is empty).
VirtualDualSenseIdentity virtual_dualsense_identity(const hid::DeviceInfo& device);

// Releases `target` first, then builds the target for `mode`. Failures are logged and leave no
// target. Returns the mode in effect afterwards (None without a target). The audio state is kept
// only by a virtual DualSense.
config::EmulationMode apply_emulation_target(config::EmulationMode mode, const EmulationBackends& backends,
                                             const hid::DeviceInfo& device,
                                             const std::optional<std::array<std::uint8_t, 41>>& calibration,
                                             std::shared_ptr<BtAudioShared> audio,
                                             std::unique_ptr<VirtualTarget>& target);

}  // namespace tindrale::engine::session
