/*
 * Tests the tray's painted battery gauge pixel by pixel against a model built from rectangles,
 * then the charging bolt, the icon resource bytes (a 40-byte bitmap header, bottom-up BGRA pixels
 * and a mask) and the application icon file with its choice of PNG image by size. expected_pixel
 * rebuilds each pixel from a Geometry, and expect_gauge compares a whole painted icon with it.
 * read_png reads only the IHDR facts of an image that pick_icon_image returns.
 */
#include "tray/status_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tray/app_icon.h"

namespace tindrale::tray {
namespace {

// Bounds are inclusive on both axes, so the width is x1 - x0 + 1: at 16 the body spans columns
// 1..13, 13 wide.
struct Rect {
    int x0, x1, y0, y1;  // inclusive
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The gauge as the worked geometry describes it, painted from its rectangles.
struct Geometry {
    // size is the square icon's side; t is the outline thickness in pixels.
    int size, t;
    Rect body, nub, fill;
};
// The fill spans columns 3..11 at 16, nine columns, and columns 6..22 at 32, seventeen columns.
// The nub lies right of the body in both.
const Geometry kSixteen{16, 1, {1, 13, 4, 12}, {14, 15, 6, 10}, {3, 11, 6, 10}};
const Geometry kThirtyTwo{32, 2, {2, 26, 8, 24}, {27, 29, 12, 20}, {6, 22, 12, 20}};

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kOutline{235, 240, 248, 255};
constexpr Rgba kDim{140, 148, 162, 210};
constexpr Rgba kInterior{20, 24, 30, 190};

// The order matters. The nub is tested first because it lies outside the body. Next come pixels
// outside the body, then the body's four corner pixels, which stay transparent, then the t-thick
// border. Only then comes the fill, limited to its leftmost fill_columns columns. For example, at
// 16 with 5 columns, (3,6) is fill because 3 < 3 + 5, while (8,6) is interior.
Rgba expected_pixel(const Geometry& g, int x, int y, bool has_controller, int fill_columns, Rgba fill) {
    const Rgba outline = has_controller ? kOutline : kDim;
    const Rect& b = g.body;
    if (g.nub.contains(x, y)) return outline;
    if (!b.contains(x, y)) return kTransparent;
    if ((x == b.x0 || x == b.x1) && (y == b.y0 || y == b.y1)) return kTransparent;
    if (y < b.y0 + g.t || y > b.y1 - g.t || x < b.x0 + g.t || x > b.x1 - g.t) return outline;
    if (g.fill.contains(x, y) && x < g.fill.x0 + fill_columns) return fill;
    return kInterior;
}

// Paints without the bolt and stops at the first wrong pixel, reporting size, percent and
// position.
void expect_gauge(const Geometry& g, bool has_controller, std::uint8_t percent, int fill_columns, Rgba fill) {
    const IconPixels icon = paint_status_icon(g.size, g.size, has_controller, percent, false);
    for (int y = 0; y < g.size; ++y) {
        for (int x = 0; x < g.size; ++x) {
            ASSERT_EQ(icon.at(x, y), expected_pixel(g, x, y, has_controller, fill_columns, fill))
                << "size " << g.size << " percent " << int(percent) << " at " << x << "," << y;
        }
    }
}

TEST(StatusIcon, WorkedGeometryAndFillWidths) {
    const Rgba green{74, 222, 128, 255}, amber{251, 191, 36, 255}, red{248, 113, 113, 255};
    // These cases pin the width and colour rules. At 57, 9 * 57 / 100 = 5.13 gives 5 columns, and
    // 1 still gives one column. 200 is held to the full 9. 41 is green, 40 and 21 amber, 20 red.
    expect_gauge(kSixteen, true, 57, 5, green);
    expect_gauge(kSixteen, true, 1, 1, red);
    expect_gauge(kSixteen, true, 100, 9, green);
    expect_gauge(kSixteen, true, 200, 9, green);
    expect_gauge(kSixteen, true, 0, 0, green);
    expect_gauge(kSixteen, true, 41, 4, green);
    expect_gauge(kSixteen, true, 40, 4, amber);
    expect_gauge(kSixteen, true, 21, 2, amber);
    expect_gauge(kSixteen, true, 20, 2, red);
    expect_gauge(kSixteen, false, 80, 0, green);  // dim outline, no fill
    expect_gauge(kThirtyTwo, true, 57, 10, green);  // 57 * 17 / 100 = 9.69
    expect_gauge(kThirtyTwo, false, 57, 0, green);
}

TEST(StatusIcon, ChargingBoltOverTheChargingFill) {
    // With charging set, both the bolt and the charging colour of the fill are drawn.
    const IconPixels icon = paint_status_icon(16, 16, true, 57, true);
    const Rgba white{255, 255, 255, 255}, charging{52, 211, 153, 255};
    // The seven points around the body's centre (7, 8), one pixel per step, rounded half away
    // from zero: (8,5) (5,8) (7,8) (6,12) (9,8) (7,8) (7,8).
    const std::vector<std::pair<int, int>> bolt{{8, 5}, {5, 8}, {7, 8}, {6, 12}, {9, 8}};
    // Only the five distinct points are checked, since (7,8) repeats.
    for (const auto& [x, y] : bolt) EXPECT_EQ(icon.at(x, y), white) << x << "," << y;
    // (3,6) and (4,10) fall inside the five filled columns 3..7, so they show the charging colour.
    // (8,6) lies just past them and off the bolt.
    EXPECT_EQ(icon.at(3, 6), charging);
    EXPECT_EQ(icon.at(4, 10), charging);
    EXPECT_EQ(icon.at(8, 6), kInterior);
    // Without a controller the bolt is still drawn.
    EXPECT_EQ(paint_status_icon(16, 16, false, 0, true).at(7, 8), white);
}

TEST(StatusIcon, ResourceLayout) {
    const IconPixels icon = paint_status_icon(16, 16, true, 57, false);
    const auto bytes = icon_resource(icon);
    // The mask takes one bit per pixel with rows padded to 4 bytes: 16 bits is 2 bytes, padded to
    // 4, while 64 bits is 8 bytes.
    ASSERT_EQ(bytes.size(), 40u + 4 * 16 * 16 + 4 * 16);
    // The top byte is cast first so that shifting it by 24 cannot overflow int.
    const auto u32 = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 16u);
    // The height is twice the image height, as an icon bitmap counts its colour rows and mask rows
    // together.
    EXPECT_EQ(u32(8), 32u);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 1);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 32);
    EXPECT_EQ(u32(16), 0u);
    // The size is pixel bytes plus mask bytes per row times rows: (64 + 4) * 16 = 1088.
    EXPECT_EQ(u32(20), (4u * 16 + 4) * 16);
    // Pixel (3, 6) is stored at row 16 - 1 - 6 from the bottom, blue first.
    const std::size_t at = 40 + 4 * ((16 - 1 - 6) * 16 + 3);
    // At 57 percent, (3,6) is the green fill, stored as 128, 222, 74, 255.
    EXPECT_EQ(bytes[at], 128);
    EXPECT_EQ(bytes[at + 1], 222);
    EXPECT_EQ(bytes[at + 2], 74);
    EXPECT_EQ(bytes[at + 3], 255);
    // Every byte of the mask is zero.
    for (std::size_t i = 40 + 4 * 16 * 16; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
    // 64 wide: mask rows of 8 bytes.
    EXPECT_EQ(icon_resource(paint_status_icon(64, 64, true, 50, false)).size(), 40u + 4 * 64 * 64 + 8 * 64);
}

// The header of one PNG image: signature, then the IHDR chunk (big-endian width and height, bit
// depth, colour type).
struct PngFacts {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
};
PngFacts read_png(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngFacts facts;
    // 33 bytes is the least that holds the signature, the chunk length and type, and IHDR's 13
    // data bytes with their CRC. Shorter or foreign data gives all-zero facts.
    if (data.size() < 33 || !std::equal(kSignature, kSignature + 8, data.begin())) return facts;
    if (std::string(data.begin() + 12, data.begin() + 16) != "IHDR") return facts;
    const auto be = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    };
    facts.width = be(16);
    facts.height = be(20);
    facts.bit_depth = data[24];
    facts.colour_type = data[25];
    return facts;
}

