#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/ft_text_system.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "common/utf.h"
#include "gui/text_bounds.h"
#include "render_support.h"

namespace tindrale::gui::backends {
namespace {

using test::pixel;

const char* const kSentence =
    "Radial deadzone keeps small stick movements from reaching the game, and the outer ring saturates.";

class Text : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        system_ = new FtTextSystem();
        ASSERT_EQ(register_embedded_fonts(*system_), 8);
    }
    static void TearDownTestSuite() {
        delete system_;
        system_ = nullptr;
    }
    static const FtTextLayout& lay(std::string_view text, const FontSpec& font, std::optional<float> wrap = std::nullopt,
                                   TextAlign align = TextAlign::Left) {
        keep_.push_back(system_->layout(text, font, wrap, align));
        return dynamic_cast<const FtTextLayout&>(*keep_.back());
    }
    static FtTextSystem* system_;
    static std::vector<std::shared_ptr<const TextLayout>> keep_;
};

FtTextSystem* Text::system_ = nullptr;
std::vector<std::shared_ptr<const TextLayout>> Text::keep_;

// The file an embedded face came from, for an independent HarfBuzz face.
std::span<const std::uint8_t> font_file(std::string_view name) {
    for (const EmbeddedFont& f : embedded_fonts()) {
        if (f.file_name == name) return f.data;
    }
    return {};
}

// HarfBuzz on its own: the summed advances of a string, with the font scaled to `scale` units an
// em (0: the face's own units per em).
struct HarfBuzzRun {
    double advance = 0;
    int scale = 0;
};
HarfBuzzRun harfbuzz_shape(std::string_view file, std::string_view text, int scale) {
    auto data = font_file(file);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    if (scale == 0) scale = static_cast<int>(hb_face_get_upem(face));
    hb_font_set_scale(font, scale, scale);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    HarfBuzzRun run{0, scale};
    for (unsigned i = 0; i < count; ++i) run.advance += pos[i].x_advance;
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return run;
}

// At 26.6 fixed point: the advance of a string in pixels.
float harfbuzz_advance(std::string_view file, std::string_view text, float size) {
    return static_cast<float>(harfbuzz_shape(file, text, static_cast<int>(size * 64)).advance / 64.0);
}

TEST_F(Text, RegistersBothFamiliesInFourWeights) {
    auto faces = system_->faces();
    ASSERT_EQ(faces.size(), 8u);
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (std::uint16_t weight : {400, 500, 600, 700}) {
            EXPECT_TRUE(std::any_of(faces.begin(), faces.end(),
                                    [&](const auto& f) { return f.family == family && f.weight == weight; }))
                << family << " " << weight;
        }
    }
    EXPECT_FALSE(system_->register_font({}));
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(system_->register_font(junk));
    EXPECT_EQ(system_->faces().size(), 8u);
}

TEST_F(Text, SelectsFamilyByNameAndNearestWeight) {
    struct Case {
        const char* family;
        std::uint16_t weight;
        const char* expected_family;
        std::uint16_t expected_weight;
    };
    const Case cases[] = {
        {"DM Sans", 500, "DM Sans", 500},
        {"jetbrains mono", 600, "JetBrains Mono", 600},
        {"JetBrains Mono", 900, "JetBrains Mono", 700},
        {"DM Sans", 100, "DM Sans", 400},
        {"DM Sans", 450, "DM Sans", 500},  // a tie goes to the heavier face
        {"Comic Sans", 700, "DM Sans", 700},  // unknown families use the first registered one
    };
    for (const Case& c : cases) {
        auto face = system_->select(c.family, c.weight);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->family(), c.expected_family) << c.family << " " << c.weight;
        EXPECT_EQ(face->weight(), c.expected_weight) << c.family << " " << c.weight;
    }
}

