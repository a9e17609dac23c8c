// The DirectWrite text system: faces from memory, face choice, the line contract, wrapping, and
// the glyphs the windows use; painting checked offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/text_lines.h"
#include "gui/backends/win32_d2d/dwrite_text_system.h"
#include "gui/backends/win32_d2d/offscreen.h"
#include "gui/text_bounds.h"
#include "gui_render/render_support.h"

namespace tindrale::gui {
namespace {

using backends::DWriteTextLayout;
using backends::DWriteTextSystem;

// Each test gets a new text system with the embedded faces registered. Every layout made through
// lay() is kept in kept_, so the references it returns stay valid until the test ends.
class DWriteText : public ::testing::Test {
protected:
    // An ASSERT here stops the test before its body runs. The count of 8 matches the eight family
    // and weight pairs the first test expects.
    void SetUp() override {
        auto made = DWriteTextSystem::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        text_ = std::move(*made);
        ASSERT_EQ(backends::register_embedded_fonts(*text_), 8);
    }
    // The static_cast gives the tests the per-line glyphs, advances and segments that only the
    // DWrite layout carries.
    const DWriteTextLayout& lay(std::string_view s, FontSpec font = {}, std::optional<float> wrap = std::nullopt,
                                TextAlign align = TextAlign::Left) {
        // Storing the shared_ptr is what keeps the returned reference alive after this call.
        kept_.push_back(text_->layout(s, font, wrap, align));
        return static_cast<const DWriteTextLayout&>(*kept_.back());
    }
    std::unique_ptr<DWriteTextSystem> text_;
    std::vector<std::shared_ptr<const TextLayout>> kept_;
};

// The faces must come back in exactly this order: each family in turn, lightest weight first,
// because the vectors are compared whole.
TEST_F(DWriteText, RegistersEveryEmbeddedFaceUnderItsFamilyAndWeight) {
    std::vector<std::pair<std::string, int>> faces;
    for (const auto& f : text_->faces()) faces.emplace_back(f.family, f.weight);
    const std::vector<std::pair<std::string, int>> expected = {
        {"DM Sans", 400}, {"DM Sans", 500}, {"DM Sans", 600}, {"DM Sans", 700},
        {"JetBrains Mono", 400}, {"JetBrains Mono", 500}, {"JetBrains Mono", 600}, {"JetBrains Mono", 700}};
    EXPECT_EQ(faces, expected);

    // A few bytes that do not make a font file, and an empty span, must both be refused rather
    // than registered.
    const std::uint8_t junk[] = {0, 1, 0, 0, 0, 4, 'j', 'u', 'n', 'k'};
    EXPECT_FALSE(text_->register_font(junk));
    EXPECT_FALSE(text_->register_font({}));
}

TEST_F(DWriteText, SelectsByFamilyThenNearestWeight) {
    struct Case {
        const char* family;
        int weight;
        const char* chosen_family;
        int chosen_weight;
    };
    // Matching the family ignores case. A weight of 650 is 50 from both 600 and 700, so the tie
    // picks 700. Weights outside 400 to 700 clamp to the nearest face. An unknown family keeps the
    // asked weight but takes the first registered family.
    const Case cases[] = {
        {"jetbrains mono", 500, "JetBrains Mono", 500},
        {"DM Sans", 650, "DM Sans", 700},  // a tie goes to the heavier face
        {"DM Sans", 100, "DM Sans", 400},
        {"DM Sans", 900, "DM Sans", 700},
        {"Comic Sans", 600, "DM Sans", 600},  // an unknown family falls back to the first one
    };
    for (const Case& c : cases) {
        auto face = text_->select(c.family, static_cast<std::uint16_t>(c.weight));
        ASSERT_TRUE(face) << c.family;
        EXPECT_EQ(face->family(), c.chosen_family) << c.family << " " << c.weight;
        EXPECT_EQ(face->weight(), c.chosen_weight) << c.family << " " << c.weight;
    }
}

TEST_F(DWriteText, LinesAreLineHeightTallWithTheSharedBaseline) {
    const auto& one = lay("Tindrale", {"DM Sans", 400, 14});
    EXPECT_EQ(one.size().height, 18);  // round(14 × 1.25)
    auto face = text_->select("DM Sans", 400);
    // k converts font design units to pixels at size 14: units × 14 / units_per_em.
    const float k = 14.0f / static_cast<float>(face->units_per_em());
    const float ascent = static_cast<float>(face->ascent_units()) * k, descent = static_cast<float>(face->descent_units()) * k;
    // The baseline must come from the same helper every backend shares, given the line height and
    // the scaled ascent and descent.
    EXPECT_NEAR(one.first_baseline(), backends::text_baseline(18, ascent, descent), 1e-4);
    // These bounds show the metrics were scaled to pixels, not left in font units or at zero.
    EXPECT_GT(ascent, 10);
    EXPECT_GT(descent, 2);

    // The fourth FontSpec value sets the line height here: baselines sit 24 apart and 3 × 24 = 72.
    // "\r\n" counts as a single break.
    const auto& three = lay("a\nb\r\n", {"DM Sans", 400, 14, 24});
    ASSERT_EQ(three.lines().size(), 3u) << "a trailing newline starts an empty line";
    EXPECT_EQ(three.size().height, 72);
    EXPECT_FLOAT_EQ(three.lines()[1].baseline - three.lines()[0].baseline, 24);
    EXPECT_EQ(three.lines()[2].width, 0);
}

TEST_F(DWriteText, WrapsAtSpacesAndKeepsLongWordsWhole) {
    const FontSpec font{"DM Sans", 400, 14};
    const float word = lay("alpha", font).size().width;
    const float two = lay("alpha beta", font).size().width;
    // A wrap width of two + 0.5 fits "alpha beta" but not "gamma" as well. The first line's width
    // must equal the unwrapped "alpha beta" exactly, so the space at the break is not counted.
    const auto& wrapped = lay("alpha beta gamma", font, two + 0.5f);
    ASSERT_EQ(wrapped.lines().size(), 2u);
    EXPECT_FLOAT_EQ(wrapped.lines()[0].width, two);
    // Half a word's width is narrower than any word, so each word takes its own line instead of
    // being split.
    const auto& narrow = lay("alpha beta", font, word / 2);
    ASSERT_EQ(narrow.lines().size(), 2u);
    EXPECT_FLOAT_EQ(narrow.size().width, lay("alpha", font).size().width) << "a word wider than the width stays whole";
    EXPECT_FLOAT_EQ(lay("alpha   ", font).size().width, word) << "trailing spaces hang outside the line";
    // A NaN wrap width means no wrapping at all, while a negative width breaks at every space.
    EXPECT_EQ(lay("alpha beta", font, std::numeric_limits<float>::quiet_NaN()).lines().size(), 1u);
    EXPECT_EQ(lay("alpha beta", font, -5.0f).lines().size(), 2u);
}

TEST_F(DWriteText, AlignsLinesWithinTheWidestOne) {
    const FontSpec font{"DM Sans", 400, 14};
    const auto& centred = lay("a\nwide line", font, std::nullopt, TextAlign::Center);
    ASSERT_EQ(centred.lines().size(), 2u);
    // Centred: the short line is offset by half of the width difference. Right: the short line's
    // right edge sits at the layout width. No wrap width is needed for this.
    EXPECT_NEAR(centred.lines()[0].x, (centred.lines()[1].width - centred.lines()[0].width) / 2, 1e-4);
    const auto& right = lay("a\nwide line", font, std::nullopt, TextAlign::Right);
    EXPECT_NEAR(right.lines()[0].x + right.lines()[0].width, right.size().width, 1e-4);
}

TEST_F(DWriteText, HasTheGlyphsTheWindowsUse) {
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        // The five symbols each shape to one glyph. Glyph 0 is the font's missing-glyph box.
        const auto& symbols = lay("·—…→°", {family, 400, 16});
        ASSERT_EQ(symbols.lines().size(), 1u);
        const auto& glyphs = symbols.lines()[0].glyphs;
        ASSERT_EQ(glyphs.size(), 5u) << family;
        for (UINT16 g : glyphs) EXPECT_NE(g, 0) << family << ": a symbol falls back to the missing glyph";
    }
}

TEST_F(DWriteText, OddInputLaysOutWithoutGlyphsOrFailure) {
    // Empty text still occupies one full line, 18 at size 14. A size of zero or infinity yields
    // zero width instead of failing.
    EXPECT_EQ(lay("", {"DM Sans", 400, 14}).size().width, 0);
    EXPECT_EQ(lay("", {"DM Sans", 400, 14}).size().height, 18);
    EXPECT_EQ(lay("abc", {"DM Sans", 400, 0}).size().width, 0);
    EXPECT_EQ(lay("abc", {"DM Sans", 400, std::numeric_limits<float>::infinity()}).size().width, 0);
    const auto& bad = lay("a\xff\xfe" "b", {"DM Sans", 400, 14});
    EXPECT_GT(bad.size().width, 0) << "invalid UTF-8 shows replacement glyphs";
    // The calls go straight to layout(): equal arguments must return the same cached object.
    EXPECT_EQ(text_->layout("same", {}, std::nullopt, TextAlign::Left).get(),
              text_->layout("same", {}, std::nullopt, TextAlign::Left).get())
        << "layouts are cached";
}

TEST_F(DWriteText, PaintsGlyphsInsideTheLayoutBox) {
    // The text is painted at (10, 8) into a 160 × 40 offscreen image.
    const auto layout = text_->layout("Tindrale 30°", {"DM Sans", 700, 20}, std::nullopt, TextAlign::Left);
    auto offscreen = backends::D2DOffscreen::create({160, 40});
    ASSERT_TRUE(offscreen.ok());
    Image image = (*offscreen)->render([&](Painter& p) { p.paint_text(*layout, {10, 8}, Rgba::hex(0xF0F2F5)); });
    ASSERT_EQ(image.width, 160u);
    int inked = 0, outside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 160; ++x) {
            // Channel 3 is alpha. Faint antialiased pixels below half coverage are ignored.
            if (test::pixel(image, x, y)[3] < 128) continue;
            // The box is the layout's size at the paint offset, widened by one pixel on each side
            // to allow for antialiasing.
            const bool in_box = x >= 9 && x <= 11 + layout->size().width && y >= 7 && y <= 9 + layout->size().height;
            (in_box ? inked : outside) += 1;
        }
    }
    // At least 150 inked pixels shows the text actually drew. Zero outside shows nothing spilled
    // past the measured box.
    EXPECT_GT(inked, 150);
    EXPECT_EQ(outside, 0);
}

