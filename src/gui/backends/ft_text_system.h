#pragma once
// Text on Linux: faces registered from memory are shaped with HarfBuzz (unhinted, in font units
// scaled linearly to the pixel size, so measurements do not depend on hinting) and their glyphs
// are drawn by Cairo through FreeType. Characters the chosen face lacks come from a system font
// that fontconfig finds for them, in runs of their own, shaped with the same code path.
//
// Lines, baselines and break opportunities follow the contract in gui/text.h. Lines are aligned
// within the widest line; the caller places the block (size().width wide) within its box.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/backends/text_cache.h"
#include "gui/text.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct hb_buffer_t hb_buffer_t;
typedef struct hb_blob_t hb_blob_t;
struct FT_FaceRec_;

namespace tindrale::gui::backends {

class FontFace;

struct ShapedGlyph {
    std::uint32_t id = 0;
    float x = 0, y = 0;  // pen position relative to the layout's top-left corner
    std::uint32_t cluster = 0;  // byte offset in the text of the first character it draws
};

struct GlyphRun {
    std::shared_ptr<const FontFace> face;
    float size = 0;
    std::vector<ShapedGlyph> glyphs;
};

class FtTextLayout final : public TextLayout {
public:
    struct Line {
        std::size_t begin = 0, end = 0;  // byte range of the line's text, trailing spaces excluded
        float x = 0;                     // left edge after alignment
        float width = 0;
        float baseline = 0;
    };

    Size size() const override { return size_; }
    float first_baseline() const override { return first_baseline_; }

    const std::string& text() const { return text_; }
    const std::vector<Line>& lines() const { return lines_; }
    const std::vector<GlyphRun>& runs() const { return runs_; }
    float line_height() const { return line_height_; }

private:
    friend class FtTextSystem;
    std::string text_;
    Size size_;
    float first_baseline_ = 0;
    float line_height_ = 0;
    std::vector<Line> lines_;
    std::vector<GlyphRun> runs_;
};

class FtTextSystem final : public TextSystem {
public:
    FtTextSystem();
    ~FtTextSystem() override;
    FtTextSystem(const FtTextSystem&) = delete;
    FtTextSystem& operator=(const FtTextSystem&) = delete;

    bool register_font(std::span<const std::uint8_t> data) override;
    std::shared_ptr<const TextLayout> layout(std::string_view text, const FontSpec& font,
                                             std::optional<float> wrap_width, TextAlign align) override;

    std::vector<FaceInfo> faces() const { return face_infos(faces_); }

    // The face used for a family and weight: the family by name (ASCII case-insensitive; the first
    // registered family when unknown), then the nearest weight (the heavier one on a tie).
    std::shared_ptr<const FontFace> select(std::string_view family, std::uint16_t weight) const;

    // A system font that has `code_point`, for text in `primary`: of its kind (monospaced or not)
    // and weight, a colour emoji font first when `emoji`. Null when no font has it. Lookups are
    // kept, so each is asked of fontconfig once.
    std::shared_ptr<const FontFace> fallback(char32_t code_point, const FontFace& primary, bool emoji);

private:

    std::shared_ptr<const FtTextLayout> shape(std::string_view text, const FontSpec& font,
                                              std::optional<float> wrap_width, TextAlign align);

    struct Library;
    struct Fallback;
    std::shared_ptr<Library> library_;
    std::vector<std::shared_ptr<FontFace>> faces_;
    std::unique_ptr<Fallback> fallback_;  // set up on the first character no face has
    hb_buffer_t* buffer_ = nullptr;
    // Two generations: layouts used since the last turnover stay, older ones are dropped.
    LayoutCache<FtTextLayout> cache_;
};

// A registered face. Its glyphs are drawn through `scaled_font`.
class FontFace {
public:
    ~FontFace();
    const std::string& family() const { return family_; }
    std::uint16_t weight() const { return weight_; }
    unsigned units_per_em() const { return upem_; }
    // Ascent and descent (both positive) in font units.
    int ascent_units() const { return ascent_; }
    int descent_units() const { return descent_; }
    bool monospaced() const { return monospaced_; }
    bool has_glyph(char32_t code_point) const;
    // A Cairo scaled font at `size` pixels, owned by the face.
    cairo_scaled_font_t* scaled_font(float size) const;

private:
    friend class FtTextSystem;
    friend std::shared_ptr<FontFace> make_face(FT_FaceRec_* ft, hb_blob_t* blob, unsigned index,
                                               const std::shared_ptr<void>& library);
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string family_;
    std::uint16_t weight_ = 400;
    unsigned upem_ = 1000;
    int ascent_ = 0, descent_ = 0;
    bool monospaced_ = false;
};

}  // namespace tindrale::gui::backends