TEST_F(Text, SingleLineAdvanceIsTheSumOfHarfBuzzAdvances) {
    struct Case {
        const char* family;
        std::uint16_t weight;
        const char* file;
        float size;
        const char* text;
    };
    const Case cases[] = {
        {"DM Sans", 400, "DMSans-Regular.ttf", 13, "Radial deadzone"},
        {"DM Sans", 500, "DMSans-Medium.ttf", 16, "AVA Toast — Wave · 30 °"},
        {"DM Sans", 700, "DMSans-Bold.ttf", 14, "Triggers & haptics"},
        {"JetBrains Mono", 400, "JetBrainsMono-Regular.ttf", 12, "0.35 → 1.00"},
        {"JetBrains Mono", 600, "JetBrainsMono-SemiBold.ttf", 13, "255 …"},
    };
    for (const Case& c : cases) {
        const auto& layout = lay(c.text, {c.family, c.weight, c.size});
        const float expected = harfbuzz_advance(c.file, c.text, c.size);
        EXPECT_NEAR(layout.size().width, expected, 0.05f) << c.text;
        ASSERT_EQ(layout.lines().size(), 1u);
        EXPECT_GT(expected, c.size);  // sanity: the text is not empty
    }
}

// Runs longer than one shaping call takes are shaped in pieces, cut after spaces where they have
// them: the text measures as HarfBuzz measures it whole, in font units.
TEST_F(Text, LongRunsMeasureAsWhole) {
    std::string text;
    while (text.size() < 3 * kMaxShapedRun) text += std::string(kSentence) + " AVA Toast \u00B7 Wave ";
    text += "end";  // a space at the end would hang outside the line
    const HarfBuzzRun whole = harfbuzz_shape("DMSans-Regular.ttf", text, 0);

    const auto& layout = lay(text, {"DM Sans", 400, 13});
    EXPECT_FLOAT_EQ(layout.size().width, static_cast<float>(whole.advance * 13 / whole.scale));
}

// A font may stack characters that Unicode calls letters (DejaVu Serif has private-use marks):
// runs of them keep their first 30, as Unicode's marks do.
TEST_F(Text, MarksAFontStacksKeepTheirFirstThirty) {
    auto repeat = [](std::string_view piece, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += piece;
        return out;
    };
    const std::string mark = "\uF6D1";
    const auto& one = lay("a" + mark, {"DM Sans", 400, 14});
    if (one.runs().size() < 2 || one.runs()[1].glyphs.empty()) GTEST_SKIP() << "no installed font draws U+F6D1";
    std::string text = "a";  // appended, not added up: GCC 12 warns falsely on "a" + a temporary
    for (const std::string& piece : {repeat(mark, 40), std::string("b"), repeat(mark, 100000), std::string("c"), repeat(mark, 5)})
        text += piece;
    const auto& layout = lay(text, {"DM Sans", 400, 14});
    std::size_t drawn = 0;
    for (const GlyphRun& run : layout.runs()) {
        if (run.face != one.runs()[1].face) continue;
        drawn += run.glyphs.size();
    }
    EXPECT_EQ(drawn, 30u + 30u + 5u);
    EXPECT_EQ(layout.lines().size(), 1u);
}

TEST_F(Text, LineHeightAndBaselineAreFixed) {
    // Baselines as Chromium places them for DM Sans (ascent 0.992 em, descent 0.31 em, each
    // rounded to whole pixels; the leading above rounded down).
    struct Case {
        float size, line_height, expected, baseline;
    };
    const Case cases[] = {{14, 0, 18, 14}, {13, 0, 16, 12}, {12, 0, 15, 11}, {16, 24, 24, 17}, {12.5f, 0, 16, 12}, {20, 0, 25, 19}};
    for (const Case& c : cases) {
        const auto& one = lay("Ag", {"DM Sans", 400, c.size, c.line_height});
        const auto& three = lay("Ag\nAg\nAg", {"DM Sans", 400, c.size, c.line_height});
        EXPECT_FLOAT_EQ(one.size().height, c.expected);
        EXPECT_FLOAT_EQ(three.size().height, 3 * c.expected);
        EXPECT_FLOAT_EQ(three.lines()[2].baseline - three.lines()[0].baseline, 2 * c.expected);

        EXPECT_FLOAT_EQ(one.first_baseline(), c.baseline);
    }
    EXPECT_EQ(lay("", {"DM Sans", 400, 14}).size(), (Size{0, 18}));
}

