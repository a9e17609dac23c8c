// The glyphs a font classes as marks, read from its GDEF table, must be the ones HarfBuzz takes
// for marks.
#include <gtest/gtest.h>

#include <hb-ot.h>
#include <hb.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/mark_glyphs.h"

namespace tindrale::gui::backends {
namespace {

// Every glyph of a face against HarfBuzz; false when the face has no glyph classes at all.
bool check_face(hb_face_t* face, const std::string& name) {
    // HarfBuzz returns an empty blob when the face has no GDEF table. Length then stays 0, and
    // from_gdef gets an empty vector, as in the "empty" malformed case.
    hb_blob_t* table = hb_face_reference_table(face, HB_TAG('G', 'D', 'E', 'F'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table, &length);
    // The bytes are copied before the blob is released, so from_gdef reads memory the test owns.
    const std::vector<std::uint8_t> gdef(data, data + length);
    hb_blob_destroy(table);
    const MarkGlyphs marks = MarkGlyphs::from_gdef(gdef);
    int mark_count = 0;
    // Every glyph id of the face fits the uint16_t cast, since an OpenType glyph count is itself
    // 16-bit.
    for (unsigned glyph = 0; glyph < hb_face_get_glyph_count(face); ++glyph) {
        // HarfBuzz's own reading of the GDEF glyph class is the reference for each glyph.
        const bool expected = hb_ot_layout_get_glyph_class(face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
        EXPECT_EQ(marks.is_mark(static_cast<std::uint16_t>(glyph)), expected) << name << " glyph " << glyph;
        mark_count += expected;
    }
    // Returning whether any glyph is a mark lets the caller tell a real comparison from one where
    // both sides were trivially "no mark".
    return mark_count > 0;
}

TEST(MarkGlyphs, AreTheGlyphsHarfBuzzTakesForMarks) {
    int checked = 0;
    // Summing check_face counts the embedded fonts that have mark glyphs; at least one must, or
    // the loop would pass without comparing any mark.
    for (const EmbeddedFont& font : embedded_fonts()) {
        // READONLY with no destroy callback makes the blob point straight into font.data, which
        // must stay alive until the blob is destroyed.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.data.data()),
                                         static_cast<unsigned>(font.data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                         nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        checked += check_face(face, std::string(font.file_name));
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    EXPECT_GT(checked, 0);
    // A system font with private-use marks, where installed.
    const char* serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    // The system font is checked only where installed, so the test still runs without it, and
    // there it must have marks.
    if (std::filesystem::exists(serif)) {
        hb_blob_t* blob = hb_blob_create_from_file(serif);
        hb_face_t* face = hb_face_create(blob, 0);
        EXPECT_TRUE(check_face(face, serif));
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
}

TEST(MarkGlyphs, MalformedTablesGiveWhatCanBeRead) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> gdef;
        std::vector<std::uint16_t> marks, others;
    };
    // A GDEF header (version 1.0) pointing to class definitions at offset 12.
    const std::vector<std::uint8_t> header{0, 1, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0};
    // with() appends a class definition right after the 12-byte header, so it starts at the offset
    // the header names.
    auto with = [&](std::vector<std::uint8_t> def) {
        std::vector<std::uint8_t> t = header;
        t.insert(t.end(), def.begin(), def.end());
        return t;
    };
    const std::vector<Case> table{
        {"empty", {}, {}, {0, 1, 65535}},
        {"format 1", with({0, 1, 0, 10, 0, 3, 0, 1, 0, 3, 0, 3}), {11, 12}, {9, 10, 13}},
        {"format 1 past the end", with({0, 1, 0, 10, 0, 200, 0, 3, 0, 1, 0, 3}), {10, 12}, {11, 13, 209}},
        {"format 1 at the last glyph", with({0, 1, 0xFF, 0xFF, 0, 2, 0, 3, 0, 3}), {65535}, {0, 65534}},
        {"format 2, out of order", with({0, 2, 0, 3, 0, 50, 0, 60, 0, 3, 0, 5, 0, 7, 0, 3, 0, 6, 0, 9, 0, 1}),
         {5, 7, 50, 60}, {4, 8, 9, 49, 61}},
        {"format 2 past the end", with({0, 2, 0, 9, 0, 5, 0, 7, 0, 3, 0, 8}), {5, 6, 7}, {8}},
        {"format 2 with a range backwards", with({0, 2, 0, 1, 0, 9, 0, 5, 0, 3}), {}, {5, 7, 9}},
        {"offset past the end", {0, 1, 0, 0, 0, 200, 0, 0}, {}, {0}},
        {"version 2", {0, 2, 0, 0, 0, 6, 0, 1, 0, 0, 0, 1, 0, 3}, {}, {0}},
        {"unknown format", with({0, 3, 0, 0, 0, 1, 0, 3}), {}, {0}},
    };
    // For each table, the listed marks must read as marks and the listed others must not; glyphs
    // in neither list are left unchecked.
    for (const Case& c : table) {
        const MarkGlyphs marks = MarkGlyphs::from_gdef(c.gdef);
        for (std::uint16_t g : c.marks) EXPECT_TRUE(marks.is_mark(g)) << c.name << " " << g;
        for (std::uint16_t g : c.others) EXPECT_FALSE(marks.is_mark(g)) << c.name << " " << g;
    }
}

}  // namespace
}  // namespace tindrale::gui::backends
