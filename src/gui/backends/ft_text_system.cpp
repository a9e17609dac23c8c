#include "gui/backends/ft_text_system.h"

#include "gui/backends/bidi.h"
#include "gui/backends/default_ignorable.h"
#include "gui/backends/font_fallback.h"
#include "gui/backends/text_lines.h"
#include "gui/text_bounds.h"
#include "common/utf.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cairo-ft.h>
#include <cairo.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tindrale::gui::backends {

namespace {


std::string face_name(hb_face_t* face, hb_ot_name_id_t id) {
    unsigned length = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
    if (length == 0) return {};
    std::string name(length + 1, '\0');
    unsigned size = length + 1;
    hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, name.data());
    name.resize(size);
    return name;
}

struct CairoFaceOwner;

}  // namespace

struct FtTextSystem::Library {
    FT_Library ft = nullptr;
    Library() {
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    }
    ~Library() {
        if (ft) FT_Done_FreeType(ft);
    }
};

namespace {

// Cairo may keep a font face (in its cache of recently used scaled fonts) after the text system
// is gone, so the FreeType face and its library are released only when Cairo lets go.
struct CairoFaceOwner {
    FT_Face face = nullptr;
    std::shared_ptr<void> library;
};

const cairo_user_data_key_t kOwnerKey{};

void release_owner(void* data) {
    auto* owner = static_cast<CairoFaceOwner*>(data);
    FT_Done_Face(owner->face);
    delete owner;
}

}  // namespace

struct FontFace::Impl {
    cairo_font_face_t* cairo_face = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb_font = nullptr;
    cairo_font_options_t* options = nullptr;
    mutable std::map<float, cairo_scaled_font_t*> scaled;

    ~Impl() {
        for (auto& [size, font] : scaled) cairo_scaled_font_destroy(font);
        if (options) cairo_font_options_destroy(options);
        if (cairo_face) cairo_font_face_destroy(cairo_face);
        if (hb_font) hb_font_destroy(hb_font);
        if (hb_face) hb_face_destroy(hb_face);
        if (blob) hb_blob_destroy(blob);
    }
};

FontFace::~FontFace() = default;

cairo_scaled_font_t* FontFace::scaled_font(float size) const {
    auto it = impl_->scaled.find(size);
    if (it != impl_->scaled.end()) return it->second;
    cairo_matrix_t font_matrix, ctm;
    cairo_matrix_init_scale(&font_matrix, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_scaled_font_t* font = cairo_scaled_font_create(impl_->cairo_face, &font_matrix, &ctm, impl_->options);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        return nullptr;
    }
    impl_->scaled.emplace(size, font);
    return font;
}

bool FontFace::has_glyph(char32_t code_point) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(impl_->hb_font, code_point, &glyph) && glyph != 0;
}

