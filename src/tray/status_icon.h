#pragma once
// The battery gauge shown in the notification area, painted to pixels and packed as a 32-bit icon
// resource (BITMAPINFOHEADER, colour pixels bottom row first, an all-zero AND mask).

#include <cstdint>
#include <vector>

namespace tindrale::tray {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// Pixels of a width x height gauge, row by row from the top.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    Rgba at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

IconPixels paint_status_icon(int width, int height, bool has_controller, std::uint8_t battery_percent, bool charging);

// The icon resource bytes of painted pixels.
std::vector<std::uint8_t> icon_resource(const IconPixels& icon);

}  // namespace tindrale::tray
