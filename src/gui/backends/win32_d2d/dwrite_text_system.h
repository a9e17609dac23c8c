#pragma once
// Text on Windows: faces registered from memory go into DirectWrite custom font collections
// (nothing is installed on the system), runs are shaped with DirectWrite's text analyzer in font
// units and scaled linearly to the pixel size, and lines are drawn as glyph runs by the Direct2D
// painter. Pair kerning comes from the font's GPOS table through PairKerning rather than from the
// shaper, since not every DirectWrite implementation applies it. Line height, baseline, face choice
// and line breaking follow the same contract as the FreeType + HarfBuzz system, so a tree lays out
// alike on both. Characters the chosen face lacks come from the system font fallback (Windows 8.1
// and later), in runs of their own; without it they keep the face's missing-glyph box.

#include <windows.h>

#include <dwrite_2.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "gui/backends/mark_glyphs.h"
#include "gui/backends/pair_kerning.h"
#include "gui/backends/win32_d2d/com_ptr.h"
#include "gui/backends/text_cache.h"
#include "gui/text.h"

namespace tindrale::gui::backends {

// A failed Windows call: its name and HRESULT.
struct Win32GuiError {
    std::string call;
    long code = 0;
    std::string to_string() const;  // "Win32 API {call} failed with HRESULT/code 0x{code:08X}"
};

class DWriteFace {
public:
    const std::string& family() const { return family_; }
    std::uint16_t weight() const { return weight_; }
    unsigned units_per_em() const { return upem_; }
    // Ascent and descent (both positive) in font units, as HarfBuzz reads them.
    int ascent_units() const { return ascent_; }
    int descent_units() const { return descent_; }
    IDWriteFontFace* font_face() const { return face_.Get(); }
    bool has_glyph(char32_t code_point) const;

private:
    friend class DWriteTextSystem;
    ComPtr<IDWriteFontFace> face_;
    PairKerning kerning_;
    MarkGlyphs marks_;
    std::string family_;
    std::uint16_t weight_ = 400;
    unsigned upem_ = 1000;
    int ascent_ = 0, descent_ = 0;
};

class DWriteTextLayout final : public TextLayout {
public:
    // Glyphs of a line drawn from one face, starting `x` pixels after the line's left edge.
    struct Segment {
        std::shared_ptr<const DWriteFace> face;
        std::size_t first = 0, count = 0;  // into the line's glyphs
        float x = 0;
    };
    struct Line {
        std::size_t begin = 0, end = 0;  // byte range of the line's text, trailing spaces excluded
        float x = 0;                     // left edge after alignment
        float width = 0;
        float baseline = 0;
        std::vector<UINT16> glyphs;
        std::vector<FLOAT> advances;               // pixels
        std::vector<DWRITE_GLYPH_OFFSET> offsets;  // pixels
        std::vector<Segment> segments;
    };

    Size size() const override { return size_; }
    float first_baseline() const override { return first_baseline_; }

    const std::shared_ptr<const DWriteFace>& face() const { return face_; }
    float font_size() const { return font_size_; }
    const std::vector<Line>& lines() const { return lines_; }

private:
    friend class DWriteTextSystem;
    std::shared_ptr<const DWriteFace> face_;
    float font_size_ = 0;
    Size size_;
    float first_baseline_ = 0;
    std::vector<Line> lines_;
};

class DWriteTextSystem final : public TextSystem {
public:
    static Result<std::unique_ptr<DWriteTextSystem>, Win32GuiError> create();
    ~DWriteTextSystem() override;
    DWriteTextSystem(const DWriteTextSystem&) = delete;
    DWriteTextSystem& operator=(const DWriteTextSystem&) = delete;

    bool register_font(std::span<const std::uint8_t> data) override;
    std::shared_ptr<const TextLayout> layout(std::string_view text, const FontSpec& font,
                                             std::optional<float> wrap_width, TextAlign align) override;

    std::vector<FaceInfo> faces() const { return face_infos(faces_); }

    // The family by name (ASCII case-insensitive; the first registered family when unknown), then
    // the nearest weight (the heavier one on a tie).
    std::shared_ptr<const DWriteFace> select(std::string_view family, std::uint16_t weight) const;

    IDWriteFactory* factory() const { return factory_.Get(); }

    // A system font that has `code_point`, for text in `primary`: the system font fallback's choice
    // (a colour emoji font first when `emoji`), else the first installed family that has it. Null
    // when none has it or the system offers no font fallback. Lookups are kept.
    std::shared_ptr<const DWriteFace> fallback(char32_t code_point, const DWriteFace& primary, bool emoji);

private:
    DWriteTextSystem() = default;


    struct Loaders;
    struct Shaped;
    // The face of a font with its family name, weight, metrics and kerning; null when DirectWrite
    // cannot open it.
    static std::shared_ptr<DWriteFace> make_face(IDWriteFont* font, IDWriteFontFamily* family);
    std::shared_ptr<const DWriteTextLayout> shape(std::string_view text, const FontSpec& font,
                                                  std::optional<float> wrap_width, TextAlign align);
    // A range of UTF-16 units of a paragraph and the face that draws it.
    struct FaceRun {
        UINT32 begin = 0, end = 0;
        const DWriteFace* face = nullptr;
        std::size_t index = 0;  // the face's place in the layout
    };
    // Glyphs and advances (in font units of `primary`) of a paragraph, shaped run by run in logical
    // order (runs at odd `levels`, one per UTF-16 unit or none, right to left); clusters map each
    // UTF-16 unit to its glyph.
    bool shape_paragraph(const DWriteFace& primary, std::u16string_view text, const std::vector<FaceRun>& runs,
                         const std::vector<std::uint8_t>& levels, Shaped& out);

    ComPtr<IDWriteFactory> factory_;
    ComPtr<IDWriteTextAnalyzer> analyzer_;
    std::unique_ptr<Loaders> loaders_;
    std::vector<std::shared_ptr<DWriteFace>> faces_;
    ComPtr<IDWriteFontFallback> system_fallback_;  // null before Windows 8.1
    std::map<std::tuple<char32_t, std::uint16_t, bool>, std::shared_ptr<const DWriteFace>> fallback_by_char_;
    std::map<std::pair<std::string, std::uint16_t>, std::shared_ptr<const DWriteFace>> fallback_faces_;
    LayoutCache<DWriteTextLayout> cache_;
};

}  // namespace tindrale::gui::backends