// A face of FreeType's `ft` (taken over: released with the face, or at once on failure) and the
// same face of HarfBuzz's `blob`. Null when it cannot be drawn.
std::shared_ptr<FontFace> make_face(FT_Face ft, hb_blob_t* blob, unsigned index, const std::shared_ptr<void>& library) {
    auto face = std::shared_ptr<FontFace>(new FontFace());
    face->impl_ = std::make_unique<FontFace::Impl>();
    FontFace::Impl& impl = *face->impl_;
    impl.blob = hb_blob_reference(blob);
    impl.hb_face = hb_face_create(blob, index);
    impl.hb_font = hb_font_create(impl.hb_face);
    face->upem_ = std::max(1u, hb_face_get_upem(impl.hb_face));
    hb_font_set_scale(impl.hb_font, static_cast<int>(face->upem_), static_cast<int>(face->upem_));

    face->family_ = face_name(impl.hb_face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (face->family_.empty()) face->family_ = face_name(impl.hb_face, HB_OT_NAME_ID_FONT_FAMILY);
    if (face->family_.empty() && ft->family_name) face->family_ = ft->family_name;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        face->weight_ = os2->usWeightClass;
    } else {
        face->weight_ = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    }
    face->monospaced_ = FT_IS_FIXED_WIDTH(ft);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(impl.hb_font, &extents);
    face->ascent_ = extents.ascender;
    face->descent_ = -extents.descender;

    impl.cairo_face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    auto* owner = new CairoFaceOwner{ft, library};
    if (cairo_font_face_set_user_data(impl.cairo_face, &kOwnerKey, owner, release_owner) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(impl.cairo_face);
        impl.cairo_face = nullptr;
        release_owner(owner);
        return nullptr;
    }
    impl.options = cairo_font_options_create();
    cairo_font_options_set_antialias(impl.options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(impl.options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(impl.options, CAIRO_HINT_METRICS_OFF);
    if (face->scaled_font(14) == nullptr) return nullptr;
    return face;
}

// System fonts through fontconfig: one sorted list of fonts per kind of request, the face found
// for each character, and each font file opened once.
struct FtTextSystem::Fallback {
    struct Request {
        bool monospaced = false;
        std::uint16_t weight = 400;
        bool emoji = false;
        auto operator<=>(const Request&) const = default;
    };
    FcConfig* config = nullptr;
    std::map<Request, FcFontSet*> sorted;
    std::map<std::pair<Request, char32_t>, std::shared_ptr<FontFace>> by_char;
    std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> by_file;  // null: not usable

    Fallback() : config(FcInitLoadConfigAndFonts()) {}
    ~Fallback() {
        for (auto& [request, set] : sorted) {
            if (set) FcFontSetDestroy(set);
        }
        if (config) FcConfigDestroy(config);
    }

    FcFontSet* fonts_for(const Request& request) {
        if (auto it = sorted.find(request); it != sorted.end()) return it->second;
        FcFontSet* set = nullptr;
        if (FcPattern* pattern = FcPatternCreate()) {
            const char* family = request.emoji ? "emoji" : request.monospaced ? "monospace" : "sans-serif";
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
            FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(request.weight));
            if (request.emoji) FcPatternAddBool(pattern, FC_COLOR, FcTrue);
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
            FcPatternDestroy(pattern);
        }
        sorted.emplace(request, set);
        return set;
    }
};

std::shared_ptr<const FontFace> FtTextSystem::fallback(char32_t code_point, const FontFace& primary, bool emoji) {
    if (!library_->ft) return nullptr;
    if (!fallback_) fallback_ = std::make_unique<Fallback>();
    Fallback& fb = *fallback_;
    if (!fb.config) return nullptr;
    const Fallback::Request request{primary.monospaced(), primary.weight(), emoji};
    const auto key = std::make_pair(request, code_point);
    if (auto it = fb.by_char.find(key); it != fb.by_char.end()) return it->second;

    std::shared_ptr<FontFace> found;
    FcFontSet* set = fb.fonts_for(request);
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcPattern* font = set->fonts[i];
        FcCharSet* charset = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
            !FcCharSetHasChar(charset, code_point) ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        const auto file_key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
        auto it = fb.by_file.find(file_key);
        if (it == fb.by_file.end()) {
            std::shared_ptr<FontFace> face;
            FT_Face ft = nullptr;
            // Variable-font instances (index above 0xFFFF) are left out: their default instance
            // is among the fonts too.
            if (index >= 0 && index <= 0xFFFF &&
                FT_New_Face(library_->ft, file_key.first.c_str(), index, &ft) == 0) {
                hb_blob_t* blob = hb_blob_create_from_file(file_key.first.c_str());
                face = make_face(ft, blob, static_cast<unsigned>(index), library_);
                hb_blob_destroy(blob);
            }
            it = fb.by_file.emplace(file_key, std::move(face)).first;
        }
        // HarfBuzz must read the glyph too (fontconfig also lists fonts it cannot shape).
        if (it->second && it->second->has_glyph(code_point)) found = it->second;
    }
    fb.by_char.emplace(key, found);
    return found;
}

FtTextSystem::FtTextSystem() : library_(std::make_shared<Library>()), buffer_(hb_buffer_create()) {}

FtTextSystem::~FtTextSystem() {
    hb_buffer_destroy(buffer_);
}

