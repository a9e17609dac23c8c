/*
 * Draws the battery gauge into an RGBA buffer and packs it as the bytes of a 32-bit icon resource.
 * paint_status_icon lays everything out in proportions of the icon size: a body outline with
 * clipped corners, a nub on its right, a fill bar whose length and colour follow the battery
 * level, and a bolt when charging. icon_resource then writes a 40-byte header, the pixels bottom
 * row first in BGRA order, and a zeroed mask.
 */
#include "tray/status_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tindrale::tray {
namespace {

constexpr Rgba kOutline{235, 240, 248, 255};
constexpr Rgba kOutlineDim{140, 148, 162, 210};
constexpr Rgba kInterior{20, 24, 30, 190};
constexpr Rgba kFillCharging{52, 211, 153, 255};
constexpr Rgba kFillHigh{74, 222, 128, 255};
constexpr Rgba kFillMid{251, 191, 36, 255};
constexpr Rgba kFillLow{248, 113, 113, 255};
constexpr Rgba kBolt{255, 255, 255, 255};

// std::lround rounds halves away from zero, so 4.5 becomes 5.
int round_half_away(double v) { return static_cast<int>(std::lround(v)); }
int sub0(int a, int b) { return std::max(0, a - b); }

void put_le(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

IconPixels paint_status_icon(int W, int H, bool has_controller, std::uint8_t battery_percent, bool charging) {
    // Pixels start all zero, which is fully transparent, so anything left unpainted shows through.
    IconPixels icon{W, H, std::vector<Rgba>(static_cast<std::size_t>(W * H))};
    // Writes outside the icon are dropped, so the layout below may overshoot the edges at small
    // sizes.
    const auto set = [&](int x, int y, Rgba c) {
        if (x >= 0 && y >= 0 && x < W && y < H) icon.pixels[static_cast<std::size_t>(y * W + x)] = c;
    };
    // Example at 16x16: t = 1, the body spans x 1..13 and y 4..12, the nub x 14..15 and y 6..10,
    // and the fill area x 3..11 and y 6..10. Below 16 pixels t is 0, so the body has no outline
    // band and the bolt stamps nothing.
    const int t = W / 16;
    const int x0 = round_half_away(W / 16.0);
    const int x1 = std::min(round_half_away(13.0 * W / 16.0), sub0(W, 2));
    const int y0 = round_half_away(H / 4.0);
    const int y1 = std::min(round_half_away(3.0 * H / 4.0), sub0(H, 1));
    const Rgba outline = has_controller ? kOutline : kOutlineDim;

    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Skipping the four corner pixels rounds off the body's outline.
            const bool corner = (x == x0 || x == x1) && (y == y0 || y == y1);
            if (corner) continue;
            const bool edge = y < y0 + t || y > y1 - t || x < x0 + t || x > x1 - t;
            set(x, y, edge ? outline : kInterior);
        }
    }
    const int nub_y0 = round_half_away(3.0 * H / 8.0);
    const int nub_y1 = std::min(round_half_away(5.0 * H / 8.0), sub0(H, 1));
    for (int y = nub_y0; y <= nub_y1; ++y) {
        for (int x = x1 + 1; x <= std::min(x1 + t + 1, sub0(W, 1)); ++x) set(x, y, outline);
    }

    const int fx0 = x0 + 2 * t;
    const int fx1 = x1 - 2 * t;
    const int fy0 = y0 + 2 * t;
    const int fy1 = y1 - 2 * t;
    // No bar is drawn at 0%, without a controller, or when the icon is too small to have a fill
    // area.
    if (has_controller && fx0 <= fx1 && fy0 <= fy1 && battery_percent > 0) {
        const int inner = fx1 - fx0 + 1;
        // At 16x16 and 50%, inner = 9 and 4.5 rounds to a bar 5 pixels wide. The clamp makes 1%
        // still show one column, and percentages above 100 count as 100.
        int width = round_half_away(std::min<int>(battery_percent, 100) * inner / 100.0);
        width = std::clamp(width, 1, inner);
        // Charging overrides the level colours; otherwise above 40 is high, 21..40 is mid and
        // 1..20 is low.
        const Rgba fill = charging                ? kFillCharging
                          : battery_percent > 40  ? kFillHigh
                          : battery_percent >= 21 ? kFillMid
                                                  : kFillLow;
        for (int y = fy0; y <= fy1; ++y) {
            for (int x = fx0; x < fx0 + width; ++x) set(x, y, fill);
        }
    }

    if (charging) {
        const double cx = (x0 + x1) / 2.0;
        const double cy = (y0 + y1) / 2.0;
        const double s = H / 16.0;
        static constexpr std::array<std::array<double, 2>, 7> kPoints{
            {{0.8, -3.5}, {-1.8, 0.2}, {0.2, 0.2}, {-0.8, 3.5}, {1.8, -0.2}, {-0.2, -0.2}, {0.0, 0.0}}};
        // Each offset, scaled by H/16 from the body's centre, stamps a t by t square.
        for (const auto& [dx, dy] : kPoints) {
            const int px = round_half_away(cx + dx * s);
            const int py = round_half_away(cy + dy * s);
            for (int y = py; y < py + t; ++y) {
                for (int x = px; x < px + t; ++x) set(x, y, kBolt);
            }
        }
    }
    return icon;
}

std::vector<std::uint8_t> icon_resource(const IconPixels& icon) {
    const int W = icon.width;
    const int H = icon.height;
    // Bytes per row of the 1-bit AND mask, padded to a multiple of 4: 16 or 32 pixels give 4, and
    // 33 gives 8.
    const std::size_t mask_row = static_cast<std::size_t>((W + 31) / 8) & ~std::size_t{3};
    const std::size_t colour = 4 * static_cast<std::size_t>(W * H);
    // The buffer is zero-filled, so the AND mask and any header field not written below stay 0.
    std::vector<std::uint8_t> out(40 + colour + mask_row * static_cast<std::size_t>(H), 0);
    put_le(out, 0, 40, 4);
    put_le(out, 4, static_cast<std::uint32_t>(W), 4);
    // The header height covers the colour image and the mask together, hence twice H.
    put_le(out, 8, static_cast<std::uint32_t>(2 * H), 4);
    put_le(out, 12, 1, 2);
    put_le(out, 14, 32, 2);
    put_le(out, 20, static_cast<std::uint32_t>((4 * static_cast<std::size_t>(W) + mask_row) * static_cast<std::size_t>(H)), 4);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Rgba c = icon.at(x, y);
            // Rows are flipped so the top row (y = 0) goes last, and each pixel is stored as B, G,
            // R, A.
            const std::size_t at = 40 + 4 * static_cast<std::size_t>((H - 1 - y) * W + x);
            out[at] = c.b;
            out[at + 1] = c.g;
            out[at + 2] = c.r;
            out[at + 3] = c.a;
        }
    }
    return out;
}

}  // namespace tindrale::tray
