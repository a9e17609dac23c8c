// Bidi levels of a paragraph and the visual order of items by level.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/backends/bidi.h"

namespace tindrale::gui::backends {
namespace {

// Levels per character (the first byte of each), as digits.
std::string levels_of(const std::string& text) {
    const std::vector<std::uint8_t> levels = bidi_levels(text, 0, text.size());
    if (levels.empty()) return "none";
    EXPECT_EQ(levels.size(), text.size());
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out += static_cast<char>('0' + levels[i]);
    }
    return out;
}

TEST(BidiLevels, ResolvesNamesMixingScripts) {
    struct Case {
        const char* text;
        const char* levels;
    };
    const Case cases[] = {
        {"Profile 1 (copy)", "none"},                                           // no right-to-left text
        {"\u00DCn\u00EFc\u00F8d\u00E9 \u539F\u795E \U0001F3AE", "none"},
        {"\u0645\u062D\u0645\u062F", "1111"},                                   // محمد
        {"Ali \u0645\u062D\u0645\u062F 42", "00001111122"},                     // numbers after Arabic are Arabic numbers
        {"\u0645\u062D\u0645\u062F 42 Ali", "11111221222"},                     // right-to-left paragraph
        {"\u05E9\u05DC\u05D5\u05DD 2024", "111112222"},                         // שלום 2024
        {"Dan \u05D3\u05E0\u05D9", "0000111"},                                  // Dan דני
        {"\u0661\u0662 abc", "none"},                                           // Arabic digits alone: no strong R
        {"a\u202Ebc", "0011"},  // a right-to-left override (the override itself keeps the level before it)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(levels_of(c.text), c.levels);
    }
    // A paragraph within a longer text: offsets are relative to its start.
    const std::string text = "x\n\u05D0\u05D1";
    const auto levels = bidi_levels(text, 2, text.size());
    EXPECT_EQ(levels, (std::vector<std::uint8_t>{1, 1, 1, 1}));
    EXPECT_TRUE(bidi_levels(text, 0, 1).empty());
}

TEST(VisualOrder, ReversesRunsFromTheHighestLevelDown) {
    struct Case {
        std::vector<std::uint8_t> levels;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {{}, {}},
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0, 0, 1, 1, 2, 2, 1}, {0, 1, 6, 4, 5, 3, 2}},  // Latin, Arabic, a number
        {{1, 2, 2, 1, 0}, {3, 1, 2, 0, 4}},
        {{2, 2, 0}, {0, 1, 2}},  // even levels alone keep their order
        {{1, 3, 3, 2, 1}, {4, 2, 1, 3, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visual_order(c.levels), c.order);
    }
}

}  // namespace
}  // namespace tindrale::gui::backends
