// Line height and line breaking shared by the text systems.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/backends/text_lines.h"

namespace tindrale::gui::backends {
namespace {

// The default line height is 1.25 × the font size, rounded: 14 gives 17.5, which rounds to 18. A
// positive fourth field is used as the height itself, and a negative one falls back to the default
// (12 gives 15). A NaN size becomes 0 and 5000 is capped at 1000. An infinite wrap width means no
// wrapping, and a negative one becomes 0.
TEST(TextLines, LineHeightAndFontSize) {
    EXPECT_EQ(text_line_height({"DM Sans", 400, 14}), 18);  // round(17.5)
    EXPECT_EQ(text_line_height({"DM Sans", 400, 13}), 16);  // round(16.25)
    EXPECT_EQ(text_line_height({"DM Sans", 400, 14, 30}), 30);
    EXPECT_EQ(text_line_height({"DM Sans", 400, 12, -4}), 15);
    EXPECT_EQ(text_font_size({"DM Sans", 400, std::numeric_limits<float>::quiet_NaN()}), 0);
    EXPECT_EQ(text_font_size({"DM Sans", 400, 5000}), 1000);
    EXPECT_EQ(normalize_wrap_width(std::numeric_limits<float>::infinity()), std::nullopt);
    EXPECT_EQ(normalize_wrap_width(-3.0f), 0.0f);
    EXPECT_EQ(normalize_wrap_width(12.5f), 12.5f);
}

// "\r\n" ends a paragraph as one break, so "ab\r\n\ncd" splits into three paragraphs, the middle
// one empty. `content_end` stops before the line end.
TEST(TextLines, ParagraphsEndAtNewlines) {
    const std::string text = "ab\r\n\ncd";
    const auto paragraphs = split_paragraphs(text);
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(text.substr(paragraphs[0].begin, paragraphs[0].content_end - paragraphs[0].begin), "ab");
    EXPECT_EQ(paragraphs[1].begin, paragraphs[1].content_end);
    EXPECT_EQ(text.substr(paragraphs[2].begin, paragraphs[2].content_end - paragraphs[2].begin), "cd");
}

// Every byte is 10 px wide.
std::vector<std::string> lines(const std::string& text, std::optional<float> wrap) {
    // The whole text is one paragraph, and each byte is 10 px wide, so a wrap width of 50 fits
    // exactly 5 bytes.
    const Paragraph paragraph{0, text.size()};
    auto width = [](std::size_t begin, std::size_t end) { return 10.0f * static_cast<float>(end - begin); };
    std::vector<std::string> out;
    for (const LineSpan& span : break_paragraph(text, paragraph, wrap, width)) out.push_back(text.substr(span.begin, span.end - span.begin));
    return out;
}

// At 50 px, "aa bb" is 5 bytes = 50 px and fits; at 49 px it does not, so each word gets a line.
// At width 0 every word stands alone, and a word wider than the line is never split. Trailing
// spaces are left out of a line's span, and text of only spaces, or no text at all, still gives
// one empty line.
TEST(TextLines, BreaksAtSpacesWithinTheWidth) {
    struct Case {
        std::string text;
        std::optional<float> wrap;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"aa bb cc", std::nullopt, {"aa bb cc"}},
        {"aa bb cc", 50.0f, {"aa bb", "cc"}},
        {"aa bb cc", 49.0f, {"aa", "bb", "cc"}},
        {"aa bb cc", 80.0f, {"aa bb cc"}},
        {"aa bb cc", 0.0f, {"aa", "bb", "cc"}},
        {"longword aa", 30.0f, {"longword", "aa"}},          // a long word stays whole
        {"  aa bb  ", std::nullopt, {"  aa bb"}},           // leading spaces stay, trailing ones hang
        {"  aa bb", 40.0f, {"  aa", "bb"}},
        {"aa   bb", 40.0f, {"aa", "bb"}},                    // spaces at a break vanish
        {"   ", 10.0f, {""}},
        {"", std::nullopt, {""}},
    };
    // The quoted text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(lines(c.text, c.wrap), c.expected) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace tindrale::gui::backends
