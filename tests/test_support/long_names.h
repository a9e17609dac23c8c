#pragma once
// Names as a hostile clipboard or settings file can hold them, for tests and benchmarks.

#include <cstddef>
#include <string>

namespace tindrale::test_support {

// One letter followed by `accents` combining acute accents (U+0301, two bytes each).
inline std::string letter_with_accents(std::size_t accents) {
    std::string name = "a";
    name.reserve(1 + 2 * accents);
    for (std::size_t i = 0; i < accents; ++i) name += "\xCC\x81";
    return name;
}

// `base` followed by `count` copies of `mark` (UTF-8).
inline std::string letter_with_marks(std::string base, const char* mark, std::size_t count) {
    const std::string piece(mark);
    base.reserve(base.size() + piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) base += piece;
    return base;
}

// "a" and `count` U+F6D1, a character that DejaVu Serif draws as a mark of class 0.
inline std::string letter_with_private_marks(std::size_t count) { return letter_with_marks("a", "\xEF\x9B\x91", count); }

// "ก" (U+0E01) and `count` Thai vowel signs U+0E31.
inline std::string thai_letter_with_vowel_signs(std::size_t count) {
    return letter_with_marks("\xE0\xB8\x81", "\xE0\xB8\xB1", count);
}

}  // namespace tindrale::test_support
