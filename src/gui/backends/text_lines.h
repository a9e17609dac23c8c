#pragma once
// The text metrics contract every TextSystem keeps, so a tree lays out alike in each backend:
// line height, font size limits and where lines break. Widths come from the backend's shaping.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "gui/text.h"

namespace tindrale::gui::backends {

// `line_height`, or round(size × 1.25) when it is not a positive number.
float text_line_height(const FontSpec& font);

// The font size clamped to 0..1000 pixels (0 when not a number).
float text_font_size(const FontSpec& font);

// A wrap width that is not a number or infinite does not wrap; a negative one wraps at every space.
std::optional<float> normalize_wrap_width(std::optional<float> wrap_width);

// The baseline below a line's top for a font's ascent and descent in pixels: both rounded to
// whole pixels form the content area, and the leading above it is half the rest, rounded down.
float text_baseline(float line_height, float ascent, float descent);

// A paragraph of the text: '\n' ends one; a '\r' before it is not part of the content.
struct Paragraph {
    std::size_t begin = 0, content_end = 0;
};
std::vector<Paragraph> split_paragraphs(std::string_view text);

// A line's byte range; trailing spaces are left out (they hang outside the line).
struct LineSpan {
    std::size_t begin = 0, end = 0;
};

// Breaks one paragraph into lines. Lines break at spaces and, with no space, after '-', U+2010
// and U+2013 and on both sides of U+2014; a piece wider than the width stays whole on its own
// line. `width(begin, end)` measures a byte range of the text in pixels.
std::vector<LineSpan> break_paragraph(std::string_view text, const Paragraph& paragraph,
                                      std::optional<float> wrap_width,
                                      const std::function<float(std::size_t, std::size_t)>& width);

}  // namespace tindrale::gui::backends
