#pragma once
// The glyphs a font classes as marks (its OpenType GDEF glyph class definitions), for text systems
// whose shaper does not say which glyphs it will stack before shaping: runs of them are bounded as
// Unicode's marks are.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tindrale::gui::backends {

class MarkGlyphs {
public:
    // Reads a GDEF table (its bytes). A table that is missing or malformed gives no marks; class
    // ranges that run past the table are left out.
    static MarkGlyphs from_gdef(std::span<const std::uint8_t> gdef);

    bool empty() const { return ranges_.empty(); }
    bool is_mark(std::uint16_t glyph) const;

private:
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges_;  // first and last glyph, sorted, apart
};

}  // namespace tindrale::gui::backends