TEST_F(Text, WrapsAtSpacesWithinTheWidth) {
    const FontSpec font{"DM Sans", 400, 13};
    const float full = lay(kSentence, font).size().width;
    for (float wrap : {40.0f, 90.0f, 150.0f, 233.5f, full / 2, full - 1, full, full + 50}) {
        const auto& layout = lay(kSentence, font, wrap);
        const std::string& s = layout.text();
        std::string rejoined;
        for (std::size_t i = 0; i < layout.lines().size(); ++i) {
            const auto& line = layout.lines()[i];
            std::string text = s.substr(line.begin, line.end - line.begin);
            const bool single_word = text.find(' ') == std::string::npos;
            if (!single_word) {
                EXPECT_LE(line.width, wrap + 0.001f) << wrap << ": " << text;
            }
            EXPECT_NEAR(line.width, lay(text, font).size().width, 0.01f) << text;
            // Greedy: the next word would not have fitted.
            if (i + 1 < layout.lines().size()) {
                const auto& next = layout.lines()[i + 1];
                std::string next_word = s.substr(next.begin, s.find(' ', next.begin) - next.begin);
                EXPECT_GT(lay(text + " " + next_word, font).size().width, wrap) << text << " + " << next_word;
            }
            rejoined += (i ? " " : "") + text;
        }
        EXPECT_EQ(rejoined, kSentence) << wrap;
        EXPECT_FLOAT_EQ(layout.size().height, static_cast<float>(layout.lines().size()) * 16);
    }
    EXPECT_EQ(lay(kSentence, font, full).lines().size(), 1u);
    EXPECT_GT(lay(kSentence, font, full / 2).lines().size(), 1u);
}

// Break opportunities without a space, with the pieces a zero width leaves and the widest of
// them, which is the min-content width Chromium gives the same text in DM Sans at 16 px (to its
// 1/64 px layout unit).
TEST_F(Text, BreaksAfterHyphensAndAroundEmDashes) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        std::optional<float> browser_min_width;  // none where DM Sans lacks the glyph
    };
    const Case cases[] = {
        {"alpha-beta", {"alpha-", "beta"}, 48.859375f},
        {"alpha\u2010beta", {"alpha\u2010", "beta"}, std::nullopt},
        {"alpha\u2013beta", {"alpha\u2013", "beta"}, 50.90625f},
        {"alpha\u2014beta", {"alpha", "\u2014", "beta"}, 40.203125f},
        {"a-5", {"a-", "5"}, 17.375f},
        {"-alpha", {"-", "alpha"}, 40.203125f},
        {"alpha/beta", {"alpha/beta"}, 80.28125f},
        {"alpha \u00B7 beta", {"alpha", "\u00B7", "beta"}, 40.203125f},
    };
    const FontSpec font{"DM Sans", 400, 16};
    for (const Case& c : cases) {
        const auto& layout = lay(c.text, font, 0.0f);
        std::vector<std::string> lines;
        for (const auto& line : layout.lines()) lines.push_back(c.text.substr(line.begin, line.end - line.begin));
        EXPECT_EQ(lines, c.lines) << c.text;
        if (c.browser_min_width) {
            EXPECT_NEAR(layout.size().width, *c.browser_min_width, 1.0f / 64) << c.text;
        }
        // Unwrapped, the text stays on one line.
        EXPECT_EQ(lay(c.text, font).lines().size(), 1u) << c.text;
    }
}

TEST_F(Text, LongWordStaysWholeAndOverflows) {
    const FontSpec font{"DM Sans", 400, 14};
    const auto& layout = lay("Supercalifragilistic is long", font, 30.0f);
    ASSERT_EQ(layout.lines().size(), 3u);
    EXPECT_GT(layout.lines()[0].width, 30.0f);
    EXPECT_EQ(layout.text().substr(layout.lines()[0].begin, layout.lines()[0].end), "Supercalifragilistic");
    EXPECT_FLOAT_EQ(layout.size().width, layout.lines()[0].width);
}

