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
}

}  // namespace
}  // namespace tindrale::common
