#include "gui/backends/ft_text_system.h"

#include "gui/backends/text_lines.h"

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
        hb_font_extents_t extents{};
        hb_font_get_h_extents(impl.hb_font, &extents);
        face->ascent_ = extents.ascender;
        face->descent_ = -extents.descender;

        impl.cairo_face = cairo_ft_font_face_create_for_ft_face(ft, 0);
        auto* owner = new CairoFaceOwner{ft, library_};
        if (cairo_font_face_set_user_data(impl.cairo_face, &kOwnerKey, owner, release_owner) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(impl.cairo_face);
            impl.cairo_face = nullptr;
            release_owner(owner);
            continue;
        }
        impl.options = cairo_font_options_create();
        cairo_font_options_set_antialias(impl.options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(impl.options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(impl.options, CAIRO_HINT_METRICS_OFF);
        if (face->scaled_font(14) == nullptr) continue;

        faces_.push_back(std::move(face));
        any = true;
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
    return cache_.get(text, font, wrap_width, align, [&] { return shape(text, font, wrap_width, align); });
}

namespace {

// A paragraph shaped in one piece: glyphs with their clusters (byte offsets into the whole
// text) and the advance before each glyph, in font units.
struct ShapedParagraph {
    std::vector<std::uint32_t> clusters;
    std::vector<std::int64_t> prefix{0};
    const hb_glyph_info_t* infos = nullptr;
    const hb_glyph_position_t* positions = nullptr;
    float scale = 0;  // pixels per font unit

    std::size_t glyph_at(std::size_t byte) const {
        return static_cast<std::size_t>(
            std::lower_bound(clusters.begin(), clusters.end(), static_cast<std::uint32_t>(byte)) - clusters.begin());
    }
    float width_of(std::size_t begin, std::size_t end) const {
        return static_cast<float>(prefix[glyph_at(end)] - prefix[glyph_at(begin)]) * scale;
    }
};

ShapedParagraph shape_paragraph(hb_buffer_t* buffer, hb_font_t* font, const std::string& s, std::size_t begin,
                                std::size_t end, float scale) {
    ShapedParagraph p;
    p.scale = scale;
    if (!font || end <= begin || s.size() > INT_MAX) return p;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, s.data(), static_cast<int>(s.size()), static_cast<unsigned>(begin),
                       static_cast<int>(end - begin));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    p.infos = hb_buffer_get_glyph_infos(buffer, &count);
    p.positions = hb_buffer_get_glyph_positions(buffer, &count);
    p.clusters.reserve(count);
    p.prefix.reserve(count + 1);
    for (unsigned i = 0; i < count; ++i) {
        p.clusters.push_back(p.infos[i].cluster);
        p.prefix.push_back(p.prefix.back() + p.positions[i].x_advance);
    }
    return p;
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

    GlyphRun run;
    run.face = face;
    run.size = size;
    struct PendingLine {
        FtTextLayout::Line line;
        std::size_t first_glyph = 0, glyph_count = 0;
    };
    std::vector<PendingLine> pending;

    for (const Paragraph& paragraph : split_paragraphs(s)) {
        const ShapedParagraph shaped = shape_paragraph(buffer_, face ? face->impl_->hb_font : nullptr, s,
                                                       paragraph.begin, paragraph.content_end, k);
        const auto width_of = [&shaped](std::size_t begin, std::size_t end) { return shaped.width_of(begin, end); };
        for (const LineSpan& span : break_paragraph(s, paragraph, wrap_width, width_of)) {
            PendingLine p;
            p.line.begin = span.begin;
            p.line.end = span.end;
            p.line.width = shaped.width_of(span.begin, span.end);
            p.line.baseline = static_cast<float>(pending.size()) * line_height + baseline_offset;
            const std::size_t g0 = shaped.glyph_at(span.begin), g1 = shaped.glyph_at(span.end);
            p.first_glyph = run.glyphs.size();
            p.glyph_count = g1 - g0;
            for (std::size_t g = g0; g < g1; ++g) {
                const float x = static_cast<float>(shaped.prefix[g] - shaped.prefix[g0] + shaped.positions[g].x_offset) * k;
                const float y = p.line.baseline - static_cast<float>(shaped.positions[g].y_offset) * k;
                run.glyphs.push_back({shaped.infos[g].codepoint, x, y});
            }
            pending.push_back(p);
        }
    }

    float widest = 0;
    for (const auto& p : pending) widest = std::max(widest, p.line.width);
    // Lines align within the widest one; the caller places the whole block in its box.
    for (auto& p : pending) {
        const float slack = std::max(0.0f, widest - p.line.width);
        p.line.x = align == TextAlign::Left ? 0.0f : align == TextAlign::Center ? slack / 2 : slack;
        for (std::size_t g = 0; g < p.glyph_count; ++g) run.glyphs[p.first_glyph + g].x += p.line.x;
        layout->lines_.push_back(p.line);
    }
    layout->size_ = {widest, static_cast<float>(pending.size()) * line_height};
    layout->first_baseline_ = baseline_offset;
    if (face && !run.glyphs.empty()) layout->runs_.push_back(std::move(run));
    return layout;
}

}  // namespace tindrale::gui::backends