// Characters the embedded faces lack come from the system font fallback where the system offers
// one (Windows 8.1 and later); else the primary face keeps them (its box). Either way each line's
// segments cover its glyphs in order, each starting where the advances before it end, so what
// paints is what was measured.
// Runs longer than one shaping call takes are shaped in pieces, cut after spaces: the width grows
// by the same amount with each repeat, as when shaped whole.
TEST_F(DWriteText, LongRunsMeasureAsWhole) {
    const std::string repeat = "AVA Toast \u00B7 Wave ";
    auto width = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += repeat;
        return lay(text + "end", {"DM Sans", 400, 13}).size().width;
    };
    // Integer division plus one makes the text longer than 3 × kMaxShapedRun, so it must be shaped
    // in at least three pieces.
    const std::size_t many = 3 * kMaxShapedRun / repeat.size() + 1;
    // each is the width one more repeat adds, measured while the text still fits one shaping call.
    // The long text must match the straight-line estimate within 0.01.
    const float each = width(2) - width(1);
    EXPECT_NEAR(width(many), width(1) + each * static_cast<float>(many - 1), 0.01f);
}

// A font may stack characters that Unicode calls letters (DejaVu Serif has private-use marks):
// runs of them keep their first 30, as Unicode's marks do.
TEST_F(DWriteText, MarksAFontStacksKeepTheirFirstThirty) {
    const auto primary = text_->select("DM Sans", 400);
    // The test runs only where the system fallback for this private-use character is the family
    // that stacks such marks.
    const auto fallback = text_->fallback(U'\uF6D1', *primary, false);
    if (!fallback || fallback->family() != "DejaVu Serif") GTEST_SKIP() << "DejaVu Serif does not draw U+F6D1";
    std::string text = "a";
    for (int i = 0; i < 1000; ++i) text += "\uF6D1";
    text += "b\uF6D1\uF6D1";
    const auto& layout = lay(text, {"DM Sans", 400, 14});
    ASSERT_EQ(layout.lines().size(), 1u);
    // The 1000 marks after "a" keep 30. The two after "b" start a new run and both stay: 1 + 30 +
    // 1 + 2 = 34 glyphs.
    EXPECT_EQ(layout.lines()[0].glyphs.size(), 1u + 30u + 1u + 2u);
}

