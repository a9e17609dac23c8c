#pragma once
// The text contract: fonts are registered from memory, runs are shaped and laid out by the
// backend's TextSystem (FreeType + HarfBuzz on Linux, DirectWrite on Windows) and painted by its
// Painter. Every text system measures alike, as a browser does with the same fonts:
// - Advances are unhinted: the font's design units scaled linearly to the pixel size.
// - A line is `line_height` pixels tall (round(size × 1.25) when 0) whatever its glyphs.
// - The font's ascent and descent (typographic metrics when the font asks for them, else hhea)
//   are each rounded to whole pixels, half away from zero; the baseline lies
//   floor((line_height − (ascent + descent)) / 2) + ascent below the line's top.
// - Lines break at spaces, which hang at the line's end and take no room; with no space, after
//   '-', U+2010 and U+2013 and on both sides of U+2014. '\n' always starts a line.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <optional>
#include <string_view>

#include "gui/geometry.h"

namespace tindrale::gui {

enum class TextAlign { Left, Center, Right };

struct FontSpec {
    std::string family = "DM Sans";
    std::uint16_t weight = 400;  // 400, 500, 600, 700
    float size = 14;             // pixels
    float line_height = 0;       // pixels; 0 means round(size * 1.25)
    bool operator==(const FontSpec&) const = default;
};

// A shaped, laid-out run of text ready to paint. Opaque to the framework except for its metrics.
class TextLayout {
public:
    virtual ~TextLayout() = default;
    virtual Size size() const = 0;        // width of the widest line, lines * line height
    virtual float first_baseline() const = 0;
};

class TextSystem {
public:
    virtual ~TextSystem() = default;

    // Registers every face in a font file held in memory; the bytes must outlive the system.
    virtual bool register_font(std::span<const std::uint8_t> data) = 0;

    // Lays out `text`. With `wrap_width` set, lines break at the break opportunities above (a piece
    // longer than the width stays whole) so no line is wider than the width; without it each
    // paragraph stays on one line.
    // `align` places each line within the widest line; the caller places the whole block (its
    // size().width) within its box.
    virtual std::shared_ptr<const TextLayout> layout(std::string_view text, const FontSpec& font,
                                                     std::optional<float> wrap_width, TextAlign align) = 0;
};

}  // namespace tindrale::gui
