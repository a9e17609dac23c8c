/*
 * Reads the pair adjustment lookups of a GPOS table's kern features into lists of subtable
 * offsets, keeps a copy of the table bytes, and later adds x advance adjustments to glyph runs.
 * from_gpos parses once. It gathers lookup indices from every kern feature and keeps type 2
 * subtables, whether direct or wrapped in an extension. It copies the table only when something
 * was found. apply runs each lookup over the whole run and asks adjust, which reads the stored
 * bytes through Reader, for the first subtable that matches each pair. Every read is
 * bounds-checked, so bad offsets read as zeros rather than outside the bytes.
 */
#include "gui/backends/pair_kerning.h"

#include <algorithm>
#include <bit>

namespace tindrale::gui::backends {

namespace {

// Lookup type numbers and the x advance flag bit of a value format, as the GPOS layout defines
// them.
constexpr std::uint16_t kPairAdjustment = 2;
constexpr std::uint16_t kExtension = 9;
constexpr std::uint16_t kXAdvance = 0x0004;

// Bounds-checked big-endian reads; out of range reads as absent.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Checking offset first lets size be compared with size() − offset, so offset + size never
    // overflows.
    bool has(std::size_t offset, std::size_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    std::uint16_t u16(std::size_t offset) const {
        if (!has(offset, 2)) return 0;
        return static_cast<std::uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }
    std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::uint32_t u32(std::size_t offset) const {
        if (!has(offset, 4)) return 0;
        // All four bytes are checked first, so a value half past the end reads 0, not its upper
        // half.
        return (static_cast<std::uint32_t>(u16(offset)) << 16) | u16(offset + 2);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Each set bit in a value format's low byte adds one 16-bit field: format 0x0005 (x placement and
// x advance) is 4 bytes.
std::size_t value_size(std::uint16_t format) { return static_cast<std::size_t>(std::popcount(static_cast<unsigned>(format & 0xFF))) * 2; }

// The x advance in a value record, 0 when the record has none.
int x_advance(const Reader& r, std::size_t record, std::uint16_t format) {
    if (!(format & kXAdvance)) return 0;
    // Fields come in flag order, so the x advance follows the fields whose bits are below it: for
    // format 0x0005 that is one field, so it sits at byte 2.
    std::size_t offset = record + value_size(format & (kXAdvance - 1));
    return r.i16(offset);
}

// The glyph's index in a coverage table, or -1.
long coverage_index(const Reader& r, std::size_t table, std::uint16_t glyph) {
    const std::uint16_t format = r.u16(table);
    const std::uint16_t count = r.u16(table + 2);
    // Format 1 is a sorted glyph list, and the index is the glyph's position in it.
    if (format == 1) {
        std::size_t lo = 0, hi = count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::uint16_t g = r.u16(table + 4 + mid * 2);
            if (g == glyph) return static_cast<long>(mid);
            if (g < glyph) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return -1;
    }
    if (format == 2) {
        std::size_t lo = 0, hi = count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::size_t range = table + 4 + mid * 6;
            const std::uint16_t start = r.u16(range), end = r.u16(range + 2);
            if (glyph < start) {
                hi = mid;
            } else if (glyph > end) {
                lo = mid + 1;
            } else {
                // A format 2 range carries the coverage index of its start glyph, so glyph 25 in a
                // range 20–30 that starts at index 7 gets index 12.
                return static_cast<long>(r.u16(range + 4)) + (glyph - start);
            }
        }
    }
    return -1;
}

std::uint16_t glyph_class(const Reader& r, std::size_t table, std::uint16_t glyph) {
    const std::uint16_t format = r.u16(table);
    if (format == 1) {
        const std::uint16_t start = r.u16(table + 2), count = r.u16(table + 4);
        // Format 1 class arrays begin at one glyph. Glyphs outside the array, and any not found in
        // format 2 ranges, are class 0.
        if (glyph >= start && glyph - start < count) return r.u16(table + 6 + static_cast<std::size_t>(glyph - start) * 2);
        return 0;
    }
    if (format == 2) {
        std::size_t lo = 0, hi = r.u16(table + 2);
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::size_t range = table + 4 + mid * 6;
            const std::uint16_t start = r.u16(range), end = r.u16(range + 2);
            if (glyph < start) {
                hi = mid;
            } else if (glyph > end) {
                lo = mid + 1;
            } else {
                return r.u16(range + 4);
            }
        }
    }
    return 0;
}

}  // namespace

PairKerning PairKerning::from_gpos(std::span<const std::uint8_t> gpos) {
    PairKerning kerning;
    const Reader r(gpos);
    // Needs the 10-byte header with major version 1. The feature and lookup list offsets are at
    // bytes 6 and 8.
    if (!r.has(0, 10) || r.u16(0) != 1) return kerning;
    const std::size_t features = r.u16(6), lookups = r.u16(8);

    // Every lookup of every 'kern' feature, in lookup order (the order they are applied in).
    std::vector<std::uint16_t> indices;
    const std::uint16_t feature_count = r.u16(features);
    for (std::size_t f = 0; f < feature_count; ++f) {
        // Feature records are 6 bytes: a 4-byte tag, then an offset from the feature list.
        const std::size_t record = features + 2 + f * 6;
        if (!r.has(record, 6)) break;
        if (r.u32(record) != 0x6B65726E) continue;  // 'kern'
        const std::size_t feature = features + r.u16(record + 4);
        const std::uint16_t count = r.u16(feature + 2);
        for (std::size_t i = 0; i < count && r.has(feature + 4 + i * 2, 2); ++i) indices.push_back(r.u16(feature + 4 + i * 2));
    }
    // Sorting and removing duplicates gives each lookup once, in lookup-list order, even when
    // several kern features share it.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

    const std::uint16_t lookup_count = r.u16(lookups);
    for (std::uint16_t index : indices) {
        // Indices past the end of the lookup list are skipped.
        if (index >= lookup_count) continue;
        const std::size_t lookup = lookups + r.u16(lookups + 2 + static_cast<std::size_t>(index) * 2);
        const std::uint16_t type = r.u16(lookup);
        const std::uint16_t subtable_count = r.u16(lookup + 4);
        Lookup read;
        for (std::size_t s = 0; s < subtable_count && r.has(lookup + 6 + s * 2, 2); ++s) {
            std::size_t subtable = lookup + r.u16(lookup + 6 + s * 2);
            // An extension subtable holds format 1, the wrapped lookup type and a 32-bit offset
            // from itself. Only wrapped pair adjustments are kept.
            if (type == kExtension) {
                if (r.u16(subtable) != 1 || r.u16(subtable + 2) != kPairAdjustment) continue;
                subtable += r.u32(subtable + 4);
            } else if (type != kPairAdjustment) {
                continue;
            }
            const std::uint16_t format = r.u16(subtable);
            // Only formats 1 and 2 are kept, and only when the offset fits Subtable's 32-bit
            // field.
            if ((format == 1 || format == 2) && r.has(subtable, 10) && subtable <= UINT32_MAX) {
                read.subtables.push_back({static_cast<std::uint32_t>(subtable), format});
            }
        }
        if (!read.subtables.empty()) kerning.lookups_.push_back(std::move(read));
    }
    // adjust reads the stored bytes later, so they are copied only when at least one lookup was
    // kept; an empty PairKerning holds none.
    if (!kerning.lookups_.empty()) kerning.table_.assign(gpos.begin(), gpos.end());
    return kerning;
}

bool PairKerning::adjust(const Subtable& subtable, std::uint16_t first, std::uint16_t second, Adjustment& out) const {
    const Reader r(table_);
    const std::size_t base = subtable.offset;
    // The coverage offset at byte 2 is relative to the subtable. An uncovered first glyph means
    // the subtable does not apply.
    const long covered = coverage_index(r, base + r.u16(base + 2), first);
    if (covered < 0) return false;
    const std::uint16_t format1 = r.u16(base + 4), format2 = r.u16(base + 6);
    const std::size_t size1 = value_size(format1), size2 = value_size(format2);
    if (subtable.format == 1) {
        // Format 1: the coverage index picks a pair set. Its records are sorted by second glyph
        // and found by binary search; each record is the glyph id followed by both value records.
        if (static_cast<unsigned long>(covered) >= r.u16(base + 8)) return false;
        const std::size_t set = base + r.u16(base + 10 + static_cast<std::size_t>(covered) * 2);
        // For formats 0x0004 and 0 a record is 2 + 2 + 0 = 4 bytes.
        const std::size_t record_size = 2 + size1 + size2;
        std::size_t lo = 0, hi = r.u16(set);
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::size_t record = set + 2 + mid * record_size;
            const std::uint16_t g = r.u16(record);
            if (g == second) {
                out.first = x_advance(r, record + 2, format1);
                out.second = x_advance(r, record + 2 + size1, format2);
                out.consume_second = format2 != 0;
                return true;
            }
            if (g < second) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return false;
    }
    // Format 2: both glyphs map to classes, and their record sits in a class1_count × class2_count
    // matrix after the 16-byte header. Class 1 = 2 and class 2 = 3, with class2_count 5 and 2-byte
    // records, lands at 16 + 13 × 2 = 42.
    const std::uint16_t class1 = glyph_class(r, base + r.u16(base + 8), first);
    const std::uint16_t class2 = glyph_class(r, base + r.u16(base + 10), second);
    const std::uint16_t class1_count = r.u16(base + 12), class2_count = r.u16(base + 14);
    if (class1 >= class1_count || class2 >= class2_count) return false;
    const std::size_t record =
        base + 16 + (static_cast<std::size_t>(class1) * class2_count + class2) * (size1 + size2);
    // A record that runs past the table counts as no adjustment.
    if (!r.has(record, size1 + size2)) return false;
    out.first = x_advance(r, record, format1);
    out.second = x_advance(r, record + size1, format2);
    // A nonzero second value format means the second glyph took a value of its own, so apply moves
    // past it.
    out.consume_second = format2 != 0;
    return true;
}

void PairKerning::apply(std::span<const std::uint16_t> glyphs, std::span<float> advances) const {
    // Only as many glyphs as there are advances are kerned.
    const std::size_t n = std::min(glyphs.size(), advances.size());
    // Each lookup makes its own pass over the run, so adjustments from different lookups add up.
    for (const Lookup& lookup : lookups_) {
        for (std::size_t i = 0; i + 1 < n;) {
            Adjustment a;
            bool applied = false;
            // The first subtable that matches the pair wins; the lookup's later subtables are not
            // consulted.
            for (const Subtable& subtable : lookup.subtables) {
                if (adjust(subtable, glyphs[i], glyphs[i + 1], a)) {
                    applied = true;
                    break;
                }
            }
            if (applied) {
                advances[i] += static_cast<float>(a.first);
                advances[i + 1] += static_cast<float>(a.second);
            }
            // With a consumed second glyph the pass resumes after it: in A B C, when pair A B
            // gives B a value, pair B C is not tried in this lookup.
            i += applied && a.consume_second ? 2 : 1;
        }
    }
}

}  // namespace tindrale::gui::backends