TEST_F(DWriteText, CharactersTheFacesLackUseTheSystemFallback) {
    struct Case {
        const char* text;
        char32_t first;  // the character DM Sans lacks
        bool emoji;
    };
    const Case cases[] = {
        {"\u539F\u795E", U'\u539F', false},
        {"\u041F\u0440\u0438\u0432\u0435\u0442", U'\u041F', false},
        {"\u0645\u0631\u062D\u0628\u0627", U'\u0645', false},
        {"\U0001F3AE", U'\U0001F3AE', true},
        {"Pad \U0001F3AE", U'\U0001F3AE', true},
    };
    const auto primary = text_->select("DM Sans", 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto& layout = lay(c.text, {"DM Sans", 600, 20});
        ASSERT_EQ(layout.lines().size(), 1u);
        const auto& line = layout.lines()[0];
        std::size_t next = 0;
        float x = 0;
        bool fell_back = false;
        // Each segment must start at the glyph where the previous one ended. Its x must equal the
        // sum of all advances before it.
        for (const auto& segment : line.segments) {
            EXPECT_EQ(segment.first, next);
            EXPECT_NEAR(segment.x, x, 1e-3f);
            for (std::size_t g = segment.first; g < segment.first + segment.count; ++g) x += line.advances[g];
            next += segment.count;
            // Any segment drawn with a face other than the primary counts as falling back.
            fell_back |= segment.face != primary;
        }
        // Together the segments must cover every glyph, and the summed advances must equal the
        // line width.
        EXPECT_EQ(next, line.glyphs.size());
        EXPECT_NEAR(x, line.width, 1e-3f);

        const auto fallback = text_->fallback(c.first, *primary, c.emoji);
        const bool offered = fallback != nullptr;
        // This prints which fallback family the system chose, since that depends on the machine.
        std::cout << "system fallback for U+" << std::hex << static_cast<std::uint32_t>(c.first) << std::dec << ": "
                  << (offered ? fallback->family() : "none") << "\n";
        ASSERT_GT(line.width, 0);
        // Fallback must be used exactly when the system offers a face for the first missing
        // character.
        EXPECT_EQ(fell_back, offered);
        if (offered) {
            // With fallback, no glyph may be the missing-glyph box. Without it, one primary
            // segment draws the boxes.
            for (UINT16 glyph : line.glyphs) EXPECT_NE(glyph, 0u);
        } else {
            ASSERT_EQ(line.segments.size(), 1u);  // all from DM Sans, its box included
        }
    }
}

}  // namespace
}  // namespace tindrale::gui