bool FtTextSystem::register_font(std::span<const std::uint8_t> data) {
    if (!library_->ft || data.empty() || data.size() > static_cast<std::size_t>(LONG_MAX) ||
        data.size() > UINT_MAX) {
        return false;
    }
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    unsigned count = hb_face_count(blob);
    bool any = false;
    for (unsigned index = 0; index < count; ++index) {
        FT_Face ft = nullptr;
        if (FT_New_Memory_Face(library_->ft, data.data(), static_cast<FT_Long>(data.size()),
                               static_cast<FT_Long>(index), &ft) != 0) {
            continue;
        }
        if (!FT_IS_SCALABLE(ft)) {
            FT_Done_Face(ft);
            continue;
        }
        if (auto face = make_face(ft, blob, index, library_)) {
            faces_.push_back(std::move(face));
            any = true;
        }
    }
    hb_blob_destroy(blob);
    if (any) {
        cache_.clear();
    }
    return any;
}

std::shared_ptr<const FontFace> FtTextSystem::select(std::string_view family, std::uint16_t weight) const {
    return select_face(faces_, family, weight);
}

std::shared_ptr<const TextLayout> FtTextSystem::layout(std::string_view text, const FontSpec& font,
                                                       std::optional<float> wrap_width, TextAlign align) {
    wrap_width = normalize_wrap_width(wrap_width);
    return cache_.get(text, font, wrap_width, align,
                      [&](std::string_view shown) { return shape(shown, font, wrap_width, align); });
}

namespace {

// A paragraph shaped run by run, in logical order: glyphs with their faces, levels and clusters
// (byte offsets into the whole text), and the advance before each glyph, in font units of the
// primary face (whole numbers when the primary face drew them).
struct ShapedParagraph {
    struct Glyph {
        std::uint32_t id = 0;
        std::size_t face = 0;  // index into the layout's faces
        double x_offset = 0, y_offset = 0;
        std::uint8_t level = 0;  // bidi level: odd ones run right to left
    };
    std::vector<std::uint32_t> clusters;
    std::vector<double> prefix{0};
    std::vector<Glyph> glyphs;
    float scale = 0;  // pixels per font unit

    std::size_t glyph_at(std::size_t byte) const {
        return static_cast<std::size_t>(
            std::lower_bound(clusters.begin(), clusters.end(), static_cast<std::uint32_t>(byte)) - clusters.begin());
    }
    float width_of(std::size_t begin, std::size_t end) const {
        return static_cast<float>(prefix[glyph_at(end)] - prefix[glyph_at(begin)]) * scale;
    }
};

// Leaves out the glyphs from `first` on (up to the text's `end`) whose cluster has default-ignorable
// characters only: HarfBuzz keeps most as zero-width invisible glyphs, but the Hangul fillers at
// their width or as a box.
void drop_ignorable_glyphs(ShapedParagraph& p, std::size_t first, const std::string& s, std::size_t end) {
    std::size_t kept = first;
    double before = p.prefix[first];  // the pen before glyph g, as shaped
    for (std::size_t g = first; g < p.glyphs.size();) {
        std::size_t next = g;
        while (next < p.glyphs.size() && p.clusters[next] == p.clusters[g]) ++next;
        const bool hidden = only_default_ignorable(s, p.clusters[g], next < p.glyphs.size() ? p.clusters[next] : end);
        for (; g < next; ++g) {
            const double advance = p.prefix[g + 1] - before;
            before = p.prefix[g + 1];
            if (hidden) continue;
            p.clusters[kept] = p.clusters[g];
            p.glyphs[kept] = p.glyphs[g];
            p.prefix[kept + 1] = p.prefix[kept] + advance;
            ++kept;
        }
    }
    p.clusters.resize(kept);
    p.glyphs.resize(kept);
    p.prefix.resize(kept + 1);
}

// Shapes `s[begin, end)` with `font` (the rest of the text as context) and appends its glyphs,
// their sizes multiplied by `units` to bring them to the primary face's units. A run at an odd
// level is shaped right to left; HarfBuzz gives its glyphs in visual order, kept here in logical
// order so that clusters rise (the line's visual order reverses them back).
void shape_piece(hb_buffer_t* buffer, hb_font_t* font, std::size_t face, double units, std::uint8_t level,
                 const std::string& s, std::size_t begin, std::size_t end, ShapedParagraph& p) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, s.data(), static_cast<int>(s.size()), static_cast<unsigned>(begin),
                       static_cast<int>(end - begin));
    hb_buffer_guess_segment_properties(buffer);
    const bool rtl = level % 2 == 1;
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    const std::size_t first = p.glyphs.size();
    for (unsigned n = 0; n < count; ++n) {
        const unsigned i = rtl ? count - 1 - n : n;
        p.clusters.push_back(infos[i].cluster);
        p.prefix.push_back(p.prefix.back() + positions[i].x_advance * units);
        p.glyphs.push_back(
            {infos[i].codepoint, face, positions[i].x_offset * units, positions[i].y_offset * units, level});
    }
    drop_ignorable_glyphs(p, first, s, end);
}

