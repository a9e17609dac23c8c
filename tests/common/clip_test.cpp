/*
 * Checks clip_line, which shortens text to at most `most` code points, counting the ellipsis, and
 * keeps it on one line. It cuts only where a grapheme cluster starts, ends in kEllipsis whenever
 * anything was dropped, turns line breaks into spaces, drops spaces before the ellipsis and keeps
 * invalid bytes as they are. One test traces fixed cases, one builds a name of about 4 MiB and
 * checks general properties for several limits, and one checks continues_cluster, the predicate
 * that decides which code points join the cluster before them.
 */
#include "common/clip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/utf.h"

namespace tindrale::common {
namespace {

struct ClipCase {
    const char* label;
    std::string text;
    // Room in code points, ellipsis included: "game.exe" fits 8 exactly and gets no ellipsis,
    // while nine letters in 8 keep 7 plus the ellipsis.
    std::size_t most;
    std::string shown;
};

TEST(ClipLine, CutsWhereACharacterStarts) {
    const std::string flags = "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA";  // FR DE
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // A cluster that does not fit is dropped whole, so "ab" plus two marks in room 3 keeps only
    // "a". If the first cluster alone exceeds the room, it is cut inside after most − 1 code
    // points, and a joiner is never left before the ellipsis. A truncated byte sequence counts as
    // one character, so "ab\xE2\x80" fits 3 unchanged.
    const ClipCase cases[] = {
        {"short", "game.exe", 8, "game.exe"},
        {"empty", "", 4, ""},
        {"one over", "abcdefghi", 8, "abcdefg\u2026"},
        {"multi-byte letters", "\u00E9\u00E9\u00E9\u00E9\u00E9", 3, "\u00E9\u00E9\u2026"},
        {"four-byte letters", "\U0001F3AE\U0001F3AE\U0001F3AE", 2, "\U0001F3AE\u2026"},
        {"marks stay with their letter", "ab\u0301\u0302cd", 3, "a\u2026"},
        {"marks after the kept letter", "abc\u0301d", 3, "ab\u2026"},
        {"a letter with more marks than room", "a\u0301\u0301\u0301\u0301", 3, "a\u0301\u2026"},
        {"a Thai letter with more signs than room", "\u0E01\u0E31\u0E31\u0E31", 3, "\u0E01\u0E31\u2026"},
        {"a joined emoji longer than room", family + "bc", 2, "\U0001F468\u2026"},
        {"no joiner before the ellipsis", family, 3, "\U0001F468\u2026"},
        {"a flag longer than room", flags, 2, "\U0001F1EB\u2026"},
        {"spacing mark", "x\u0915\u093Fy", 3, "x\u2026"},
        {"skin tone", "a\U0001F44B\U0001F3FDb", 3, "a\u2026"},
        {"joined emoji", "a" + family + "b", 4, "a\u2026"},
        {"joined emoji kept whole", family + "bc", 6, family + "\u2026"},
        {"flag pair kept", flags + "x", 3, "\U0001F1EB\U0001F1F7\u2026"},
        {"flag pair not split", "x" + flags, 3, "x\u2026"},
        {"trailing spaces dropped", "ab   cdef", 5, "ab\u2026"},
        {"line breaks become spaces", "a\nb\r\nc\u2028d", 20, "a b  c d"},
        {"line break before the cut", "ab\ncdefg", 4, "ab\u2026"},
        {"invalid bytes kept", "a\xFF\xFEzz", 4, "a\xFF\xFE\u2026"},
        {"truncated sequence is one character", "ab\xE2\x80", 3, "ab\xE2\x80"},
        {"at least the ellipsis", "abc", 0, "\u2026"},
    };
    for (const auto& c : cases) {
        // The label names the failing case.
        EXPECT_EQ(clip_line(c.text, c.most), c.shown) << c.label;
    }
}

// Whatever a long name holds, the shown form is bounded, valid, one line and a start of the name.
TEST(ClipLine, HugeNamesGiveBoundedStarts) {
    // The pieces mix letters, combining marks, a regional indicator, a joiner, a newline, a space
    // and a skin tone so that clusters of many shapes meet.
    const std::string pieces[] = {"a", "\u0301", "\U0001F1EB", "\u200D", "\n", " ", "\u00E9", "\U0001F3FD"};
    std::string name;
    // The index formula (i * 7 + i / 3) % 8 varies which pieces sit next to each other until the
    // name reaches 4 << 20 bytes.
    for (std::size_t i = 0; name.size() < (4u << 20); ++i) name += pieces[(i * 7 + i / 3) % std::size(pieces)];
    for (const std::size_t most : {1u, 2u, 17u, 48u, 200u}) {
        const std::string shown = clip_line(name, most);
        SCOPED_TRACE(most);
        ASSERT_TRUE(shown.ends_with(kEllipsis));
        EXPECT_TRUE(is_valid_utf8(shown));
        // Each code point takes at most two UTF-16 units, so this bounds the code point count by
        // `most`.
        EXPECT_LE(utf8_to_utf16(shown).size(), 2 * most);
        EXPECT_EQ(shown.find('\n'), std::string::npos);
        // Comparing byte prefixes works because a newline and its space replacement are both one
        // byte, so offsets line up.
        const std::string start = shown.substr(0, shown.size() - kEllipsis.size());
        std::string original = name.substr(0, start.size());
        for (char& ch : original) {
            if (ch == '\n') ch = ' ';
        }
        EXPECT_EQ(start, original);
        // The next character of the name starts a cluster of its own, unless the name's first
        // character alone is longer than the room: then it is cut inside, after `most` − 1 code
        // points.
        if (start.size() < name.size() && continues_cluster(decode_utf8_at(name, start.size()).value)) {
            // Counts the code points in the kept start by stepping through each decoded length.
            std::size_t pos = 0, code_points = 0;
            for (; pos < start.size(); ++code_points) pos += decode_utf8_at(name, pos).length;
            // The ellipsis takes the last of the `most` slots.
            EXPECT_EQ(code_points, most - 1);
            // Every code point after the first must extend the first cluster, showing the cut fell
            // inside that one cluster.
            for (pos = decode_utf8_at(name, 0).length; pos < start.size(); pos += decode_utf8_at(name, pos).length)
                EXPECT_TRUE(continues_cluster(decode_utf8_at(name, pos).value)) << "cut after the first character";
        }
    }
}

TEST(ClipLine, ClusterExtenders) {
    for (const char32_t c : {0x0301u, 0x0903u, 0x20DDu, 0x3099u, 0xFF9Eu, 0x200Du, 0x1F3FBu, 0xE0061u, 0xFE0Fu}) {
        EXPECT_TRUE(continues_cluster(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
    // Regional indicators are not extenders here, so the pairing of flags seen in the cases above
    // does not come from this predicate.
    for (const char32_t c : {0x61u, 0xE9u, 0x0915u, 0x1F1EBu, 0x2026u, 0xFFFDu, 0x10FFFFu}) {
        EXPECT_FALSE(continues_cluster(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
}

}  // namespace
}  // namespace tindrale::common