TEST_F(Text, UnusableWrapWidthsAndBadInput) {
    const FontSpec font{"DM Sans", 400, 14};
    EXPECT_EQ(lay(kSentence, font, std::nanf("")).lines().size(), 1u);
    EXPECT_EQ(lay(kSentence, font, INFINITY).lines().size(), 1u);
    EXPECT_EQ(lay("a b c", font, -5.0f).lines().size(), 3u);
    const auto& broken = lay("\xff\xfe ok \xc3", font);
    EXPECT_GT(broken.size().width, 0);
    const auto& zero = lay("text", {"DM Sans", 400, 0});
    EXPECT_EQ(zero.size().width, 0);
    EXPECT_TRUE(zero.runs().empty());
}

TEST_F(Text, AlignsLinesWithinTheWidestLine) {
    const FontSpec font{"DM Sans", 400, 13};
    for (std::optional<float> wrap : {std::optional<float>(), std::optional<float>(400.0f)}) {
        for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
            const auto& layout = lay("Short line\nA considerably longer second line", font, wrap, align);
            ASSERT_EQ(layout.lines().size(), 2u);
            const float widest = layout.size().width;
            EXPECT_FLOAT_EQ(widest, layout.lines()[1].width);
            for (const auto& line : layout.lines()) {
                const float expected = align == TextAlign::Left     ? 0
                                       : align == TextAlign::Center ? (widest - line.width) / 2
                                                                    : widest - line.width;
                EXPECT_NEAR(line.x, expected, 1e-3f);
            }
            // The first glyph of each line starts at the line's left edge.
            const auto& glyphs = layout.runs().at(0).glyphs;
            EXPECT_NEAR(glyphs.front().x, layout.lines()[0].x, 1e-3f);
        }
    }
}

TEST_F(Text, SpecialGlyphsHaveInkInEveryFace) {
    const char* const glyphs[] = {"·", "—", "…", "→", "°"};
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (std::uint16_t weight : {400, 500, 600, 700}) {
            for (const char* g : glyphs) {
                const auto& layout = lay(g, {family, weight, 24});
                ASSERT_EQ(layout.runs().size(), 1u);
                ASSERT_EQ(layout.runs()[0].glyphs.size(), 1u);
                EXPECT_NE(layout.runs()[0].glyphs[0].id, 0u) << family << " " << weight << " " << g;  // not .notdef

                Image image = render_image({48, 40}, nullptr, [&](Painter& p) { p.paint_text(layout, {8, 4}, {1, 1, 1, 1}); });
                int ink = 0;
                for (std::uint32_t y = 0; y < image.height; ++y) {
                    for (std::uint32_t x = 0; x < image.width; ++x) ink += pixel(image, static_cast<int>(x), static_cast<int>(y))[0] > 128;
                }
                EXPECT_GE(ink, 3) << family << " " << weight << " " << g;
            }
        }
    }
}

TEST_F(Text, GlyphsPaintInsideTheLayoutBox) {
    const auto& layout = lay("LIGHTING LEDS", {"DM Sans", 600, 16});
    const Point origin{10, 10};
    Image image = render_image({200, 40}, nullptr, [&](Painter& p) { p.paint_text(layout, origin, {1, 1, 1, 1}); });
    int min_x = 1000, max_x = -1, min_y = 1000, max_y = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (pixel(image, x, y)[0] > 64) {
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            }
        }
    }
    ASSERT_GE(max_x, 0);
    EXPECT_GE(min_x, 10);
    EXPECT_LE(max_x, 10 + layout.size().width + 1);
    EXPECT_GE(min_y, 10);
    EXPECT_LE(max_y, 10 + layout.size().height);
    // Capitals reach from about the cap height down to the baseline.
    EXPECT_NEAR(max_y + 1, std::round(10 + layout.first_baseline()), 1.0);
}

