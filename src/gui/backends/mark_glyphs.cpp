/*
 * Builds a sorted list of glyph ranges from a GDEF table's glyph class definition and answers
 * membership by binary search. from_gdef checks the version, follows the class definition offset
 * and reads either format, collecting glyphs of the mark class into ranges_. is_mark then searches
 * those ranges. Every read goes through u16, which gives 0 past the end, so a truncated table
 * yields fewer ranges rather than reads outside the span.
 */
#include "gui/backends/mark_glyphs.h"

#include <algorithm>
#include <iterator>

namespace tindrale::gui::backends {

namespace {

constexpr unsigned kMarkClass = 3;

// The check is written as size minus offset so that offset plus 2 cannot overflow.
unsigned u16(std::span<const std::uint8_t> t, std::size_t offset) {
    if (offset > t.size() || t.size() - offset < 2) return 0;
    return static_cast<unsigned>((t[offset] << 8) | t[offset + 1]);
}

}  // namespace

MarkGlyphs MarkGlyphs::from_gdef(std::span<const std::uint8_t> gdef) {
    MarkGlyphs out;
    // The class definition offset sits at byte 4, so 6 bytes is the least that can hold it.
    if (gdef.size() < 6 || u16(gdef, 0) != 1) return out;  // major version 1
    const std::size_t at = u16(gdef, 4);                     // glyph class definitions
    // An offset of 0 means the table has no class definitions.
    if (at == 0 || at >= gdef.size()) return out;
    const std::span<const std::uint8_t> def = gdef.subspan(at);
    // Format 1 visits glyphs in ascending order, so a mark right after the last range extends it:
    // marks 10, 11 and 12 become one range 10–12 rather than three.
    auto add = [&out](unsigned first, unsigned last) {
        if (!out.ranges_.empty() && out.ranges_.back().second + 1u == first) {
            out.ranges_.back().second = static_cast<std::uint16_t>(last);
        } else {
            out.ranges_.emplace_back(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last));
        }
    };
    switch (u16(def, 0)) {
    case 1: {  // a class for each glyph from a first one
        const unsigned first = u16(def, 2);
        // The claimed count is capped by the bytes present: a 20-byte definition holds at most (20
        // − 6) / 2 = 7 class values.
        const std::size_t count = std::min<std::size_t>(u16(def, 4), def.size() >= 6 ? (def.size() - 6) / 2 : 0);
        // Stopping at 0xFFFF keeps each glyph id within 16 bits, so the casts in add do not wrap.
        for (std::size_t i = 0; i < count && first + i <= 0xFFFF; ++i) {
            const auto glyph = static_cast<unsigned>(first + i);
            if (u16(def, 6 + 2 * i) == kMarkClass) add(glyph, glyph);
        }
        break;
    }
    case 2: {  // classes of glyph ranges
        // Range records are 6 bytes after a 4-byte header; records that would run past the end are
        // dropped by the cap.
        const std::size_t count = std::min<std::size_t>(u16(def, 2), def.size() >= 4 ? (def.size() - 4) / 6 : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t r = 4 + 6 * i;
            const unsigned first = u16(def, r), last = u16(def, r + 2);
            if (first <= last && u16(def, r + 4) == kMarkClass) out.ranges_.emplace_back(first, last);
        }
        // Ranges should come sorted and apart; any others are put in order and merged.
        std::sort(out.ranges_.begin(), out.ranges_.end());
        std::vector<std::pair<std::uint16_t, std::uint16_t>> merged;
        for (const auto& range : out.ranges_) {
            // Touching ranges merge too: 5–7 and 8–9 become 5–9. The + 1u is done in unsigned, so
            // a last glyph of 65535 does not wrap back to 0.
            if (!merged.empty() && range.first <= merged.back().second + 1u) {
                merged.back().second = std::max(merged.back().second, range.second);
            } else {
                merged.push_back(range);
            }
        }
        out.ranges_ = std::move(merged);
        break;
    }
    default: break;
    }
    return out;
}

bool MarkGlyphs::is_mark(std::uint16_t glyph) const {
    // Finds the first range starting after the glyph. Because ranges_ is sorted and disjoint, only
    // the range before it can hold the glyph.
    const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), glyph,
                                     [](std::uint16_t g, const auto& range) { return g < range.first; });
    return it != ranges_.begin() && glyph <= std::prev(it)->second;
}

}  // namespace tindrale::gui::backends
