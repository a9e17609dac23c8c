#include "common/utf.h"

#include <gtest/gtest.h>

namespace tindrale::common {
namespace {

struct Utf8Case {
    std::string input;
    std::u16string lossy;
    std::optional<std::size_t> first_invalid;
};

TEST(Utf, Utf8ToUtf16) {
    const Utf8Case cases[] = {
        {"", u"", {}},
        {"plain", u"plain", {}},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", {}},
        {"\xE2\x80\x94\xE2\x80\xA6", u"\u2014\u2026", {}},
        {"\xF0\x9F\x8E\xAE", u"\U0001F3AE", {}},
        {"a\xFFz", u"a\uFFFDz", 1},                   // never valid byte
        {"\xC3", u"\uFFFD", 0},                        // truncated
        {"\xE2\x80z", u"\uFFFDz", 0},                  // truncated 3-byte sequence is one U+FFFD
        {"\xC0\xAF", u"\uFFFD\uFFFD", 0},              // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0},    // encoded surrogate
        {"ok\xF4\x90\x80\x80", u"ok\uFFFD\uFFFD\uFFFD\uFFFD", 2},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(utf8_to_utf16(c.input), c.lossy);
        EXPECT_EQ(is_valid_utf8(c.input), !c.first_invalid.has_value());
        // Code point by code point, each invalid sequence as the one U+FFFD the lossy form has.
        std::string reassembled;
        for (std::size_t pos = 0; pos < c.input.size();) {
            const Utf8CodePoint cp = decode_utf8_at(c.input, pos);
            ASSERT_GE(cp.length, 1u);
            EXPECT_EQ(cp.valid, cp.value != 0xFFFD);
            append_utf8(reassembled, cp.value);
            pos += cp.length;
        }
        EXPECT_EQ(reassembled, utf16_to_utf8(c.lossy));
        auto strict = utf8_to_utf16_strict(c.input);
        if (c.first_invalid) {
            ASSERT_FALSE(strict.ok());
            EXPECT_EQ(strict.error().position, *c.first_invalid);
        } else {
            ASSERT_TRUE(strict.ok());
            EXPECT_EQ(*strict, c.lossy);
        }
    }
}

TEST(Utf, DecodeOneCodePoint) {
    const struct {
        std::string text;
        std::size_t pos;
        char32_t value;
        std::size_t length;
        bool valid;
    } cases[] = {
        {"a\xC3\xA9", 1, 0xE9, 2, true},
        {"\xF0\x9F\x8E\xAE", 0, 0x1F3AE, 4, true},
        {"\xE2\x80z", 0, 0xFFFD, 2, false},
        {"\xE2\x80", 1, 0xFFFD, 1, false},  // a stray continuation byte
        {"\xC0\xAF", 0, 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        const Utf8CodePoint cp = decode_utf8_at(c.text, c.pos);
        EXPECT_EQ(cp.value, c.value) << c.text;
        EXPECT_EQ(cp.length, c.length) << c.text;
        EXPECT_EQ(cp.valid, c.valid) << c.text;
    }
}

TEST(Utf, DecodeOneUtf16CodePoint) {
    const struct {
        std::u16string text;
        std::size_t pos;
        char32_t value;
        std::size_t length;
        bool valid;
    } cases[] = {
        {u"a\u00E9", 1, 0xE9, 1, true},
        {u"\U0001F3AE", 0, 0x1F3AE, 2, true},
        {u"\U0010FFFF", 0, 0x10FFFF, 2, true},
        {std::u16string{0xD83C}, 0, 0xFFFD, 1, false},  // a high surrogate at the end
        {std::u16string{0xD83C, u'a'}, 0, 0xFFFD, 1, false},  // followed by no low one
        {std::u16string{0xDFAE}, 0, 0xFFFD, 1, false},  // a low surrogate alone
        {std::u16string{0xD83C, 0xDFAE}, 1, 0xFFFD, 1, false},  // the second half of a pair
    };
    for (const auto& c : cases) {
        const Utf16CodePoint cp = decode_utf16_at(c.text, c.pos);
        EXPECT_EQ(cp.value, c.value) << utf16_to_utf8(c.text);
        EXPECT_EQ(cp.length, c.length) << utf16_to_utf8(c.text);
        EXPECT_EQ(cp.valid, c.valid) << utf16_to_utf8(c.text);
    }
}

TEST(Utf, TrimUnicodeWhiteSpace) {
    const struct {
        std::string text, trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"\xC2\x85x\xE1\x9A\x80", "x"},
        {"\xE2\x80\x80\xE2\x80\x8A" "a b" "\xE2\x80\xAF\xE2\x81\x9F", "a b"},
        {"\xC2\xA0v0.4.0\xE3\x80\x80", "v0.4.0"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x80\x8B x", "\xE2\x80\x8B x"},  // zero-width space is not white space
        {"\x85 x \xA0", "\x85 x \xA0"},          // stray bytes are not the characters of their values
        {" \xC0\xA0 ", "\xC0\xA0"},              // nor is an overlong blank
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << c.text;
}

TEST(Utf, Utf16ToUtf8) {
    EXPECT_EQ(utf16_to_utf8(u"Tindrale \u00B7 \u2192 \U0001F3AE"), "Tindrale \xC2\xB7 \xE2\x86\x92 \xF0\x9F\x8E\xAE");
    const std::u16string lone_high = u"a\xD800z";
    const std::u16string lone_low = u"\xDC00";
    EXPECT_EQ(utf16_to_utf8(lone_high), "a\xEF\xBF\xBDz");
    EXPECT_EQ(utf16_to_utf8(lone_low), "\xEF\xBF\xBD");
    auto strict = utf16_to_utf8_strict(lone_high);
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().position, 1u);
    EXPECT_EQ(strict.error().to_string(), "invalid encoding at position 1");
}

TEST(Utf, PathsRoundTrip) {
    const std::string name = "Tindrale/profils \xC3\xA9t\xC3\xA9.toml";
    EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
    EXPECT_EQ(path_to_utf8_strict(path_from_utf8(name)), name);
}

TEST(Utf, PathsThatAreNotUnicode) {
    // A lone surrogate in a Windows path, a byte that starts no UTF-8 sequence in a Linux one.
    std::filesystem::path bad;
    if constexpr (sizeof(std::filesystem::path::value_type) == 2) {
        bad = std::filesystem::path(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'});
    } else {
        bad = std::filesystem::path(std::string("a\xFF" "b"));
    }
    EXPECT_EQ(path_to_utf8(bad), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(path_to_utf8_strict(bad), std::nullopt);
    // Invalid UTF-8 text becomes a path with U+FFFD instead of an exception.
    EXPECT_EQ(path_to_utf8(path_from_utf8("x\xC3")), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tindrale::common
