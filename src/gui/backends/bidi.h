#pragma once
// Right-to-left text: the bidirectional levels of a paragraph (GNU FriBidi) and the visual order of
// a line's glyphs by those levels. Both text systems use it, so a text reads alike on each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tindrale::gui::backends {

// The embedding level of each byte of the paragraph `text[begin, end)` (every byte of a character
// carries the character's level; odd levels run right to left). The paragraph's direction is that
// of its first strong character, left to right when it has none. Empty when no character is
// right-to-left (Hebrew, Arabic and the like, or an explicit right-to-left mark, embedding or
// override): the text then runs left to right as it is, and nothing else is worked out.
std::vector<std::uint8_t> bidi_levels(std::string_view text, std::size_t begin, std::size_t end);

// Items of a line, in logical order, with their levels: their indices from left to right. Each
// run of items at a level or above is reversed, from the highest level down to the lowest odd one.
std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels);

}  // namespace tindrale::gui::backends