// Names in scripts the compiled-in fonts lack take those characters from system fonts (the test
// machine has a CJK, an emoji and a Cyrillic/Arabic font), with no missing-glyph box, and the
// glyphs paint within the width the layout measured.
TEST_F(Text, CharactersTheFacesLackComeFromSystemFonts) {
    struct Case {
        const char* text;
        int ideographs;  // full-width characters: one em each
        bool colour;     // a colour emoji among them
        bool in_mono = false;  // JetBrains Mono has every character
    };
    const Case cases[] = {
        {"\u539F\u795E", 2, false},                        // 原神
        {"\u041F\u0440\u0438\u0432\u0435\u0442", 0, false, true},  // Привет
        {"\u0645\u0631\u062D\u0628\u0627", 0, false},       // مرحبا
        {"\U0001F3AE", 0, true},                             // 🎮
        {"\u539F\u795E \U0001F3AE \u00DCn\u00EFc\u00F8d\u00E9", 0, true},
    };
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family) + " " + c.text);
            const float size = 20;
            const auto& layout = lay(c.text, {family, 600, size});
            bool fell_back = false;
            for (const GlyphRun& run : layout.runs()) {
                fell_back |= run.face->family() != family;
                for (const ShapedGlyph& g : run.glyphs) EXPECT_NE(g.id, 0u);
            }
            EXPECT_EQ(fell_back, !(c.in_mono && std::string_view(family) == "JetBrains Mono"));
            ASSERT_GT(layout.size().width, 0);
            if (c.ideographs > 0) {
                EXPECT_FLOAT_EQ(layout.size().width, size * static_cast<float>(c.ideographs));
            }
            EXPECT_EQ(layout.size().height, 25);  // the primary face's line height, whatever the fallback

            const Point origin{10, 10};
            Image image = render_image({400, 50}, nullptr, [&](Painter& p) { p.paint_text(layout, origin, {1, 1, 1, 1}); });
            int min_x = 1000, max_x = -1;
            bool coloured = false;
            for (int y = 0; y < 50; ++y) {
                for (int x = 0; x < 400; ++x) {
                    const auto px = pixel(image, x, y);
                    if (std::max({px[0], px[1], px[2]}) > 64) min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                    coloured |= std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) > 64;
                }
            }
            ASSERT_GE(max_x, 0);
            EXPECT_GE(min_x, origin.x - 1);
            EXPECT_LE(max_x, origin.x + layout.size().width + 1);
            // Ink reaches the end of what was measured: the last glyph is drawn where it was placed.
            EXPECT_GE(max_x, origin.x + layout.size().width - size * 0.5f);
            EXPECT_EQ(coloured, c.colour);
        }
    }
}

// A character no installed font has keeps the primary face's box; the rest of the text is unchanged.
TEST_F(Text, CharacterInNoFontKeepsThePrimaryFacesBox) {
    const FontSpec font{"DM Sans", 400, 14};
    const auto& layout = lay("ab\U0010FFFD", font);
    ASSERT_EQ(layout.runs().size(), 1u);
    EXPECT_EQ(layout.runs()[0].face, system_->select("DM Sans", 400));
    ASSERT_EQ(layout.runs()[0].glyphs.size(), 3u);
    EXPECT_EQ(layout.runs()[0].glyphs[2].id, 0u);
    EXPECT_FLOAT_EQ(layout.runs()[0].glyphs[2].x, lay("ab", font).size().width);
}

// A profile name in several scripts, for looking at.
TEST_F(Text, MixedScriptNameRendersToAnImage) {
    const auto& layout = lay("\u539F\u795E \U0001F3AE \u00DCn\u00EFc\u00F8d\u00E9 \u041F\u0440\u0438\u0432\u0435\u0442 "
                             "\u0645\u0631\u062D\u0628\u0627",
                             {"DM Sans", 600, 16});
    Image image = render_image({360, 40}, nullptr, [&](Painter& p) {
        Quad q;
        q.bounds = {0, 0, 360, 40};
        q.background = Rgba::hex(0x1E2025);
        p.paint_quad(q);
        p.paint_text(layout, {12, 10}, Rgba::hex(0xE6E8EC));
    });
    std::filesystem::create_directories(TINDRALE_RENDER_OUT_DIR);
    EXPECT_TRUE(write_png(image, std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "mixed_script_name.png"));
}

