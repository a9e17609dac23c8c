#pragma once
// Texts with default-ignorable characters and the same texts without them: each pair must lay out
// to the same width, with the same faces, and paint the same pixels in every text system.

namespace tindrale::gui::test {

struct InvisibleCase {
    const char* with;
    const char* without;
};

inline constexpr InvisibleCase kInvisibleCases[] = {
    {"\U0001F3AE\U0001F3CE\uFE0F", "\U0001F3AE\U0001F3CE"},  // 🎮🏎️: the selector after an emoji
    {"ab\u200Dcd", "abcd"},                                  // zero width joiner
    {"ab\u200Bcd\u200C", "abcd"},                            // zero width space and non-joiner
    {"\u2066Pad\u2069 \u2067Ali\u2069 \u2068x\u2069", "Pad Ali x"},  // bidi isolates
    {"\u202AAli\u202C\u200E\u200F\u061C", "Ali"},            // embedding, pop and the marks
    {"Soft\u00ADhyphen", "Softhyphen"},
    {"a\u180Eb\u034Fc\uFEFFd\u2060e", "abcde"},              // vowel separator, grapheme joiner, no-breaks
    {"Flag\U000E0001\U000E0065\U000E006E\U000E007F", "Flag"},  // language tag and tag characters
    {"x\uFE00y\U000E0100z", "xyz"},                          // variation selectors 1 and 17
    {"a\u3164b\u115F\u1160\uFFA0c", "abc"},                  // Hangul fillers
    {"\u17B4\u17B5a\U0001BCA0\U0001D173\uFFF0", "a"},        // Khmer inherent vowels, format controls, reserved
    {"\uFE0F\u200D", ""},                                    // nothing but ignorables
};

}  // namespace tindrale::gui::test
