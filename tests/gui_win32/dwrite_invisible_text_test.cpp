// Default-ignorable characters in the DirectWrite text system: they take no width, draw no box and
// bring no font of their own.
#include <gtest/gtest.h>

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

class DWriteInvisibleText : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = backends::DWriteTextSystem::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        text_ = std::move(*made);
        ASSERT_EQ(backends::register_embedded_fonts(*text_), 8);
    }
    const DWriteTextLayout& lay(std::string_view s, const FontSpec& font) {
        kept_.push_back(text_->layout(s, font, std::nullopt, TextAlign::Left));
        return static_cast<const DWriteTextLayout&>(*kept_.back());
    }
    std::unique_ptr<backends::DWriteTextSystem> text_;
    std::vector<std::shared_ptr<const TextLayout>> kept_;
};

std::set<std::string> families(const DWriteTextLayout& layout) {
    std::set<std::string> out;
    for (const auto& line : layout.lines()) {
        for (const auto& segment : line.segments) out.insert(segment.face->family());
    }
    return out;
}

TEST_F(DWriteInvisibleText, TakeNoWidthDrawNothingAndBringNoFont) {
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (const test::InvisibleCase& c : test::kInvisibleCases) {
            SCOPED_TRACE(std::string(family) + " " + c.with);
            const FontSpec font{family, 500, 20};
            const auto& with = lay(c.with, font);
            const auto& without = lay(c.without, font);
            EXPECT_FLOAT_EQ(with.size().width, without.size().width);
            EXPECT_EQ(families(with), families(without));
            ASSERT_EQ(with.lines().size(), 1u);
            EXPECT_EQ(with.lines()[0].glyphs, without.lines()[0].glyphs);
            const Image painted_with = backends::render_image({240, 40}, [&](Painter& p) {
                p.paint_text(with, {10, 8}, {1, 1, 1, 1});
            });
            const Image painted_without = backends::render_image({240, 40}, [&](Painter& p) {
                p.paint_text(without, {10, 8}, {1, 1, 1, 1});
            });
            ASSERT_EQ(painted_with.width, 240u) << "Direct2D draws";
            EXPECT_TRUE(painted_with.rgba == painted_without.rgba) << "the same pixels";
        }
    }
}

}  // namespace
}  // namespace tindrale::gui
