/*
 * Builds a complete TrueType font file in memory, byte by byte. Writer appends big-endian integers
 * and four-byte tags to a byte vector, and make_fixed_font fills one Writer per table. It then
 * writes a table directory holding each table's checksum, offset and length, and appends the
 * tables, each padded to four bytes. Last, it patches the head table so that the checksum of the
 * whole file comes out to a fixed constant. checksum serves both the per-table sums and this final
 * sum.
 */
#pragma once
// A tiny TrueType font whose metrics match the fake text system: every printable ASCII glyph
// advances 0.5 em, ascent 0.8 em, descent 0.2 em. A browser given this font measures text the way
// the fake measures it, so layouts with text can be compared.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tindrale::gui::testfont {

// bytes is public because callers read its size directly (loca halves glyf's size) and patch it in
// place (the head adjustment).
class Writer {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    // Writes the high byte first, so 0x1234 becomes 0x12, 0x34.
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    // The conversion to unsigned is taken modulo 2^16, so -200 is written as 0xFF38.
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    // Always copies exactly four characters, so every tag passed in must have at least four.
    void tag(const char* t) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(t[i]));
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    std::vector<std::uint8_t> bytes;
};

// Sums big-endian 32-bit words, wrapping modulo 2^32, and fills a short last word with zeros:
// bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
inline std::uint32_t checksum(const std::vector<std::uint8_t>& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j) word = (word << 8) | (i + j < b.size() ? b[i + j] : 0);
        sum += word;
    }
    return sum;
}