// The characters of a layout as drawn, left to right (lines joined by '|'), each once however
// many glyphs draw it.
std::string visual_text(const FtTextLayout& layout) {
    struct Drawn {
        float y, x;
        std::uint32_t cluster;
    };
    std::vector<Drawn> drawn;
    for (const GlyphRun& run : layout.runs()) {
        for (const ShapedGlyph& g : run.glyphs) drawn.push_back({g.y, g.x, g.cluster});
    }
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const Drawn& a, const Drawn& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::string out;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (i > 0 && drawn[i].y != drawn[i - 1].y) out += '|';
        if (i > 0 && drawn[i].cluster == drawn[i - 1].cluster) continue;
        const auto cp = common::decode_utf8_at(layout.text(), drawn[i].cluster);
        out += layout.text().substr(drawn[i].cluster, cp.length);
    }
    return out;
}

// Right-to-left text reads right to left, numbers and Latin within it left to right, and the
// glyphs paint within the width the layout measured, from its start to its end.
TEST_F(Text, RightToLeftTextIsDrawnInVisualOrder) {
    struct Case {
        const char* text;
        const char* visual;
        bool wrapped = false;  // wrapped after its first two words
    };
    const Case cases[] = {
        {"Player 1", "Player 1"},  // (strings without ligatures: a ligature draws two characters)
        {"\u0645\u062D\u0645\u062F", "\u062F\u0645\u062D\u0645"},                             // محمد
        {"Ali \u0645\u062D\u0645\u062F 42", "Ali 42 \u062F\u0645\u062D\u0645"},
        {"\u0645\u062D\u0645\u062F 42 Ali", "Ali 42 \u062F\u0645\u062D\u0645"},
        {"\u05E9\u05DC\u05D5\u05DD 2024", "2024 \u05DD\u05D5\u05DC\u05E9"},                   // שלום 2024
        {"Dan \u05D3\u05E0\u05D9", "Dan \u05D9\u05E0\u05D3"},                                  // Dan דני
        {"\u0645\u062D\u0645\u062F \u0639\u0644\u064A \u062D\u0633\u0646",                    // محمد علي حسن
         "\u064A\u0644\u0639 \u062F\u0645\u062D\u0645|\u0646\u0633\u062D", true},
    };
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family) + " " + c.text);
            const float size = 20;
            const FontSpec font{family, 400, size};
            std::optional<float> wrap;
            if (c.wrapped) {
                wrap = lay("\u0645\u062D\u0645\u062F \u0639\u0644\u064A", font).size().width + 1;
            }
            const auto& layout = lay(c.text, font, wrap);
            EXPECT_EQ(visual_text(layout), c.visual);

            // Painting on one line: ink from the start to the end of the measured width.
            if (wrap) continue;
            const Point origin{10, 10};
            Image image = render_image({400, 50}, nullptr, [&](Painter& p) { p.paint_text(layout, origin, {1, 1, 1, 1}); });
            int min_x = 1000, max_x = -1;
            for (int y = 0; y < 50; ++y) {
                for (int x = 0; x < 400; ++x) {
                    const auto px = pixel(image, x, y);
                    if (std::max({px[0], px[1], px[2]}) > 64) min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                }
            }
            ASSERT_GE(max_x, 0);
            EXPECT_GE(min_x, origin.x - 1);
            EXPECT_LE(min_x, origin.x + size * 0.5f);
            EXPECT_LE(max_x, origin.x + layout.size().width + 1);
            EXPECT_GE(max_x, origin.x + layout.size().width - size * 0.5f);
        }
    }
}

// A name mixing Arabic, Latin, digits and Hebrew, for looking at.
TEST_F(Text, RightToLeftNameRendersToAnImage) {
    const auto& layout = lay("\u0645\u062D\u0645\u062F \u0639\u0644\u064A 42 (Ali) \u05D3\u05E0\u05D9", {"DM Sans", 600, 16});
    Image image = render_image({360, 40}, nullptr, [&](Painter& p) {
        Quad q;
        q.bounds = {0, 0, 360, 40};
        q.background = Rgba::hex(0x1E2025);
        p.paint_quad(q);
        p.paint_text(layout, {12, 10}, Rgba::hex(0xE6E8EC));
    });
    std::filesystem::create_directories(TINDRALE_RENDER_OUT_DIR);
    EXPECT_TRUE(write_png(image, std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "right_to_left_name.png"));
}

}  // namespace
}  // namespace tindrale::gui::backends
