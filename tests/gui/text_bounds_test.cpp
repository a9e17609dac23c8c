// The bounds on what the text systems shape: runs of non-starters as the Stream-Safe Text Format
// limits them, and the start of a one-line text that can show.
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

TEST(TextBounds, RunsOfNonStartersKeepTheirFirstThirty) {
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
        {"plain text", "Default (2)", std::nullopt},
    };
    for (const Case& c : table) {
        EXPECT_EQ(limit_mark_runs(c.text), c.drawn) << c.name;
    }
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

}  // namespace
}  // namespace tindrale::gui
