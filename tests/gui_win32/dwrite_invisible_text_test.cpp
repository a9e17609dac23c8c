// Default-ignorable characters in the DirectWrite text system: they take no width, draw no box and
// bring no font of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/win32_d2d/dwrite_text_system.h"
#include "gui/backends/win32_d2d/offscreen.h"
#include "gui_render/invisible_text_cases.h"

namespace tindrale::gui {
namespace {

using backends::DWriteTextLayout;

// Each test gets a fresh text system, which must register exactly 8 embedded fonts.
class DWriteInvisibleText : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = backends::DWriteTextSystem::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        text_ = std::move(*made);
        ASSERT_EQ(backends::register_embedded_fonts(*text_), 8);
    }
    // Each layout is kept in kept_, so the returned references stay valid for the whole test. The
    // cast relies on this system making DWriteTextLayout objects.
    const DWriteTextLayout& lay(std::string_view s, const FontSpec& font) {
        kept_.push_back(text_->layout(s, font, std::nullopt, TextAlign::Left));
        return static_cast<const DWriteTextLayout&>(*kept_.back());
    }
    std::unique_ptr<backends::DWriteTextSystem> text_;
    std::vector<std::shared_ptr<const TextLayout>> kept_;
};

// Collects the font families used across every segment of every line, so any fallback font that an
// ignorable brings in changes the set.
std::set<std::string> families(const DWriteTextLayout& layout) {
    std::set<std::string> out;
    for (const auto& line : layout.lines()) {
        for (const auto& segment : line.segments) out.insert(segment.face->family());
    }
    return out;
}

TEST_F(DWriteInvisibleText, TakeNoWidthDrawNothingAndBringNoFont) {
    // Every text is painted in a band of its own, the texts with ignorables in one image and those
    // without in another (a Direct2D target is slow to make under Wine).
    constexpr float kBand = 30;
    std::vector<std::pair<const DWriteTextLayout*, const DWriteTextLayout*>> painted;
    std::vector<std::string> names;
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (const test::InvisibleCase& c : test::kInvisibleCases) {
            SCOPED_TRACE(std::string(family) + " " + c.with);
            const FontSpec font{family, 500, 20};
            const auto& with = lay(c.with, font);
            const auto& without = lay(c.without, font);
            // For each case, the text with ignorables must match the text without them: the same
            // width, the same families, and a single line with the same glyphs.
            EXPECT_FLOAT_EQ(with.size().width, without.size().width);
            EXPECT_EQ(families(with), families(without));
            ASSERT_EQ(with.lines().size(), 1u);
            EXPECT_EQ(with.lines()[0].glyphs, without.lines()[0].glyphs);
            painted.emplace_back(&with, &without);
            names.push_back(std::string(family) + " " + c.with);
        }
    }
    // There is one band per painted text: both families times every case.
    const Size size{240, kBand * static_cast<float>(painted.size())};
    auto paint = [&](bool with) {
        return backends::render_image(size, [&](Painter& p) {
            for (std::size_t i = 0; i < painted.size(); ++i) {
                p.paint_text(with ? *painted[i].first : *painted[i].second, {10, kBand * static_cast<float>(i) + 4},
                             {1, 1, 1, 1});
            }
        });
    };
    const Image with = paint(true), without = paint(false);
    ASSERT_EQ(with.width, 240u) << "Direct2D draws";
    ASSERT_EQ(without.rgba.size(), with.rgba.size());
    // The height is kBand times the number of texts, so splitting the bytes evenly gives one band
    // per text.
    const std::size_t band_bytes = with.rgba.size() / painted.size();
    for (std::size_t i = 0; i < painted.size(); ++i) {
        const auto from = with.rgba.begin() + static_cast<std::ptrdiff_t>(i * band_bytes);
        // The bands are compared byte for byte, so anything an ignorable draws fails its band, and
        // the message names the case.
        EXPECT_TRUE(std::equal(from, from + static_cast<std::ptrdiff_t>(band_bytes),
                               without.rgba.begin() + static_cast<std::ptrdiff_t>(i * band_bytes)))
            << names[i] << ": other pixels";
    }
}

}  // namespace
}  // namespace tindrale::gui
