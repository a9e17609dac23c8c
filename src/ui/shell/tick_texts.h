#pragma once
// Texts and helpers of the tick that tests and pages share.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/session/snapshot.h"

namespace tindrale::ui {

namespace texts {
inline constexpr const char* kRecordingCancelled = "Hotkey recording cancelled";
inline constexpr const char* kMacroFull = "Macro is full (max 8 steps)";
}  // namespace texts

// The key and modifier bits a recording takes from the held keys: the lowest recordable code.
std::optional<std::pair<std::uint16_t, std::uint8_t>> recorded_key(const std::bitset<256>& keys);
// The text of a "{} Connected" notification.
std::string connected_text(const engine::ControllerSnapshot& snapshot);

}  // namespace tindrale::ui