TEST(AppIcon, SevenPngImagesAndThePick) {
    const auto ico = app_icon_file();
    // The 6-byte header and seven 16-byte directory entries come before any image data.
    ASSERT_GE(ico.size(), 6u + 7 * 16);
    EXPECT_EQ(ico[2] | ico[3] << 8, 1);  // an icon file
    EXPECT_EQ(ico[4] | ico[5] << 8, 7);
    const std::vector<int> sizes{16, 24, 32, 48, 64, 128, 256};
    for (int size : sizes) {
        const auto image = pick_icon_image(ico, size, size);
        ASSERT_TRUE(image) << size;
        const PngFacts facts = read_png(*image);
        EXPECT_EQ(facts.width, static_cast<std::uint32_t>(size));
        EXPECT_EQ(facts.height, static_cast<std::uint32_t>(size));
        EXPECT_EQ(facts.colour_type, 6);  // RGBA
        EXPECT_EQ(facts.bit_depth, 8);
    }
    // No exact size: the smallest at least as large, else the largest.
    EXPECT_EQ(read_png(*pick_icon_image(ico, 20, 20)).width, 24u);
    // A 40 by 30 request gets 48, not 32, so the chosen image covers the larger side.
    EXPECT_EQ(read_png(*pick_icon_image(ico, 40, 30)).width, 48u);
    EXPECT_EQ(read_png(*pick_icon_image(ico, 300, 300)).width, 256u);
    // Entries whose image would end beyond the data are skipped; none usable gives none.
    std::vector<std::uint8_t> cut(ico.begin(), ico.begin() + 6 + 7 * 16 + 10);
    EXPECT_FALSE(pick_icon_image(cut, 16, 16));
    EXPECT_FALSE(pick_icon_image({}, 16, 16));
}

}  // namespace
}  // namespace tindrale::tray
