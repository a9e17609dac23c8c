// The bounds on what the text systems shape: runs of marks as the Stream-Safe Text Format limits
// non-starters, the pieces long runs are shaped in, and the start of a text that can show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "gui/text_bounds.h"

namespace tindrale::gui {
namespace {

std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

const std::string kAcute = "\u0301";      // combining acute accent, class 230
const std::string kDotBelow = "\u0323";   // combining dot below, class 220
const std::string kDialytikaTonos = "\u0344";  // decomposes to two non-starters
const std::string kMaiHanAkat = "\u0E31";     // Thai vowel sign: a mark of combining class 0
const std::string kSaraAm = "\u0E33";         // Thai: a mark and a letter in its decomposition
const std::string kEnclosingCircle = "\u20DD";  // an enclosing mark
const std::string kVisarga = "\u0903";        // a spacing mark

TEST(TextBounds, RunsOfMarksKeepTheirFirstThirty) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::string> drawn;  // nothing: the text is drawn as it is
    };
    const std::vector<Case> table{
        {"29 marks", "a" + repeat(kAcute, 29), std::nullopt},
        {"30 marks", "a" + repeat(kAcute, 30), std::nullopt},
        {"31 marks", "a" + repeat(kAcute, 31), "a" + repeat(kAcute, 30)},
        {"many marks", "a" + repeat(kAcute, 100000) + "b", "a" + repeat(kAcute, 30) + "b"},
        {"marks of different classes count together", "a" + repeat(kDotBelow + kAcute, 16),
         "a" + repeat(kDotBelow + kAcute, 15)},
        {"a starter in between starts a new run", "a" + repeat(kAcute, 20) + "b" + repeat(kAcute, 30) + "c",
         std::nullopt},
        {"each run is cut on its own", repeat("x" + repeat(kAcute, 40), 2),
         repeat("x" + repeat(kAcute, 30), 2)},
        {"marks with no letter before them", repeat(kAcute, 35), repeat(kAcute, 30)},
        // U+00E9 decomposes to e and an acute: its own mark opens the run.
        {"a precomposed letter's mark counts", "\u00e9" + repeat(kAcute, 30), "\u00e9" + repeat(kAcute, 29)},
        // U+0344 is two non-starters: it does not fit after 29, it does after 28.
        {"a character of two non-starters", "a" + repeat(kAcute, 29) + kDialytikaTonos + "b",
         "a" + repeat(kAcute, 29) + "b"},
        {"a character of two non-starters that fits", "a" + repeat(kAcute, 28) + kDialytikaTonos, std::nullopt},
        {"a byte that is not UTF-8 is a starter", "a" + repeat(kAcute, 30) + "\xFF" + repeat(kAcute, 5),
         std::nullopt},
        // Clusters of starters with joiners, variation selectors, modifiers and tags stay whole.
        {"CJK, Hangul and emoji clusters", "漢字かな한국어 👨‍👩‍👧‍👦🏎️🇯🇵1️⃣👍🏽🏴󠁧󠁢󠁳󠁣󠁴󠁿", std::nullopt},
        {"Devanagari with a virama and a nukta", "क्षत्रिय क़", std::nullopt},
        {"marks of combining class 0", "\u0E01" + repeat(kMaiHanAkat, 1 << 16), "\u0E01" + repeat(kMaiHanAkat, 30)},
        {"enclosing and spacing marks", "a" + repeat(kEnclosingCircle + kVisarga, 20),
         "a" + repeat(kEnclosingCircle + kVisarga, 15)},
        {"marks of class 0 and non-starters count together", "a" + repeat(kMaiHanAkat + kAcute, 16),
         "a" + repeat(kMaiHanAkat + kAcute, 15)},
        {"a character that holds a letter starts a new run", "\u0E01" + repeat(kMaiHanAkat, 30) + kSaraAm +
         repeat(kMaiHanAkat, 30), std::nullopt},
        // What a font stacks on letters of its own is bounded when it is shaped.
        {"private use characters are letters", "a" + repeat("\uF6D1", 100), std::nullopt},
        {"plain text", "Default (2)", std::nullopt},
    };
    for (const Case& c : table) {
        EXPECT_EQ(limit_mark_runs(c.text), c.drawn) << c.name;
    }
}

TEST(TextBounds, MarkRunsOfAFontKeepTheirFirstThirty) {
    MarkRun run;
    std::string kept;
    for (char c : std::string("a") + std::string(40, 'm') + "b" + std::string(3, 'm')) {
        if (run.keep(c == 'm')) kept += c;
    }
    EXPECT_EQ(kept, "a" + std::string(30, 'm') + "b" + std::string(3, 'm'));
}

TEST(TextBounds, LongRunsAreShapedInPiecesAtBoundaries) {
    struct Case {
        std::string name;
        std::string text;
        std::size_t end;  // of the first piece, in bytes
    };
    const std::string words = repeat("word ", 400);  // 2000 code points
    const std::string marked = repeat("a" + repeat(kAcute, 29), 100);  // each letter carries 29 marks
    const std::string joined = repeat("\u200D\u05D0", 1000);  // a joiner before every letter
    const std::vector<Case> table{
        {"a run of at most the limit is shaped whole", std::string(kMaxShapedRun, 'a'), kMaxShapedRun},
        {"after the last space within the limit", words, 1020},
        {"between letters with no space", repeat("\uF6D1", 3000), kMaxShapedRun * 3},
        {"a letter keeps its marks", marked, 34 * 59},  // 34 letters of 1 + 29 × 2 bytes
        {"a letter after a joiner stays with it", joined, kMaxShapedRun * 5 / 2},
        {"no boundary: at the limit", repeat(kAcute, 2000), kMaxShapedRun * 2},
    };
    for (const Case& c : table) {
        EXPECT_EQ(shaping_piece_end(c.text, 0, c.text.size()), c.end) << c.name;
    }
    // Pieces follow on from where the last ended and stop at the run's end.
    EXPECT_EQ(shaping_piece_end(words, 1020, 1500), 1500u);
    EXPECT_EQ(shaping_piece_end(words, 5, words.size()), 1025u);

    // In UTF-16 a pair of surrogates stays whole.
    const std::u16string emoji = [] {
        std::u16string out;
        for (int i = 0; i < 3000; ++i) out += u"\U0001F600";
        return out;
    }();
    EXPECT_EQ(shaping_piece_end(emoji, 0, emoji.size()), kMaxShapedRun * 2);
    const std::u16string spaced(3000, u'a');
    EXPECT_EQ(shaping_piece_end(spaced, 10, 500), 500u);
    EXPECT_EQ(shaping_piece_end(spaced, 10, spaced.size()), 10 + kMaxShapedRun);
}

