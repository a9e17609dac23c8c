#pragma once
// The painting contract between the framework and a backend. The framework walks the laid-out
// element tree and calls a Painter; Cairo (Linux, headless) and Direct2D (Windows) implement it.
// All coordinates are window pixels; anti-aliased.

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "gui/geometry.h"
#include "gui/path.h"

namespace tindrale::gui {

class TextLayout;

// A two-stop linear gradient. For boxes the framework gives the CSS angle (0° points up, 90°
// right, 180° down) and the backend derives the gradient line for the box the CSS way.
struct LinearGradient {
    float angle_degrees = 180;
    Rgba from;
    Rgba to;
    float from_position = 0;  // 0..1 along the gradient line
    float to_position = 1;
    bool operator==(const LinearGradient&) const = default;
};

// For paths, the gradient runs between two explicit points.
struct PointGradient {
    Point start, end;
    Rgba from, to;
};

using Paint = std::variant<Rgba, PointGradient>;

// The gradient line of a CSS angle in a box: the line through the box's centre in the angle's
// direction (0° up, 90° right), long enough that the corners lie on the lines through its ends.
struct GradientLine {
    Point start, end;
};
GradientLine css_gradient_line(const Rect& box, float angle_degrees);

// A box gradient laid over `box` as paint for a path (stop positions included).
PointGradient box_gradient(const Rect& box, const LinearGradient& gradient);

struct BoxShadow {
    Rgba color;
    Point offset;
    float blur = 0;
    float spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

// Per-side border widths (all sides use one colour).
struct Edges {
    float top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(const Edges&) const = default;
};

// One box: the background fills the rounded border box, the border is drawn inside it.
struct Quad {
    Rect bounds;
    float corner_radius = 0;  // already clamped to half the smaller side
    std::optional<Rgba> background;
    std::optional<LinearGradient> gradient;  // drawn instead of `background` when set
    Edges border_widths;
    Rgba border_color;
};

// Pixels a backend drew once to paint again: kept by the caller between frames, painted back by
// a painter of the same backend.
class PaintImage {
public:
    virtual ~PaintImage() = default;
    // Where it paints: the area it was drawn for, grown to whole pixels.
    const Rect& area() const { return area_; }

protected:
    explicit PaintImage(const Rect& area) : area_(area) {}

private:
    Rect area_;
};

class Painter {
public:
    virtual ~Painter() = default;

    virtual void paint_shadow(const Rect& bounds, float corner_radius, const BoxShadow& shadow) = 0;
    virtual void paint_quad(const Quad& quad) = 0;
    virtual void paint_text(const TextLayout& layout, Point origin, Rgba color) = 0;
    virtual void fill_path(const Path& path, const Paint& paint) = 0;  // even-odd
    virtual void stroke_path(const Path& path, const StrokeStyle& style, const Paint& paint) = 0;

    // Clipping to a rounded rectangle, nested; pop restores the previous clip.
    virtual void push_clip(const Rect& bounds, float corner_radius) = 0;
    virtual void pop_clip() = 0;
    // Everything painted until the matching pop is composited with `opacity` (0..1).
    virtual void push_opacity(float opacity) = 0;
    virtual void pop_opacity() = 0;

    // Runs `draw` on a painter of this backend into a transparent image over `area` (grown to
    // whole pixels, the same coordinates as this painter's). Null when this painter keeps no
    // images or the image cannot be made: the caller then draws directly.
    virtual std::shared_ptr<PaintImage> make_image(const Rect& area, const std::function<void(Painter&)>& draw);
    // Paints an image made by make_image where it was drawn; false when this painter cannot (an
    // image of another backend or of a target that is gone): the caller then draws directly.
    virtual bool paint_image(const PaintImage& image);
};

}  // namespace tindrale::gui
