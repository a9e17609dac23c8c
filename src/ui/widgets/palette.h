#pragma once
// The window's colours (0xRRGGBB) and the one text size that is not a rem step.

#include <cstdint>

#include "gui/geometry.h"
#include "gui/text.h"

namespace tindrale::ui::widgets {

namespace colour {
inline constexpr std::uint32_t kDeepest = 0x101214;       // title bar, rail, tooltip
inline constexpr std::uint32_t kInset = 0x15171A;         // chips, notes, tiles, meter tracks
inline constexpr std::uint32_t kSidebar = 0x1C1F23;
inline constexpr std::uint32_t kCard = 0x222428;
inline constexpr std::uint32_t kControl = 0x2A2D33;
inline constexpr std::uint32_t kRaised = 0x333740;
inline constexpr std::uint32_t kBorder = 0x2B2E36;
inline constexpr std::uint32_t kStrongBorder = 0x3E434E;
inline constexpr std::uint32_t kPrimary = 0xF0F2F5;
inline constexpr std::uint32_t kSecondary = 0xA8B0BC;
inline constexpr std::uint32_t kMuted = 0x828B99;
inline constexpr std::uint32_t kAccent = 0x2667D4;
inline constexpr std::uint32_t kAccentHover = 0x3274E2;
inline constexpr std::uint32_t kOnAccent = 0xFFFFFF;
inline constexpr std::uint32_t kGreen = 0x4CC38A;
inline constexpr std::uint32_t kBlue = 0x5898FA;
inline constexpr std::uint32_t kAmber = 0xE5A83B;
inline constexpr std::uint32_t kDanger = 0xE56B6F;
inline constexpr std::uint32_t kDangerBorder = 0x4E2C30;
inline constexpr std::uint32_t kDangerBg = 0x251A1C;
inline constexpr std::uint32_t kDangerHoverBg = 0x332124;
}  // namespace colour

// A colour with an alpha given in 0..255 steps, as the designs state them.
constexpr gui::Rgba alpha255(std::uint32_t rgb, int alpha) {
    return gui::Rgba::hex(rgb, static_cast<float>(alpha) / 255.0f);
}

inline constexpr float kLabelPx = 13.0f;  // chip, button, note, meter and tooltip text
inline constexpr const char* kTextFamily = "DM Sans";
inline constexpr const char* kMonoFamily = "JetBrains Mono";

// The label text as the text system measures it, for a box sized to its text.
inline gui::FontSpec label_font() { return gui::FontSpec{kTextFamily, 400, kLabelPx}; }

}  // namespace tindrale::ui::widgets