// A fake font: every byte is 10 px wide, except zero-width spaces, which take nothing.
float fake_width(std::string_view text) {
    float width = 0;
    const std::string_view zwsp = "\u200B";
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with(zwsp)) {
            i += zwsp.size();
        } else {
            width += 10;
            ++i;
        }
    }
    return width;
}

TEST(TextBounds, OneLineTextsAreShapedAsFarAsTheyCanShow) {
    struct Case {
        std::string name;
        std::string text;
        float room;
        std::size_t shown;  // bytes
    };
    const std::string long_latin(4 << 20, 'a');
    const std::string long_cjk = repeat("漢", 100000);  // 3 bytes each
    const std::string invisible = repeat("\u200B", 100000);
    const std::string nan_room_text(2000, 'a');
    const std::vector<Case> table{
        {"a text that fits stays whole", "Default", 1000, 7},
        {"a text wider than the room but short stays whole", std::string(400, 'a'), 1000, 400},
        {"a long text is cut past the room", long_latin, 1000, 512},
        {"the cut grows until it passes the room", long_latin, 6000, 1024},
        {"the cut falls between characters", long_cjk, 1000, 513},
        // 11 pixels could show 11 characters with 30 marks each: 341 code points.
        {"characters that show nothing end at a bound", invisible, 10.5f, 341 * 3},
        {"no room shows one character's worth", invisible, std::numeric_limits<float>::quiet_NaN(), 31 * 3},
        {"endless room shows everything", long_latin, std::numeric_limits<float>::infinity(), long_latin.size()},
    };
    for (const Case& c : table) {
        std::size_t longest_measured = 0;
        const std::string_view shown = visible_start(c.text, c.room, [&](std::string_view start) {
            longest_measured = std::max(longest_measured, start.size());
            return fake_width(start);
        });
        EXPECT_EQ(shown.data(), c.text.data()) << c.name;
        EXPECT_EQ(shown.size(), c.shown) << c.name;
        if (shown.size() < c.text.size() && !std::isnan(c.room)) {
            EXPECT_LE(longest_measured, shown.size()) << c.name;
        }
    }
}

// The fake font wrapped at `width`: lines break at spaces (which take no room at a line's end), a
// word wider than the width stays whole; 20 px lines.
Size fake_wrapped(std::string_view text, float width) {
    float widest = 0, line = 0;
    int lines = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t space = text.find(' ', i);
        if (space == std::string_view::npos) space = text.size();
        const float word = fake_width(text.substr(i, space - i));
        const float with = line == 0 ? word : line + 10 + word;
        if (line > 0 && with > width) {
            ++lines;
            line = word;
        } else {
            line = with;
        }
        widest = std::max(widest, line);
        i = space + 1;
    }
    return {widest, static_cast<float>(lines) * 20};
}

TEST(TextBounds, WrappingTextsAreShapedAsFarAsAWindowOfLines) {
    struct Case {
        std::string name;
        std::string text;
        Size room;
        std::size_t shown;  // bytes
    };
    const std::string words = repeat("abcdefghi ", 400000);  // 4 MB, lines of 10 words at 1000 px
    const std::string one_word(1 << 20, 'a');
    const std::string invisible = repeat("\u200B", 100000);
    const std::vector<Case> table{
        {"a short text stays whole", "Default profile", {1000, 700}, 15},
        {"a text that fits the window stays whole", repeat("abcdefghi ", 300), {1000, 700}, 3000},
        // 700 px show parts of 36 lines: the first start of more is 4096 bytes (41 lines).
        {"a long text ends past the window's lines", words, {1000, 700}, 4096},
        {"a taller window shows more", words, {1000, 2000}, 16384},
        // A word of 10 px letters counts one line per 1000 px: 36 lines are passed at 4096 bytes.
        {"a line wider than the window counts as many", one_word, {1000, 700}, 4096},
        // One line of 1001 pixels could show 1001 characters with 30 marks each.
        {"characters that show nothing end at a bound", invisible, {1000.5f, 700}, 1001 * 31 * 3},
        {"endless room shows everything", words, {1000, std::numeric_limits<float>::infinity()}, words.size()},
    };
    for (const Case& c : table) {
        std::size_t longest_measured = 0;
        const std::string_view shown = visible_wrapped_start(c.text, c.room, 20, [&](std::string_view start) {
            longest_measured = std::max(longest_measured, start.size());
            return fake_wrapped(start, c.room.width);
        });
        EXPECT_EQ(shown.data(), c.text.data()) << c.name;
        EXPECT_EQ(shown.size(), c.shown) << c.name;
        // What is measured stays within twice what is shown.
        EXPECT_LE(longest_measured, 2 * std::max<std::size_t>(shown.size(), 512)) << c.name;
    }
}

}  // namespace
}  // namespace tindrale::gui