// Shapes a run of one face and level in bounded pieces. Characters the face stacks as marks keep
// their first few in a row, as Unicode's marks do before any shaping; the rest are not drawn.
void shape_run(hb_buffer_t* buffer, hb_font_t* font, std::size_t face, double units, std::uint8_t level,
               const std::string& s, std::size_t begin, std::size_t end, ShapedParagraph& p) {
    auto shape_pieces = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            const std::size_t piece = shaping_piece_end(s, from, to);
            shape_piece(buffer, font, face, units, level, s, from, piece, p);
            from = piece;
        }
    };
    hb_face_t* hb_face = hb_font_get_face(font);
    const bool classes = hb_ot_layout_has_glyph_classes(hb_face);
    MarkRun marks;
    std::size_t drawn = begin;  // the start of what is drawn and not shaped yet
    for (std::size_t i = begin; i < end;) {
        const common::Utf8CodePoint c = common::decode_utf8_at(s, i);
        const std::size_t length = std::max<std::size_t>(c.length, 1);
        bool mark = c.valid && attaches_to_previous(c.value);
        hb_codepoint_t glyph = 0;
        if (!mark && classes && c.valid && hb_font_get_nominal_glyph(font, c.value, &glyph)) {
            mark = hb_ot_layout_get_glyph_class(hb_face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
        }
        if (!marks.keep(mark)) {
            shape_pieces(drawn, i);
            drawn = i + length;
        }
        i += length;
    }
    shape_pieces(drawn, end);
}

}  // namespace

