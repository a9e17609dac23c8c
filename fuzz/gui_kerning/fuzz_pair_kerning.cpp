// Font data handed to a text system: any bytes as a GPOS table, applied to glyphs taken from the
// input, and as a GDEF table. Checks that kerning only ever adds whole font units.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "gui/backends/mark_glyphs.h"
#include "gui/backends/pair_kerning.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> table(data, size);
    const auto kerning = tindrale::gui::backends::PairKerning::from_gpos(table);
    // Glyph ids from the input's last bytes, so the lookups it describes find their glyphs.
    std::vector<std::uint16_t> glyphs;
    for (std::size_t i = size >= 64 ? size - 64 : 0; i + 1 < size; i += 2) {
        glyphs.push_back(static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]));
    }
    std::vector<float> advances(glyphs.size(), 600.0f);
    kerning.apply(glyphs, advances);
    for (float a : advances) {
        if (!std::isfinite(a) || a != std::round(a)) std::abort();
    }
    const auto marks = tindrale::gui::backends::MarkGlyphs::from_gdef(table);
    for (std::uint16_t glyph : glyphs) (void)marks.is_mark(glyph);
    return 0;
}
