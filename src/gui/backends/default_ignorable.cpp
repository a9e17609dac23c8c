/*
 * Tests characters for default-ignorability through the common UTF helper, and applies that test
 * to a UTF-8 byte range and to a cluster's code points.
 */
#include "gui/backends/default_ignorable.h"

#include <algorithm>
#include <iterator>

#include "common/utf.h"

namespace tindrale::gui::backends {

bool is_default_ignorable(char32_t c) { return common::is_default_ignorable(c); }

bool only_default_ignorable(std::string_view text, std::size_t begin, std::size_t end) {
    if (begin >= end) return false;
    for (std::size_t i = begin; i < end;) {
        const common::Utf8CodePoint cp = common::decode_utf8_at(text, i);
        if (!is_default_ignorable(cp.value)) return false;
        i += cp.length;
    }
    return true;
}

IgnorableGlyphs ignorable_glyphs(std::u32string_view code_points, std::size_t glyph_count) {
    const auto ignorable = std::count_if(code_points.begin(), code_points.end(), is_default_ignorable);
    if (ignorable == 0) return IgnorableGlyphs::None;
    if (static_cast<std::size_t>(ignorable) == code_points.size()) return IgnorableGlyphs::All;
    // For example, three code points with one ignorable and three glyphs give
    // OfIgnorableCharacters; with two glyphs, glyphs cannot be matched to characters, so None.
    return glyph_count == code_points.size() ? IgnorableGlyphs::OfIgnorableCharacters : IgnorableGlyphs::None;
}

}  // namespace tindrale::gui::backends
