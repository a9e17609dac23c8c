// Unicode's Default_Ignorable_Code_Point, shared by the text system and by the names the user gives.

#include <algorithm>
#include <iterator>

#include "common/utf.h"

namespace tindrale::common {

namespace {

struct Range {
    char32_t first, last;
};

// DerivedCoreProperties.txt of Unicode 15, adjacent ranges merged; sorted.
constexpr Range kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian free variation selectors and vowel separator
    {0x200B, 0x200F},    // zero width space, non-joiner and joiner; left-to-right and right-to-left marks
    {0x202A, 0x202E},    // bidi embeddings and overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, bidi isolates, deprecated format characters
    {0x3164, 0x3164},    // Hangul filler
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFEFF, 0xFEFF},    // zero width no-break space (byte order mark)
    {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    {0xFFF0, 0xFFF8},    // reserved
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol beams and phrases
    {0xE0000, 0xE0FFF},  // tags, variation selectors supplement, reserved
};

static_assert(std::is_sorted(std::begin(kDefaultIgnorable), std::end(kDefaultIgnorable),
                             [](const Range& a, const Range& b) { return a.last < b.first; }));

}  // namespace

bool is_default_ignorable(char32_t c) {
    if (c < kDefaultIgnorable[0].first) return false;  // most text
    const auto* it = std::lower_bound(std::begin(kDefaultIgnorable), std::end(kDefaultIgnorable), c,
                                      [](const Range& range, char32_t value) { return range.last < value; });
    return it != std::end(kDefaultIgnorable) && it->first <= c;
}

}  // namespace tindrale::common
