// Pair kerning read from the embedded fonts' GPOS tables must move glyphs exactly as HarfBuzz's
// own 'kern' feature does.
#include <gtest/gtest.h>

#include <hb.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/pair_kerning.h"

namespace tindrale::gui::backends {
namespace {

// Glyph ids and x advances in font units, index for index.
struct Shaped {
    std::vector<std::uint16_t> glyphs;
    std::vector<float> advances;
};

// Shapes the whole text with only the 'kern' feature forced on or off; start 0 and end
// (unsigned)-1 make the feature cover every cluster, and other features keep HarfBuzz's defaults.
Shaped shape(hb_font_t* font, const std::string& text, bool kerning) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
    // Direction, script and language are guessed from the text; hb_shape needs them set.
    hb_buffer_guess_segment_properties(buffer);
    hb_feature_t feature{HB_TAG('k', 'e', 'r', 'n'), kerning ? 1u : 0u, 0, static_cast<unsigned>(-1)};
    hb_shape(font, buffer, &feature, 1);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    // count is written again with the same glyph count as the call above.
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    Shaped out;
    for (unsigned i = 0; i < count; ++i) {
        // After shaping, codepoint holds the glyph id rather than a character.
        out.glyphs.push_back(static_cast<std::uint16_t>(infos[i].codepoint));
        // hb_font_create's default scale is the face's units per em, so x_advance is in font
        // units.
        out.advances.push_back(static_cast<float>(positions[i].x_advance));
    }
    hb_buffer_destroy(buffer);
    return out;
}

// Returns a copy of the font's GPOS bytes, or an empty vector if it has none. The copy is needed
// because the table blob and face are destroyed before returning.
std::vector<std::uint8_t> gpos_of(std::span<const std::uint8_t> file) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_t* table = hb_face_reference_table(face, HB_TAG('G', 'P', 'O', 'S'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table, &length);
    std::vector<std::uint8_t> out(data, data + length);
    hb_blob_destroy(table);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

const char* const kTexts[] = {
    "Wave AV To Ty fi",
    "Temperature 38.5° — Triggers & haptics L2/R2",
    "Radial deadzone keeps small stick movements from reaching the game; raise it when a worn stick drifts.",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 · … →",
    "LT LV PA Pj Yo r. y, F. \"A\" 'W' (J) [T]",
};

TEST(PairKerning, MovesGlyphsAsHarfBuzzKerns) {
    int kerned_pairs = 0;
    for (const EmbeddedFont& file : embedded_fonts()) {
        const std::vector<std::uint8_t> gpos = gpos_of(file.data);
        const PairKerning kerning = PairKerning::from_gpos(gpos);
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data.data()),
                                         static_cast<unsigned>(file.data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* font = hb_font_create(face);
        for (const char* text : kTexts) {
            Shaped plain = shape(font, text, false);
            const Shaped kerned = shape(font, text, true);
            // Kerning must not change which glyphs are chosen, since apply() adjusts the advances
            // of the unkerned glyph list. ASSERT stops the test on a mismatch instead of comparing
            // advances of different glyphs.
            ASSERT_EQ(plain.glyphs, kerned.glyphs) << file.file_name;
            // Counts glyphs whose advance the 'kern' feature changed, so the final check shows the
            // texts really hit kerning pairs.
            for (std::size_t i = 0; i < plain.advances.size(); ++i) kerned_pairs += plain.advances[i] != kerned.advances[i];
            // apply() adjusts plain.advances in place from the glyph sequence.
            kerning.apply(plain.glyphs, plain.advances);
            // Exact float equality holds because both sides are whole font units.
            EXPECT_EQ(plain.advances, kerned.advances) << file.file_name << ": " << text;
        }
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    EXPECT_GT(kerned_pairs, 50) << "the sample texts exercise kerning";
}

// Damaged tables never read outside their bytes (the sanitizers watch) and change advances only
// by whole font units.
TEST(PairKerning, DamagedTablesAreReadSafely) {
    // The first embedded font's GPOS table is the source for damage; it must be large enough that
    // truncations and flips land in many places.
    const std::vector<std::uint8_t> gpos = gpos_of(embedded_fonts()[0].data);
    ASSERT_GT(gpos.size(), 1000u);
    std::vector<std::vector<std::uint8_t>> tables = {{}, {0, 1}, {0, 2, 0, 0, 0, 10, 0, 10, 0, 10}};
    // Truncated copies at lengths 0, 211, 422 and so on, each below the full size.
    for (std::size_t length = 0; length < gpos.size(); length += 211) tables.emplace_back(gpos.begin(), gpos.begin() + length);
    // Starting at 10 keeps at - 1 inside the table. Each copy inverts one byte and the high bit of
    // the byte before it.
    for (std::size_t at = 10; at < gpos.size(); at += 997) {
        std::vector<std::uint8_t> flipped = gpos;
        flipped[at] ^= 0xFF;
        flipped[at - 1] ^= 0x80;
        tables.push_back(std::move(flipped));
    }
    // Glyph ids include both ends of the 16-bit range, 0 and 65535.
    const std::vector<std::uint16_t> glyphs = {1, 2, 3, 40, 41, 42, 100, 200, 300, 65535, 0, 7};
    for (const auto& table : tables) {
        const PairKerning kerning = PairKerning::from_gpos(table);
        std::vector<float> advances(glyphs.size(), 500.0f);
        kerning.apply(glyphs, advances);
        // Every advance starts at a whole 500, so any adjustment a damaged table makes must also
        // be a whole number of units.
        for (float a : advances) EXPECT_EQ(a, std::round(a));
    }
    // An empty table yields no pairs, while the real table yields some.
    EXPECT_TRUE(PairKerning::from_gpos({}).empty());
    EXPECT_FALSE(PairKerning::from_gpos(gpos).empty());
}

}  // namespace
}  // namespace tindrale::gui::backends
