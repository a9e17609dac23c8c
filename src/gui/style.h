#pragma once
// The style vocabulary of elements: the CSS subset the window needs. Lengths are in logical
// pixels; rem is a fixed 16 px. Every box uses border-box sizing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/geometry.h"
#include "gui/painter.h"
#include "gui/text.h"

namespace tindrale::gui {

inline constexpr float kRemPx = 16.0f;

// An absolute length: px or rem. Settings that have no base for a percentage (gaps, text sizes,
// line heights) take only this, so a percentage cannot reach them.
struct Px {
    float value = 0;
    bool operator==(const Px&) const = default;
};

constexpr Px px(float v) { return {v}; }
constexpr Px rem(float v) { return {v * kRemPx}; }

// A length that may also be a percentage of a containing size, or auto.
struct Length {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0;  // px, or percent (0..100)

    constexpr Length() = default;
    constexpr Length(Px p) : kind(Kind::Px), value(p.value) {}
    static constexpr Length percent(float v) {
        Length l;
        l.kind = Kind::Percent;
        l.value = v;
        return l;
    }

    bool is_auto() const { return kind == Kind::Auto; }
    bool operator==(const Length&) const = default;
};

constexpr Length pct(float v) { return Length::percent(v); }
constexpr Length full() { return pct(100); }
constexpr Length auto_length() { return {}; }

// A colour argument: 0xRRGGBB (opaque) or an Rgba.
struct Color {
    Rgba value;
    constexpr Color(Rgba c) : value(c) {}
    constexpr Color(std::uint32_t rgb) : value(Rgba::hex(rgb)) {}
    constexpr Color(int rgb) : value(Rgba::hex(static_cast<std::uint32_t>(rgb))) {}
};

// 0xRRGGBB with an alpha in 0..1.
constexpr Rgba rgba(std::uint32_t rgb, float alpha) { return Rgba::hex(rgb, alpha); }

enum class FlexDirection : std::uint8_t { Row, Column };
enum class AlignItems : std::uint8_t { Stretch, Start, Center, End, Baseline };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround };
enum class Position : std::uint8_t { Static, Relative, Absolute };
enum class Overflow : std::uint8_t { Visible, Hidden, ScrollY };

struct LengthEdges {
    Length top = px(0), right = px(0), bottom = px(0), left = px(0);
    bool operator==(const LengthEdges&) const = default;
};

struct InsetEdges {
    Length top, right, bottom, left;  // auto by default
    bool operator==(const InsetEdges&) const = default;
};

// Text settings; unset fields inherit from the parent element.
struct TextStyle {
    std::optional<std::string> family;
    std::optional<float> size;
    std::optional<std::uint16_t> weight;
    std::optional<float> line_height;
    std::optional<Rgba> color;
    std::optional<bool> wrap;  // false: nowrap
    std::optional<bool> ellipsis;  // one line cut to its box, ending in "…"
    std::optional<TextAlign> align;
    bool operator==(const TextStyle&) const = default;
};

// Resolved text settings after inheritance.
struct ResolvedText {
    FontSpec font;
    Rgba color = Rgba::hex(0x000000);
    bool wrap = true;
    bool ellipsis = false;
    TextAlign align = TextAlign::Left;
};

struct Style {
    // Flex container.
    FlexDirection direction = FlexDirection::Column;  // a div without a direction stacks like a block
    bool wrap = false;
    AlignItems align_items = AlignItems::Stretch;
    Justify justify = Justify::Start;
    float column_gap = 0;  // between items of a row (and between columns of a wrapped column)
    float row_gap = 0;     // between items of a column and between wrapped lines of a row

    // Flex item.
    float grow = 0;
    float shrink = 1;
    Length basis;  // auto

    // Box.
    Length width, height;
    Length min_width, min_height;  // auto: the automatic minimum of flex items
    LengthEdges padding;
    LengthEdges margin;
    Edges border;
    Rgba border_color = Rgba::hex(0x000000, 0);
    float corner_radius = 0;

    Position position = Position::Static;
    InsetEdges inset;

    // Paint.
    std::optional<Rgba> background;
    std::optional<LinearGradient> gradient;
    std::vector<BoxShadow> shadows;
    float opacity = 1;
    Overflow overflow = Overflow::Visible;
    std::optional<Cursor> cursor;

    TextStyle text;
    bool operator==(const Style&) const = default;
};

}  // namespace tindrale::gui