std::shared_ptr<const FtTextLayout> FtTextSystem::shape(std::string_view text, const FontSpec& font,
                                                        std::optional<float> wrap_width, TextAlign align) {
    auto layout = std::make_shared<FtTextLayout>();
    layout->text_ = std::string(text);
    const std::string& s = layout->text_;
    const float line_height = text_line_height(font);
    layout->line_height_ = line_height;
    const float size = text_font_size(font);
    std::shared_ptr<const FontFace> face = size > 0 ? select(font.family, font.weight) : nullptr;

    const float k = face ? size / static_cast<float>(face->units_per_em()) : 0.0f;
    const float ascent = face ? static_cast<float>(face->ascent_units()) * k : 0.0f;
    const float descent = face ? static_cast<float>(face->descent_units()) * k : 0.0f;
    const float baseline_offset = text_baseline(line_height, ascent, descent);

    // The faces of the layout, the primary one first, and the run that draws each.
    std::vector<std::shared_ptr<const FontFace>> faces{face};
    std::vector<GlyphRun> runs(1);
    auto face_index = [&](const FontFace* f) {
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].get() == f) return i;
        }
        return std::size_t{0};
    };
    struct PendingLine {
        FtTextLayout::Line line;
        std::vector<std::pair<std::size_t, std::size_t>> glyphs;  // (run, index in it)
    };
    std::vector<PendingLine> pending;

    for (const Paragraph& paragraph : split_paragraphs(s)) {
        ShapedParagraph shaped;
        shaped.scale = k;
        // Empty unless the paragraph has right-to-left text.
        std::vector<std::uint8_t> levels;
        if (face && paragraph.content_end > paragraph.begin && s.size() <= INT_MAX) {
            levels = bidi_levels(s, paragraph.begin, paragraph.content_end);
            auto has = [&face](char32_t c) { return face->has_glyph(c); };
            auto find = [&](char32_t c, bool emoji) -> const FontFace* {
                std::shared_ptr<const FontFace> found = fallback(c, *face, emoji);
                if (!found) return nullptr;
                if (face_index(found.get()) == 0 && found != face) {
                    faces.push_back(found);
                    runs.emplace_back();
                }
                return found.get();
            };
            for (const FontRun<const FontFace*>& item :
                 itemize_fonts(s, paragraph.begin, paragraph.content_end, face.get(), has, find)) {
                const std::size_t index = face_index(item.face);
                const double units = static_cast<double>(face->units_per_em()) / faces[index]->units_per_em();
                hb_font_t* hb_font = faces[index]->impl_->hb_font;
                if (levels.empty()) {
                    shape_run(buffer_, hb_font, index, units, 0, s, item.begin, item.end, shaped);
                    continue;
                }
                // One shaping run per level within the font run.
                for (std::size_t from = item.begin; from < item.end;) {
                    const std::uint8_t level = levels[from - paragraph.begin];
                    std::size_t to = from;
                    while (to < item.end && levels[to - paragraph.begin] == level) ++to;
                    shape_run(buffer_, hb_font, index, units, level, s, from, to, shaped);
                    from = to;
                }
            }
        }
        const auto width_of = [&shaped](std::size_t begin, std::size_t end) { return shaped.width_of(begin, end); };
        for (const LineSpan& span : break_paragraph(s, paragraph, wrap_width, width_of)) {
            PendingLine p;
            p.line.begin = span.begin;
            p.line.end = span.end;
            p.line.width = shaped.width_of(span.begin, span.end);
            p.line.baseline = static_cast<float>(pending.size()) * line_height + baseline_offset;
            const std::size_t g0 = shaped.glyph_at(span.begin), g1 = shaped.glyph_at(span.end);
            auto place = [&](std::size_t g, double pen) {
                const ShapedParagraph::Glyph& glyph = shaped.glyphs[g];
                const float x = static_cast<float>(pen + glyph.x_offset) * k;
                const float y = p.line.baseline - static_cast<float>(glyph.y_offset) * k;
                p.glyphs.emplace_back(glyph.face, runs[glyph.face].glyphs.size());
                runs[glyph.face].glyphs.push_back({glyph.id, x, y, shaped.clusters[g]});
            };
            if (levels.empty()) {
                for (std::size_t g = g0; g < g1; ++g) place(g, shaped.prefix[g] - shaped.prefix[g0]);
            } else {
                // Glyphs from left to right by their levels; the line's width is the same sum.
                std::vector<std::uint8_t> line_levels;
                for (std::size_t g = g0; g < g1; ++g) line_levels.push_back(shaped.glyphs[g].level);
                double pen = 0;
                for (std::size_t i : visual_order(line_levels)) {
                    place(g0 + i, pen);
                    pen += shaped.prefix[g0 + i + 1] - shaped.prefix[g0 + i];
                }
            }
            pending.push_back(std::move(p));
        }
    }

    float widest = 0;
    for (const auto& p : pending) widest = std::max(widest, p.line.width);
    // Lines align within the widest one; the caller places the whole block in its box.
    for (auto& p : pending) {
        const float slack = std::max(0.0f, widest - p.line.width);
        p.line.x = align == TextAlign::Left ? 0.0f : align == TextAlign::Center ? slack / 2 : slack;
        for (const auto& [run, g] : p.glyphs) runs[run].glyphs[g].x += p.line.x;
        layout->lines_.push_back(p.line);
    }
    layout->size_ = {widest, static_cast<float>(pending.size()) * line_height};
    layout->first_baseline_ = baseline_offset;
    for (std::size_t i = 0; face && i < runs.size(); ++i) {
        if (runs[i].glyphs.empty()) continue;
        runs[i].face = faces[i];
        runs[i].size = size;
        layout->runs_.push_back(std::move(runs[i]));
    }
    return layout;
}

}  // namespace tindrale::gui::backends
