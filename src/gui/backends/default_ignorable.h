#pragma once
// Unicode's Default_Ignorable_Code_Point: joiners, variation selectors, bidi controls, tags, fillers
// and the like. Alone they show nothing and take no space, so no text system draws a glyph (or a
// missing-glyph box) for them, and none looks for a font that has them.

#include <cstddef>
#include <string_view>

namespace tindrale::gui::backends {

bool is_default_ignorable(char32_t code_point);

// Whether `text[begin, end)` is not empty and has only default-ignorable characters (invalid
// UTF-8 is U+FFFD, which is not): a glyph standing for such a range is neither drawn nor measured.
bool only_default_ignorable(std::string_view text, std::size_t begin, std::size_t end);

// Which glyphs of a cluster, drawn with `glyph_count` glyphs for `code_points`, stand for
// default-ignorable characters only: all when the cluster has nothing else; with one glyph per
// character (a shaper that left the cluster's marks as they were), those of its default-ignorable
// characters; else none.
enum class IgnorableGlyphs { None, All, OfIgnorableCharacters };
IgnorableGlyphs ignorable_glyphs(std::u32string_view code_points, std::size_t glyph_count);

}  // namespace tindrale::gui::backends