inline std::vector<std::uint8_t> make_fixed_font() {
    constexpr std::uint16_t kGlyphs = 96;  // .notdef, then U+0020..U+007E
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables;

    // A box glyph: one contour of four on-curve points.
    Writer box;
    box.i16(1);
    box.i16(50), box.i16(0), box.i16(450), box.i16(700);
    box.u16(3);
    box.u16(0);
    for (int i = 0; i < 4; ++i) box.u8(0x01);
    box.i16(50), box.i16(400), box.i16(0), box.i16(-400);
    box.i16(0), box.i16(0), box.i16(700), box.i16(0);

    Writer glyf, loca;
    for (std::uint16_t g = 0; g < kGlyphs; ++g) {
        // Offsets are stored halved in 16 bits, which is exact because the box glyph is 34 bytes
        // long. Glyph 1 adds no bytes, so its entry equals the next one and it has no outline; the
        // extra entry after the loop marks where the last glyph ends.
        loca.u16(static_cast<std::uint16_t>(glyf.bytes.size() / 2));
        if (g != 1) glyf.bytes.insert(glyf.bytes.end(), box.bytes.begin(), box.bytes.end());  // glyph 1 is the space
    }
    loca.u16(static_cast<std::uint16_t>(glyf.bytes.size() / 2));

    Writer head;
    head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
    head.u16(0x000B), head.u16(1000);
    head.zeros(16);  // created, modified
    head.i16(50), head.i16(0), head.i16(450), head.i16(700);
    head.u16(0), head.u16(8), head.i16(2), head.i16(0), head.i16(0);

    Writer hhea;
    hhea.u32(0x00010000), hhea.i16(800), hhea.i16(-200), hhea.i16(0), hhea.u16(500);
    hhea.i16(0), hhea.i16(50), hhea.i16(450), hhea.i16(1), hhea.i16(0), hhea.i16(0);
    hhea.zeros(8), hhea.i16(0), hhea.u16(kGlyphs);

    Writer hmtx;
    // Each glyph gets the same 500-unit advance; the space, which has no outline, gets a left side
    // bearing of 0.
    for (std::uint16_t g = 0; g < kGlyphs; ++g) hmtx.u16(500), hmtx.i16(g == 1 ? 0 : 50);

    Writer maxp;
    maxp.u32(0x00010000), maxp.u16(kGlyphs), maxp.u16(4), maxp.u16(1), maxp.u16(0), maxp.u16(0), maxp.u16(2);
    maxp.zeros(16);

    Writer os2;
    os2.u16(4), os2.i16(500), os2.u16(400), os2.u16(5), os2.u16(0);
    os2.i16(650), os2.i16(600), os2.i16(0), os2.i16(75), os2.i16(650), os2.i16(600), os2.i16(0), os2.i16(350);
    os2.i16(50), os2.i16(250), os2.i16(0);
    os2.zeros(10);                                   // panose
    os2.u32(1), os2.u32(0), os2.u32(0), os2.u32(0);  // unicode ranges: Basic Latin
    os2.tag("NONE");
    os2.u16(0x00C0), os2.u16(0x20), os2.u16(0x7E);  // regular, use typo metrics
    os2.i16(800), os2.i16(-200), os2.i16(0), os2.u16(800), os2.u16(200);
    os2.u32(1), os2.u32(0);
    os2.i16(500), os2.i16(700), os2.u16(0), os2.u16(0x20), os2.u16(1);

    Writer post;
    post.u32(0x00030000), post.u32(0), post.i16(-100), post.i16(50), post.u32(1);
    post.zeros(16);

    Writer cmap;
    cmap.u16(0), cmap.u16(1), cmap.u16(3), cmap.u16(1), cmap.u32(12);
    cmap.u16(4), cmap.u16(32), cmap.u16(0), cmap.u16(4), cmap.u16(4), cmap.u16(1), cmap.u16(0);
    cmap.u16(0x7E), cmap.u16(0xFFFF), cmap.u16(0), cmap.u16(0x20), cmap.u16(0xFFFF);
    cmap.u16(static_cast<std::uint16_t>(1 - 0x20)), cmap.u16(1), cmap.u16(0), cmap.u16(0);

    Writer name;
    const std::vector<std::pair<std::uint16_t, std::string>> names = {
        {1, "TestFixed"}, {2, "Regular"}, {4, "TestFixed Regular"}, {6, "TestFixed-Regular"}};
    name.u16(0), name.u16(static_cast<std::uint16_t>(names.size()));
    // Strings start after the 6-byte header and 12 bytes per record: 6 + 12 × 4 = 54.
    name.u16(static_cast<std::uint16_t>(6 + 12 * names.size()));
    std::uint16_t offset = 0;
    for (const auto& [id, s] : names) {
        name.u16(3), name.u16(1), name.u16(0x409), name.u16(id);
        // Each string takes two bytes per character, and offsets accumulate: "TestFixed" takes 18
        // bytes, so "Regular" starts at 18.
        name.u16(static_cast<std::uint16_t>(s.size() * 2)), name.u16(offset);
        offset = static_cast<std::uint16_t>(offset + s.size() * 2);
    }
    for (const auto& entry : names) {
        for (char c : entry.second) name.u16(static_cast<std::uint16_t>(c));
    }

    // Tags are listed in ascending byte order ("OS/2" sorts before "cmap"), and the directory is
    // written in this same order.
    tables = {{"OS/2", os2.bytes}, {"cmap", cmap.bytes}, {"glyf", glyf.bytes}, {"head", head.bytes},
              {"hhea", hhea.bytes}, {"hmtx", hmtx.bytes}, {"loca", loca.bytes}, {"maxp", maxp.bytes},
              {"name", name.bytes}, {"post", post.bytes}};

    Writer font;
    const auto n = static_cast<std::uint16_t>(tables.size());
    // For 10 tables, the largest power of two not above 10 is 8: 8 × 16 = 128, log2 of 8 is 3, and
    // 160 - 128 = 32.
    font.u32(0x00010000), font.u16(n), font.u16(128), font.u16(3), font.u16(static_cast<std::uint16_t>(n * 16 - 128));
    // Table data starts after the 12-byte header and 16 bytes per record: 12 + 160 = 172.
    std::uint32_t data_offset = 12 + 16 * n;
    std::vector<std::uint32_t> offsets;
    for (const auto& [tag, data] : tables) {
        font.tag(tag.c_str());
        font.u32(checksum(data));
        font.u32(data_offset);
        font.u32(static_cast<std::uint32_t>(data.size()));
        offsets.push_back(data_offset);
        // Each offset advances by the table's size rounded up to a multiple of four, matching the
        // padding added after each table (54 → 56).
        data_offset += static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3});
    }
    std::size_t head_offset = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i].first == "head") head_offset = offsets[i];
        font.bytes.insert(font.bytes.end(), tables[i].second.begin(), tables[i].second.end());
        while (font.bytes.size() % 4) font.u8(0);
    }
    // The head table's four bytes at offset 8 were written as zero and are word-aligned. Storing
    // the difference there therefore raises the whole file's checksum to exactly 0xB1B0AFBA.
    const std::uint32_t adjust = 0xB1B0AFBAu - checksum(font.bytes);
    for (int i = 0; i < 4; ++i) font.bytes[head_offset + 8 + i] = static_cast<std::uint8_t>(adjust >> (24 - 8 * i));
    return font.bytes;
}

}  // namespace tindrale::gui::testfont
