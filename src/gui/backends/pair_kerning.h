#pragma once
// Pair kerning from a font's OpenType GPOS table (the 'kern' feature's pair adjustment lookups),
// applied to shaped glyphs the way HarfBuzz applies it. Text systems whose shaper leaves kerning
// out use it so that text measures alike everywhere.

#include <cstdint>
#include <span>
#include <vector>

namespace tindrale::gui::backends {

class PairKerning {
public:
    // Reads the GPOS table of a font (the table's bytes). A table that is missing, malformed or
    // has no kerning gives an empty PairKerning; lookups that cannot be read are skipped.
    static PairKerning from_gpos(std::span<const std::uint8_t> gpos);

    bool empty() const { return lookups_.empty(); }

    // Adds the kerning of each adjacent pair to `advances` (font units), one per glyph.
    void apply(std::span<const std::uint16_t> glyphs, std::span<float> advances) const;

private:
    struct Subtable {
        std::uint32_t offset = 0;  // from the start of the table's bytes
        std::uint16_t format = 0;
    };
    struct Lookup {
        std::vector<Subtable> subtables;
    };
    // The first glyph's and the second glyph's horizontal advance change, and whether the pair's
    // second glyph is consumed (it carries a value of its own).
    struct Adjustment {
        int first = 0, second = 0;
        bool consume_second = false;
    };
    bool adjust(const Subtable& subtable, std::uint16_t first, std::uint16_t second, Adjustment& out) const;

    std::vector<std::uint8_t> table_;
    std::vector<Lookup> lookups_;
};

}  // namespace tindrale::gui::backends
