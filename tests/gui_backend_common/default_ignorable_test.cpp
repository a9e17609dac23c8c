// The default-ignorable table against the Unicode character database's own list.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/backends/default_ignorable.h"

namespace tindrale::gui::backends {
namespace {

// Every code point with Default_Ignorable_Code_Point in DerivedCoreProperties.txt.
std::vector<bool> database_default_ignorable() {
    // One flag per code point from 0 to 0x10FFFF. Ranges read from the file set flags through
    // at(), which throws instead of writing past the end if a code point in the file is above
    // 0x10FFFF.
    std::vector<bool> ignorable(0x110000, false);
    // The directory comes from the build as a string-literal macro, joined to the file name at
    // compile time.
    std::ifstream file(TINDRALE_UNICODE_DATA_DIR "/DerivedCoreProperties.txt");
    // When the file can't be opened, the loop below reads nothing and every flag stays false, so
    // the count check further down fails too.
    EXPECT_TRUE(file) << "install Debian's unicode-data";
    std::string line;
    while (std::getline(file, line)) {
        // Everything from '#' on is a comment in the file. Blank and comment-only lines then have
        // no ';' and are skipped.
        line = line.substr(0, line.find('#'));
        const auto semicolon = line.find(';');
        if (semicolon == std::string::npos) continue;
        // Reading with >> drops the padding around the property name, so "200B          ;
        // Default_Ignorable_Code_Point" gives exactly "Default_Ignorable_Code_Point".
        std::istringstream property(line.substr(semicolon + 1));
        std::string name;
        property >> name;
        if (name != "Default_Ignorable_Code_Point") continue;
        const std::string range = line.substr(0, semicolon);
        // A field is either "first..last" in hex or a single code point. Without "..", last equals
        // first, and stoul stops at the trailing spaces.
        const auto dots = range.find("..");
        const auto first = std::stoul(range.substr(0, dots), nullptr, 16);
        const auto last = dots == std::string::npos ? first : std::stoul(range.substr(dots + 2), nullptr, 16);
        // The range is inclusive, so "FE00..FE0F" sets 16 flags.
        for (auto c = first; c <= last; ++c) ignorable.at(c) = true;
    }
    return ignorable;
}

TEST(DefaultIgnorable, MatchesTheUnicodeCharacterDatabase) {
    const std::vector<bool> expected = database_default_ignorable();
    std::size_t count = 0, wrong = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        count += expected[c];
        // The && means ++wrong runs only on a mismatch. Only the first ten mismatches get a
        // message, but wrong still counts them all for the check below.
        if (is_default_ignorable(c) != expected[c] && ++wrong <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " should "
                          << (expected[c] ? "" : "not ") << "be default-ignorable";
        }
    }
    // A large count shows the file was really parsed, since an unread file leaves the count at
    // zero.
    EXPECT_GT(count, 4000u) << "the database was read";
    EXPECT_EQ(wrong, 0u);
    // One past the last code point must not be ignorable.
    EXPECT_FALSE(is_default_ignorable(0x110000));
}

TEST(DefaultIgnorable, RangesOfOnlyIgnorableCharacters) {
    struct Case {
        const char* text;
        bool only;
    };
    const Case cases[] = {
        {"", false},
        {"\u200D", true},
        {"\uFE0F\U000E0001\u00AD", true},
        {"\u200Da", false},
        {"a\uFE0F", false},
        {"\xEF\xB8", false},  // U+FE0F cut short is U+FFFD
    };
    for (const Case& c : cases) {
        // The text is wrapped in "<" and ">", and the range [1, size-1) covers only the text. The
        // function must keep to its offsets, and the empty case passes an empty range, which
        // counts as not only-ignorable.
        const std::string text = std::string("<") + c.text + ">";
        EXPECT_EQ(only_default_ignorable(text, 1, text.size() - 1), c.only) << c.text;
    }
}

TEST(DefaultIgnorable, GlyphsOfIgnorableCharactersInACluster) {
    struct Case {
        std::u32string code_points;
        std::size_t glyphs;
        IgnorableGlyphs ignorable;
    };
    const Case cases[] = {
        {U"\u200B", 1, IgnorableGlyphs::All},
        {U"\uFE0F\U000E0001", 1, IgnorableGlyphs::All},  // one glyph for two ignorables
        {U"b\u034F", 2, IgnorableGlyphs::OfIgnorableCharacters},  // a glyph each: the joiner's goes
        {U"\U0001F3CE\uFE0F", 1, IgnorableGlyphs::None},  // the selector joined the emoji's glyph
        {U"\u0915\u094D\u200D\u0937", 2, IgnorableGlyphs::None},  // shaped: which glyph is whose is unknown
        {U"ab", 2, IgnorableGlyphs::None},
        {U"", 0, IgnorableGlyphs::None},
    };
    // The message streams the number of code points because std::u32string has no output operator
    // for std::ostream.
    for (const Case& c : cases) EXPECT_EQ(ignorable_glyphs(c.code_points, c.glyphs), c.ignorable) << c.code_points.size();
}

}  // namespace
}  // namespace tindrale::gui::backends
