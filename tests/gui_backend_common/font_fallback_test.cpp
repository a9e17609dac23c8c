// Splitting text into runs by font, with a primary face that has ASCII only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/backends/font_fallback.h"
#include "gui_render/invisible_text_cases.h"

namespace tindrale::gui::backends {
namespace {

// Faces are letters: 'P' the primary, 'E' the emoji font, 'C' the CJK font, 'S' one for the rest.
struct Asked {
    char32_t code_point;
    bool emoji;
};

std::string runs_of(const std::string& text, std::vector<Asked>* asked = nullptr) {
    static const char kPrimary = 'P', kEmoji = 'E', kCjk = 'C', kSymbols = 'S';
    auto has = [](char32_t c) { return c < 0x80; };
    auto find = [&](char32_t c, bool emoji) -> const char* {
        if (asked) asked->push_back({c, emoji});
        if (c == 0x10FFFD) return nullptr;  // in no font
        if (emoji) return &kEmoji;
        if (c >= 0x4E00 && c <= 0x9FFF) return &kCjk;
        return &kSymbols;
    };
    std::string out;
    for (const auto& run : itemize_fonts(text, 0, text.size(), &kPrimary, has, find)) {
        if (!out.empty()) out += '|';
        out += *run.face;
        out += text.substr(run.begin, run.end - run.begin);
    }
    return out;
}

TEST(FontFallback, RunsByFace) {
    struct Case {
        const char* text;
        const char* runs;
    };
    const Case cases[] = {
        {"", ""},
        {"Plain text", "PPlain text"},
        {"\t\x01 tab", "P\t\x01 tab"},                                     // control characters never fall back
        {"\xE5\x8E\x9F\xE7\xA5\x9E ok", "C\xE5\x8E\x9F\xE7\xA5\x9E|P ok"},  // 原神
        {"a\xF0\x9F\x8E\xAE" "b", "Pa|E\xF0\x9F\x8E\xAE|Pb"},              // 🎮 prefers colour
        // ❤ alone is a symbol; followed by U+FE0F it asks for an emoji font, and the selector stays with it.
        {"\xE2\x9D\xA4", "S\xE2\x9D\xA4"},
        {"\xE2\x9D\xA4\xEF\xB8\x8F!", "E\xE2\x9D\xA4\xEF\xB8\x8F|P!"},
        // 👍🏽 and 👨‍👩‍👧: the modifier, joiners and later persons stay in one run.
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "E\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
         "E\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
        // A combining mark stays with the base it follows, whichever face that is.
        {"\xE5\x8E\x9F\xCC\x81" "e\xCC\x81", "C\xE5\x8E\x9F\xCC\x81|Pe\xCC\x81"},
        // In no font: the primary face shows its box.
        {"x\xF4\x8F\xBF\xBDy", "Px\xF4\x8F\xBF\xBDy"},
        // Invalid UTF-8 is one U+FFFD, asked for like any other character.
        {"a\xFF" "b", "Pa|S\xFF|Pb"},
    };
    for (const Case& c : cases) EXPECT_EQ(runs_of(c.text), c.runs) << c.text;
}

TEST(FontFallback, AsksOnlyForCharactersThePrimaryFaceLacks) {
    std::vector<Asked> asked;
    EXPECT_EQ(runs_of("Covered by the primary face", &asked), "PCovered by the primary face");
    EXPECT_TRUE(asked.empty());
    runs_of("ab \xD0\x96 \xF0\x9F\x8E\xAE", &asked);  // Ж 🎮
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].code_point, U'\u0416');
    EXPECT_FALSE(asked[0].emoji);
    EXPECT_EQ(asked[1].code_point, U'\U0001F3AE');
    EXPECT_TRUE(asked[1].emoji);
}

// Default-ignorable characters never ask for a face and stay in the run before them, so a text
// asks for the same characters, and splits into runs of the same faces, as it does without them.
TEST(FontFallback, NeverAsksForDefaultIgnorableCharacters) {
    auto faces = [](const std::string& runs) {
        std::string out(1, runs.empty() ? 'P' : runs[0]);  // nothing but ignorables: the primary face's
        for (std::size_t bar = runs.find('|'); bar != std::string::npos; bar = runs.find('|', bar + 1)) out += runs[bar + 1];
        return out;
    };
    auto code_points = [](const std::vector<Asked>& asked) {
        std::u32string out;
        for (const Asked& a : asked) out += a.code_point;
        return out;
    };
    for (const test::InvisibleCase& c : test::kInvisibleCases) {
        std::vector<Asked> asked_with, asked_without;
        const std::string with = runs_of(c.with, &asked_with), without = runs_of(c.without, &asked_without);
        EXPECT_EQ(code_points(asked_with), code_points(asked_without)) << c.with;
        EXPECT_EQ(faces(with), faces(without)) << c.with;
    }
    // The selector stays with the emoji before it; a joiner between two characters of other faces
    // stays with the first.
    EXPECT_EQ(runs_of("\xF0\x9F\x8F\x8E\xEF\xB8\x8F" "a"), "E\xF0\x9F\x8F\x8E\xEF\xB8\x8F|Pa");
    EXPECT_EQ(runs_of("a\xE2\x80\x8D\xE5\x8E\x9F\xE2\x80\x8B" "b"), "Pa\xE2\x80\x8D|C\xE5\x8E\x9F\xE2\x80\x8B|Pb");
}

}  // namespace
}  // namespace tindrale::gui::backends
