// Default-ignorable characters in the FreeType + HarfBuzz text system: they take no width, draw no
// box and bring no font of their own, while emoji sequences built with them keep working.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/ft_text_system.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "gui_render/invisible_text_cases.h"

namespace tindrale::gui::backends {
namespace {

class InvisibleText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_embedded_fonts(system_), 8); }
    const FtTextLayout& lay(std::string_view text, const FontSpec& font) {
        keep_.push_back(system_.layout(text, font, std::nullopt, TextAlign::Left));
        return dynamic_cast<const FtTextLayout&>(*keep_.back());
    }
    FtTextSystem system_;
    std::vector<std::shared_ptr<const TextLayout>> keep_;
};

std::set<std::string> families(const FtTextLayout& layout) {
    std::set<std::string> out;
    for (const GlyphRun& run : layout.runs()) out.insert(run.face->family());
    return out;
}

Image paint(const TextLayout& layout) {
    return render_image({240, 40}, nullptr, [&](Painter& p) { p.paint_text(layout, {10, 8}, {1, 1, 1, 1}); });
}

TEST_F(InvisibleText, TakeNoWidthDrawNothingAndBringNoFont) {
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (const test::InvisibleCase& c : test::kInvisibleCases) {
            SCOPED_TRACE(std::string(family) + " " + c.with);
            const FontSpec font{family, 500, 20};
            const auto& with = lay(c.with, font);
            const auto& without = lay(c.without, font);
            EXPECT_FLOAT_EQ(with.size().width, without.size().width);
            EXPECT_EQ(families(with), families(without));
            for (const GlyphRun& run : with.runs()) {
                for (const ShapedGlyph& g : run.glyphs) EXPECT_NE(g.id, 0u) << "a missing-glyph box";
            }
            EXPECT_TRUE(paint(with).rgba == paint(without).rgba) << "the same pixels";
        }
    }
}

// An emoji sequence joined by U+200D is one glyph of the emoji font, as wide as one emoji; U+FE0F
// turns a symbol into its colour emoji.
TEST_F(InvisibleText, EmojiSequencesKeepTheirJoinersAndSelectors) {
    const FontSpec font{"DM Sans", 400, 20};
    const auto& family = lay("\U0001F468\u200D\U0001F469\u200D\U0001F467", font);  // 👨‍👩‍👧
    const auto& man = lay("\U0001F468", font);
    EXPECT_FLOAT_EQ(family.size().width, man.size().width);
    ASSERT_EQ(family.runs().size(), 1u);
    EXPECT_EQ(family.runs()[0].glyphs.size(), 1u);
    EXPECT_NE(family.runs()[0].glyphs[0].id, man.runs()[0].glyphs[0].id);

    const auto& heart = lay("\u2764\uFE0F", font);
    ASSERT_EQ(heart.runs().size(), 1u);
    EXPECT_EQ(heart.runs()[0].face->family(), man.runs()[0].face->family());
    EXPECT_EQ(heart.runs()[0].glyphs.size(), 1u);
}

// "🎮🏎️" as a profile name, for looking at: two emoji, nothing after them.
TEST_F(InvisibleText, EmojiNameRendersToAnImage) {
    const auto& layout = lay("\U0001F3AE\U0001F3CE\uFE0F", {"DM Sans", 600, 24});
    EXPECT_FLOAT_EQ(layout.size().width, lay("\U0001F3AE\U0001F3CE", {"DM Sans", 600, 24}).size().width);
    Image image = render_image({120, 44}, nullptr, [&](Painter& p) {
        Quad q;
        q.bounds = {0, 0, 120, 44};
        q.background = Rgba::hex(0x1E2025);
        p.paint_quad(q);
        p.paint_text(layout, {12, 6}, Rgba::hex(0xE6E8EC));
    });
    std::filesystem::create_directories(TINDRALE_RENDER_OUT_DIR);
    EXPECT_TRUE(write_png(image, std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "emoji_variation_selector.png"));
}

}  // namespace
}  // namespace tindrale::gui::backends
