/*
 * Paints frames onto Cairo surfaces, and takes pixel-level shortcuts where the target is an image
 * surface transformed only by whole-pixel moves. paint_frame clips to the changed areas and makes
 * a CairoPainter whose clear to black waits for the first draw; the clear is skipped when that
 * draw is an opaque box covering the clip. The painter keeps a stack of layers (clip, plain, or
 * opacity group) beside a stack of whole-pixel clips, plus a list of opaque, non-overlapping
 * rectangles already painted, so a same-coloured box over them paints only its border. Shadows
 * come from blurred masks and boxes from small tiles, both cached by geometry and composited with
 * pixman straight into the pixels.
 */
#include "gui/backends/cairo_painter.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "gui/backends/ft_text_system.h"
#include "gui/backends/shadow_blur.h"

namespace tindrale::gui::backends {

namespace {

// Cap on the pixels of a shadow mask or offscreen image: 64 Mi pixels, about 64 MiB as A8 and four
// times that as ARGB32.
constexpr double kMaxMaskPixels = 64.0 * 1024 * 1024;

using Corner = CornerRadii;

// Cairo path calls for trace_rounded_rect.
struct CairoSink {
    cairo_t* cr;
    // Each outline starts a new sub-path so the border's outer and inner outlines stay separate,
    // which the even-odd ring fill depends on.
    void move(double x, double y) {
        cairo_new_sub_path(cr);
        cairo_move_to(cr, x, y);
    }
    void line(double x, double y) { cairo_line_to(cr, x, y); }
    void curve(double x1, double y1, double x2, double y2, double x3, double y3) {
        cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
    }
    void close() { cairo_close_path(cr); }
};

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, Corner tl, Corner tr, Corner br, Corner bl) {
    CairoSink sink{cr};
    trace_rounded_rect(sink, x, y, w, h, tl, tr, br, bl);
}

void rounded_rect(cairo_t* cr, const Rect& rect, float radius) {
    if (radius <= 0) {
        cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        return;
    }
    Corner c{radius, radius};
    rounded_rect(cr, rect.x, rect.y, rect.width, rect.height, c, c, c, c);
}

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Radii are capped at half the shorter side, so a 40x10 box with radius 8 gets 5. NaN, infinite
// and non-positive radii become 0.
float clamp_radius(float radius, const Rect& r) {
    if (!std::isfinite(radius) || radius <= 0) return 0;
    return std::min(radius, std::min(r.width, r.height) / 2);
}

// An ARGB32 surface whose top left pixel lies at the area's origin.
class CairoImage final : public PaintImage {
public:
    CairoImage(const Rect& area, cairo_surface_t* surface) : PaintImage(area), surface_(surface) {}
    ~CairoImage() override { cairo_surface_destroy(surface_); }
    CairoImage(const CairoImage&) = delete;
    CairoImage& operator=(const CairoImage&) = delete;
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

// NaN and infinities become 0 and everything else is clamped to 0..1, so Cairo only ever gets
// valid channel values.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void set_rgba(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, unit(c.r), unit(c.g), unit(c.b), unit(c.a)); }

// A two-stop gradient along start → end with the stops at `from` and `to` (fractions of that
// line, outside 0..1 allowed); the end colours extend beyond the stops.
cairo_pattern_t* linear_pattern(Point start, Point end, Rgba from_color, Rgba to_color, float from, float to) {
    if (!std::isfinite(from)) from = 0;
    if (!std::isfinite(to)) to = 1;
    to = std::max(to, from);  // a stop before the previous one moves up to it
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 1e-6) || !std::isfinite(length)) {
        // No direction: the last colour covers everything.
        return cairo_pattern_create_rgba(unit(to_color.r), unit(to_color.g), unit(to_color.b), unit(to_color.a));
    }
    double t0 = from, t1 = to;
    if ((t1 - t0) * length < 1e-3) t1 = t0 + 1e-3 / length;  // a hard edge still needs a direction
    // Cairo's stop offsets 0 and 1 are placed at the points for `from` and `to`. For example,
    // start (0,0), end (100,0), from 0.25 and to 0.75 give a gradient line from (25,0) to (75,0).
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x + dx * t0, start.y + dy * t0, start.x + dx * t1,
                                                     start.y + dy * t1);
    cairo_pattern_add_color_stop_rgba(p, 0, unit(from_color.r), unit(from_color.g), unit(from_color.b), unit(from_color.a));
    cairo_pattern_add_color_stop_rgba(p, 1, unit(to_color.r), unit(to_color.g), unit(to_color.b), unit(to_color.a));
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

// Replays a built path; quadratic segments become the equivalent cubics.
void append_path(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    Point current{}, start{};
    for (const PathCommand& c : path.commands()) {
        switch (c.kind) {
            case PathCommand::Kind::Move:
                cairo_move_to(cr, c.p[0].x, c.p[0].y);
                current = start = c.p[0];
                break;
            case PathCommand::Kind::Line:
                cairo_line_to(cr, c.p[0].x, c.p[0].y);
                current = c.p[0];
                break;
            case PathCommand::Kind::Quad: {
                const Point q = c.p[0], e = c.p[1];
                // A quadratic is raised to a cubic with control points two thirds of the way from
                // each end point towards the quadratic's control point, which is why `current`
                // tracks the pen.
                const double c1x = current.x + 2.0 / 3.0 * (q.x - current.x);
                const double c1y = current.y + 2.0 / 3.0 * (q.y - current.y);
                const double c2x = e.x + 2.0 / 3.0 * (q.x - e.x);
                const double c2y = e.y + 2.0 / 3.0 * (q.y - e.y);
                cairo_curve_to(cr, c1x, c1y, c2x, c2y, e.x, e.y);
                current = e;
                break;
            }
            case PathCommand::Kind::Cubic:
                cairo_curve_to(cr, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y);
                current = c.p[2];
                break;
            case PathCommand::Kind::Close:
                cairo_close_path(cr);
                // Close moves the pen back to the sub-path's start, which is the start point of a
                // curve that follows.
                current = start;
                break;
        }
    }
}

Edges border_widths(const Edges& e) {
    // Negative and non-finite widths become 0, so no side draws a border out of a bad value.
    auto width = [](float w) { return std::isfinite(w) ? std::max(0.0f, w) : 0.0f; };
    return {width(e.top), width(e.right), width(e.bottom), width(e.left)};
}

// 0xAARRGGBB with the colour channels multiplied by alpha, as Cairo stores pixels.
std::uint32_t premultiplied(Rgba c) {
    const float a = unit(c.a);
    auto channel = [a](float v) { return static_cast<std::uint32_t>(std::lround(unit(v) * a * 255)); };
    // Example: (1, 0.5, 0, 0.5) gives alpha 128 and channels 128, 64 and 0, i.e. 0x80804000.
    return static_cast<std::uint32_t>(std::lround(a * 255)) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Rounds v / 255 for products of two bytes without dividing. For example, 65025 (255*255) gives
// 255 and 32640 (128*255) gives 128.
std::uint32_t div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// A premultiplied pixel over another.
std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t alpha = src >> 24;
    if (alpha == 255) return src;
    if (src == 0) return dst;
    // Each channel, alpha included, becomes src + dst * (255 - src alpha) / 255.
    const std::uint32_t keep = 255 - alpha;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t channel = ((src >> shift) & 0xFF) + div255(((dst >> shift) & 0xFF) * keep);
        // The cap keeps a channel inside its own byte even if rounding pushes the sum past 255.
        out |= std::min<std::uint32_t>(channel, 255) << shift;
    }
    return out;
}

void fill_over(std::uint32_t* dst, int count, std::uint32_t src) {
    // A transparent (zero) source changes nothing, and an opaque one is written without blending.
    if (count <= 0 || src == 0) return;
    if (src >> 24 == 255) {
        std::fill_n(dst, count, src);
        return;
    }
    for (int i = 0; i < count; ++i) dst[i] = over(src, dst[i]);
}

// Most solid rectangles the painter remembers; every on_solid and forget_solids call scans the
// whole list.
constexpr std::size_t kMaxSolids = 32;

// A device coordinate as a pixel index, kept well inside int.
int pixel_index(double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); }

// A box the plain way: the background fills the rounded box, the border ring is drawn over it.
void fill_quad(cairo_t* cr_, const Quad& quad, float radius) {
    const Rect& b = quad.bounds;
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);

    // A gradient takes the place of the background colour; the two are never both painted.
    if (quad.gradient) {
        const LinearGradient& g = *quad.gradient;
        // A non-finite angle falls back to 180 degrees, which in CSS terms runs top to bottom.
        GradientLine line = css_gradient_line(b, std::isfinite(g.angle_degrees) ? g.angle_degrees : 180.0f);
        cairo_pattern_t* pattern = linear_pattern(line.start, line.end, g.from, g.to, g.from_position, g.to_position);
        cairo_new_path(cr_);
        rounded_rect(cr_, b, radius);
        cairo_set_source(cr_, pattern);
        cairo_fill(cr_);
        cairo_pattern_destroy(pattern);
    } else if (quad.background && quad.background->a > 0) {
        cairo_new_path(cr_);
        rounded_rect(cr_, b, radius);
        set_rgba(cr_, *quad.background);
        cairo_fill(cr_);
    }

    const Edges widths = border_widths(quad.border_widths);
    const float top = widths.top, right = widths.right, bottom = widths.bottom, left = widths.left;
    // Nothing more is drawn when the border colour is transparent (or NaN) or every width is zero.
    if (!(quad.border_color.a > 0) || (top <= 0 && right <= 0 && bottom <= 0 && left <= 0)) return;

    // The border is the ring between the box and the box inset by the widths; the inner corners
    // follow the outer ones (elliptical where the two sides' widths differ).
    cairo_new_path(cr_);
    rounded_rect(cr_, b, radius);
    const double iw = b.width - left - right, ih = b.height - top - bottom;
    // When the widths leave no inner space, only the outer outline is filled, so the whole box
    // takes the border colour.
    if (iw > 0 && ih > 0) {
        // Each inner radius is the outer radius less the adjacent width. For example, radius 8
        // with left 2 and top 6 gives a 6-by-2 corner at the top left.
        auto inner = [radius](float a, float c) { return Corner{std::max(0.0f, radius - a), std::max(0.0f, radius - c)}; };
        rounded_rect(cr_, b.x + left, b.y + top, iw, ih, inner(left, top), inner(right, top), inner(right, bottom),
                     inner(left, bottom));
        // Even-odd makes the inner outline a hole, so only the ring is filled.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    }
    set_rgba(cr_, quad.border_color);
    cairo_fill(cr_);
    // Winding is restored for whatever fills this context next.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}


// Room around the shape for the blur's reach, plus one pixel.
int shadow_padding(float sigma) { return blur_extent(sigma) + 1; }

cairo_surface_t* make_shadow_mask(const ShadowCache::Key& key) {
    const int padding = shadow_padding(key.sigma);
    // Whole pixels of the shape with its fractional offset, plus padding on both sides. For
    // example, width 10.5 at fraction 0.5 with padding 4 gives ceil(11) + 8 = 19 columns.
    const double mw = std::ceil(key.fraction_x + key.width) + 2.0 * padding;
    const double mh = std::ceil(key.fraction_y + key.height) + 2.0 * padding;
    // Written as a negated <= so that a NaN size is refused as well.
    if (!(mw * mh <= kMaxMaskPixels)) return nullptr;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(mw), static_cast<int>(mh));
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_t* cr = cairo_create(mask);
    rounded_rect(cr, Rect{padding + key.fraction_x, padding + key.fraction_y, key.width, key.height}, key.radius);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    // Flushed before blur_alpha writes the pixels directly, and marked dirty afterwards, as Cairo
    // requires for direct access.
    cairo_surface_flush(mask);
    blur_alpha(cairo_image_surface_get_data(mask), cairo_image_surface_get_width(mask),
               cairo_image_surface_get_height(mask), cairo_image_surface_get_stride(mask), key.sigma);
    cairo_surface_mark_dirty(mask);
    // DEST_OUT cuts the box itself out of the blurred shape, leaving the mask empty where the box
    // lies; composite_shadow skips that inside.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    rounded_rect(cr, Rect{padding + key.box_x, padding + key.box_y, key.box_width, key.box_height}, key.box_radius);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    return mask;
}

}  // namespace

// Stride times height, so row padding is counted too.
std::size_t surface_bytes(cairo_surface_t* surface) {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(surface));
}

void destroy_surface(cairo_surface_t* surface) { cairo_surface_destroy(surface); }

// Mixes the values in order, so the same values in another order usually hash differently.
std::size_t hash_floats(std::initializer_list<float> values) {
    std::size_t h = 0;
    for (float v : values) h ^= std::hash<float>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::size_t ShadowCache::KeyHash::operator()(const Key& key) const {
    return hash_floats({key.width, key.height, key.radius, key.sigma, key.fraction_x, key.fraction_y, key.box_x,
                        key.box_y, key.box_width, key.box_height, key.box_radius});
}

// padding is set even when the mask comes from the cache, because callers need it to place the
// mask.
cairo_surface_t* ShadowCache::mask(const Key& key, int& padding) {
    padding = shadow_padding(key.sigma);
    return masks_.get(key, [&key] { return make_shadow_mask(key); });
}

std::size_t BoxCache::KeyHash::operator()(const Key& key) const {
    return hash_floats({key.radius, key.border.top, key.border.right, key.border.bottom, key.border.left,
                        static_cast<float>(key.background), static_cast<float>(key.border_color), key.left, key.top,
                        key.right, key.bottom, static_cast<float>(key.width), static_cast<float>(key.height)});
}

// With no areas, the whole surface is painted without a clip.
void paint_frame(cairo_surface_t* surface, ShadowCache* shadows, const std::function<void(Painter&)>& paint,
                 std::span<const Rect> areas, BoxCache* boxes) {
    cairo_t* cr = cairo_create(surface);
    if (!areas.empty()) {
        for (const Rect& r : areas) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
    }
    {
        CairoPainter painter(cr, shadows, boxes, areas);
        painter.clear_first();
        paint(painter);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

CairoPainter::CairoPainter(cairo_t* cr, ShadowCache* shadows, BoxCache* boxes, std::span<const Rect> clip)
    : cr_(cr), shadows_(shadows), boxes_(boxes) {
    std::vector<PixelRect> rects;
    // Areas become every whole pixel they touch: (0.5, 0.5, 10, 10) gives x and y from 0 to 11.
    for (const Rect& r : clip) {
        rects.push_back({static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                         static_cast<int>(std::ceil(r.right())), static_cast<int>(std::ceil(r.bottom()))});
    }
    // No areas means no clip: one rectangle far past any surface, with halved limits so sums stay
    // inside int.
    if (clip.empty()) rects.push_back({INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2});
    clips_.emplace_back(std::move(rects));
}

void CairoPainter::clear_first() { clear_pending_ = true; }

// Runs at the start of every draw. Only the first draw of a frame can skip the black clear, and
// only when it is a quad that covers the clip.
void CairoPainter::settle_clear(const Quad* first) {
    if (!clear_pending_) return;
    clear_pending_ = false;
    if (first && covers_clip(*first)) return;
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    // The black paint replaces every pixel in the clip, so no remembered solid still holds.
    solids_.clear();
}

// Solids are kept in device pixels, so the four corners of the user-space box are mapped through
// the current transform and their bounding box is forgotten.
void CairoPainter::forget_solids(double x0, double y0, double x1, double y1) {
    if (solids_.empty()) return;
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    double lx = HUGE_VAL, ly = HUGE_VAL, hx = -HUGE_VAL, hy = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr_, &xs[i], &ys[i]);
        // A corner that maps to infinity or NaN drops every solid.
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            solids_.clear();
            return;
        }
        lx = std::min(lx, xs[i]), hx = std::max(hx, xs[i]);
        ly = std::min(ly, ys[i]), hy = std::max(hy, ys[i]);
    }
    // A pixel more on each side for anti-aliased edges.
    forget_solids({pixel_index(std::floor(lx)) - 1, pixel_index(std::floor(ly)) - 1, pixel_index(std::ceil(hx)) + 1,
                   pixel_index(std::ceil(hy)) + 1});
}

// Each solid that meets b is split into up to four pieces outside it, so the pieces that are kept
// still never overlap.
void CairoPainter::forget_solids(const PixelRect& b) {
    std::vector<Solid> kept;
    for (const Solid& s : solids_) {
        const PixelRect& r = s.r;
        if (b.x0 >= r.x1 || b.x1 <= r.x0 || b.y0 >= r.y1 || b.y1 <= r.y0) {
            kept.push_back(s);
            continue;
        }
        // What is left of the rectangle: the bands above and below, the pieces left and right.
        const int my0 = std::max(r.y0, b.y0), my1 = std::min(r.y1, b.y1);
        for (const PixelRect& piece : {PixelRect{r.x0, r.y0, r.x1, my0}, PixelRect{r.x0, my1, r.x1, r.y1},
                                       PixelRect{r.x0, my0, std::max(r.x0, b.x0), my1},
                                       PixelRect{std::min(r.x1, b.x1), my0, r.x1, my1}}) {
            if (piece.x0 < piece.x1 && piece.y0 < piece.y1) kept.push_back({piece, s.colour});
        }
    }
    // Above the cap the smallest pieces are dropped; a lost solid only means a box is later
    // painted in full.
    if (kept.size() > kMaxSolids) {
        auto area = [](const Solid& s) { return static_cast<long long>(s.r.x1 - s.r.x0) * (s.r.y1 - s.r.y0); };
        std::sort(kept.begin(), kept.end(), [&](const Solid& a, const Solid& b2) { return area(a) > area(b2); });
        kept.resize(kMaxSolids);
    }
    solids_ = std::move(kept);
}

// True when, according to the solids, every pixel of the box inside the clip and the surface
// already has this colour. A box entirely outside them counts as covered.
bool CairoPainter::on_solid(const DirectTarget& target, const PixelRect& box, std::uint32_t colour) const {
    const int width = cairo_image_surface_get_width(target.surface), height = cairo_image_surface_get_height(target.surface);
    for (const PixelRect& c : *clips_.back()) {
        const PixelRect p{std::max({box.x0, c.x0, 0}), std::max({box.y0, c.y0, 0}), std::min({box.x1, c.x1, width}),
                          std::min({box.y1, c.y1, height})};
        if (p.x0 >= p.x1 || p.y0 >= p.y1) continue;
        // The solids do not overlap: they cover the piece when their parts in it add up to it.
        long long covered = 0;
        for (const Solid& s : solids_) {
            if (s.colour != colour) continue;
            const int x0 = std::max(s.r.x0, p.x0), y0 = std::max(s.r.y0, p.y0);
            const int x1 = std::min(s.r.x1, p.x1), y1 = std::min(s.r.y1, p.y1);
            if (x0 < x1 && y0 < y1) covered += static_cast<long long>(x1 - x0) * (y1 - y0);
        }
        // Example: a 4x4 piece met by solids of 4x3 and 4x1 sums to 16. Since the solids never
        // overlap, a sum equal to the area leaves no gap.
        if (covered != static_cast<long long>(p.x1 - p.x0) * (p.y1 - p.y0)) return false;
    }
    return true;
}

void CairoPainter::add_solid(const DirectTarget& target, const PixelRect& box, std::uint32_t colour) {
    const int width = cairo_image_surface_get_width(target.surface), height = cairo_image_surface_get_height(target.surface);
    for (const PixelRect& c : *clips_.back()) {
        const PixelRect p{std::max({box.x0, c.x0, 0}), std::max({box.y0, c.y0, 0}), std::min({box.x1, c.x1, width}),
                          std::min({box.y1, c.y1, height})};
        if (p.x0 >= p.x1 || p.y0 >= p.y1) continue;
        forget_solids(p);  // the solids stay apart even where clip rectangles overlap
        // When the list is full, the new rectangle is the one dropped, not an old one.
        if (solids_.size() < kMaxSolids) solids_.push_back({p, colour});
    }
}

// Only an opaque, plain-coloured, square-cornered box drawn outside every layer can stand in for
// the clear.
bool CairoPainter::covers_clip(const Quad& quad) const {
    if (quad.gradient || !quad.background || !(quad.background->a >= 1) || clamp_radius(quad.corner_radius, quad.bounds) > 0 ||
        !clips_.back() || layers_.size() > 0) {
        return false;
    }
    cairo_surface_t* target = cairo_get_target(cr_);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const PixelRect surface{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
    const Rect& b = quad.bounds;
    return std::all_of(clips_.back()->begin(), clips_.back()->end(), [&](const PixelRect& r) {
        const int x0 = std::max(r.x0, surface.x0), y0 = std::max(r.y0, surface.y0);
        const int x1 = std::min(r.x1, surface.x1), y1 = std::min(r.y1, surface.y1);
        // A clip rectangle lying wholly off the surface needs no covering.
        return x0 >= x1 || y0 >= y1 || (b.x <= x0 && b.y <= y0 && b.right() >= x1 && b.bottom() >= y1);
    });
}

// Ends the frame: a clear still pending is done, and open clip and opacity layers are popped, so
// groups are composited and Cairo's saved states restored.
CairoPainter::~CairoPainter() {
    settle_clear(nullptr);
    while (!layers_.empty()) {
        if (layers_.back() == Layer::Clip) {
            pop_clip();
        } else {
            pop_opacity();
        }
    }
}

void CairoPainter::paint_shadow(const Rect& bounds, float corner_radius, const BoxShadow& shadow) {
    settle_clear(nullptr);
    if (!finite(bounds) || !(shadow.color.a > 0) || !std::isfinite(shadow.offset.x) ||
        !std::isfinite(shadow.offset.y)) {
        return;
    }
    const float spread = std::isfinite(shadow.spread) ? shadow.spread : 0.0f;
    const float blur = std::isfinite(shadow.blur) ? std::max(0.0f, shadow.blur) : 0.0f;
    // The shape is the box grown by spread on every side and moved by the offset. For example, a
    // 100x50 box with spread 4 and offset (0, 2) gives a 108x58 shape starting 4 left of and 2
    // above the box's origin.
    const Rect shape{bounds.x - spread + shadow.offset.x, bounds.y - spread + shadow.offset.y,
                     bounds.width + 2 * spread, bounds.height + 2 * spread};
    // A negative spread can shrink the shape to nothing, and then no shadow is painted.
    if (!(shape.width > 0) || !(shape.height > 0) || bounds.width < 0 || bounds.height < 0) return;
    const float box_radius = clamp_radius(corner_radius, bounds);
    // The corner radius for the spread shape, capped again for that shape's size.
    const float radius = clamp_radius(spread_radius(box_radius, spread), shape);
    const float sigma = blur / 2;  // a CSS blur radius is twice the Gaussian's standard deviation
    // Only the fraction below a whole pixel enters the key, so shapes at x 10.25 and 30.25 share
    // one mask.
    const double ix = std::floor(shape.x), iy = std::floor(shape.y);
    const ShadowCache::Key key{shape.width,
                               shape.height,
                               radius,
                               sigma,
                               static_cast<float>(shape.x - ix),
                               static_cast<float>(shape.y - iy),
                               static_cast<float>(bounds.x - ix),
                               static_cast<float>(bounds.y - iy),
                               bounds.width,
                               bounds.height,
                               box_radius};
    int padding = 0;
    cairo_surface_t* mask = nullptr;
    if (shadows_) {
        mask = shadows_->mask(key, padding);
    } else {
        padding = shadow_padding(key.sigma);
        mask = make_shadow_mask(key);
    }
    if (!mask) return;
    // The blur reaches padding beyond the shape, so solids there are forgotten too.
    forget_solids(shape.x - padding, shape.y - padding, shape.right() + padding, shape.bottom() + padding);
    // The pixman path is tried first; Cairo's mask paint covers targets it refuses.
    if (!composite_shadow(mask, static_cast<int>(ix) - padding, static_cast<int>(iy) - padding, bounds, box_radius,
                          shadow.color)) {
        set_rgba(cr_, shadow.color);
        cairo_mask_surface(cr_, mask, ix - padding, iy - padding);
    }
    if (!shadows_) cairo_surface_destroy(mask);
}

// Returns the target with the whole-pixel move (dx, dy) that maps painter coordinates to it, when
// direct pixel writes are possible.
std::optional<CairoPainter::DirectTarget> CairoPainter::direct_target() const {
    cairo_surface_t* target = cairo_get_target(cr_);
    // A null pixel clip (rounded or fractional clip, or inside a group) leaves clipping to Cairo.
    if (!clips_.back() || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Offsets below 1e6 keep later pixel sums inside int.
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0) ||
        !(std::abs(m.x0) < 1e6) || !(std::abs(m.y0) < 1e6)) {
        return std::nullopt;
    }
    return DirectTarget{target, static_cast<int>(m.x0), static_cast<int>(m.y0)};
}

bool CairoPainter::composite_shadow(cairo_surface_t* mask, int x, int y, const Rect& box, float box_radius, Rgba color) {
    const std::optional<DirectTarget> target = direct_target();
    if (!target || !(std::abs(box.x) < 1e6f) || !(std::abs(box.y) < 1e6f) || !(box.width < 1e6f) ||
        !(box.height < 1e6f)) {
        return false;
    }
    x += target->dx;
    y += target->dy;
    const int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask);
    // The mask is empty inside the box; this part of it is skipped.
    const float inset = std::ceil(box_radius);
    // The skipped hole is the box shrunk by its rounded radius on every side, so no curve falls
    // inside it. For example, a 100x60 box at the origin with radius 6 skips x 6..94 and y 6..54.
    const int sx0 = static_cast<int>(std::ceil(box.x + inset)) + target->dx;
    const int sx1 = static_cast<int>(std::floor(box.right() - inset)) + target->dx;
    const int sy0 = static_cast<int>(std::ceil(box.y + inset)) + target->dy;
    const int sy1 = static_cast<int>(std::floor(box.bottom() - inset)) + target->dy;
    std::vector<PixelRect> pieces;
    if (sx0 < sx1 && sy0 < sy1) {
        // Clamping keeps the hole inside the mask, so no piece reaches outside it.
        const int cy0 = std::clamp(sy0, y, y + mh), cy1 = std::clamp(sy1, cy0, y + mh);
        const int cx0 = std::clamp(sx0, x, x + mw), cx1 = std::clamp(sx1, cx0, x + mw);
        // Full-width bands above and below the hole, and the parts left and right of it.
        pieces = {{x, y, x + mw, cy0}, {x, cy1, x + mw, y + mh}, {x, cy0, cx0, cy1}, {cx1, cy0, x + mw, cy1}};
    } else {
        pieces = {{x, y, x + mw, y + mh}};
    }

    cairo_surface_t* surface = target->surface;
    // Flushed before pixman writes the surface's memory; each written rectangle is marked dirty
    // afterwards.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    pixman_image_t* dst = pixman_image_create_bits(
        cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, width, height,
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)), cairo_image_surface_get_stride(surface));
    pixman_image_t* coverage = pixman_image_create_bits(PIXMAN_a8, mw, mh,
                                                        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(mask)),
                                                        cairo_image_surface_get_stride(mask));
    const float a = unit(color.a);
    // pixman takes 16-bit premultiplied channels: alpha 0.5 becomes 32768, from lround(32767.5).
    auto premultiplied16 = [a](float v) { return static_cast<std::uint16_t>(std::lround(unit(v) * a * 65535)); };
    const pixman_color_t solid_color{premultiplied16(color.r), premultiplied16(color.g), premultiplied16(color.b),
                                     static_cast<std::uint16_t>(std::lround(a * 65535))};
    pixman_image_t* solid = pixman_image_create_solid_fill(&solid_color);
    if (dst && coverage && solid) {
        for (const PixelRect& piece : pieces) {
            for (const PixelRect& c : *clips_.back()) {
                const int x0 = std::max({piece.x0, c.x0, 0}), x1 = std::min({piece.x1, c.x1, width});
                const int y0 = std::max({piece.y0, c.y0, 0}), y1 = std::min({piece.y1, c.y1, height});
                if (x0 >= x1 || y0 >= y1) continue;
                // The mask's origin is (x, y), so its source coordinates are the destination's
                // minus that.
                pixman_image_composite32(PIXMAN_OP_OVER, solid, coverage, dst, 0, 0, x0 - x, y0 - y, x0, y0, x1 - x0,
                                         y1 - y0);
                cairo_surface_mark_dirty_rectangle(surface, x0, y0, x1 - x0, y1 - y0);
            }
        }
    }
    for (pixman_image_t* image : {dst, coverage, solid}) {
        if (image) pixman_image_unref(image);
    }
    return dst && coverage && solid;
}

void CairoPainter::paint_quad(const Quad& quad) {
    // The quad is passed so that a covering first box can stand in for the clear.
    settle_clear(&quad);
    const Rect& b = quad.bounds;
    // A box with no area or non-finite bounds draws nothing, but still settles the clear.
    if (!finite(b) || !(b.width > 0) || !(b.height > 0)) return;
    const float radius = clamp_radius(quad.corner_radius, b);
    // Gradients always go through Cairo; tiles hold only plain colours.
    if (boxes_ && !quad.gradient && paint_box_from_tile(quad, radius)) return;
    forget_solids(b.x, b.y, b.right(), b.bottom());
    fill_quad(cr_, quad, radius);
}

// Paints a plain box by copying a small cached tile of its corners and edges into the target
// pixels, stretching the tile's middle row and column. Returns false when the target or the tile
// cannot be used, and the caller then paints with Cairo.
bool CairoPainter::paint_box_from_tile(const Quad& quad, float radius) {
    const std::optional<DirectTarget> direct = direct_target();
    if (!direct) return false;
    const PixelClip& clip = clips_.back();
    cairo_surface_t* target = direct->surface;
    const Rect& b = quad.bounds;
    const double left_edge = b.x + direct->dx, top_edge = b.y + direct->dy;
    const double right_edge = left_edge + b.width, bottom_edge = top_edge + b.height;
    if (!(std::abs(left_edge) < 1e6) || !(std::abs(top_edge) < 1e6) || !(b.width < 1e6f) || !(b.height < 1e6f)) {
        return false;
    }
    const Edges widths = border_widths(quad.border_widths);
    const std::uint32_t background = quad.background ? premultiplied(*quad.background) : 0;
    const bool bordered = quad.border_color.a > 0 && (widths.top > 0 || widths.right > 0 || widths.bottom > 0 ||
                                                      widths.left > 0);
    const std::uint32_t border = bordered ? premultiplied(quad.border_color) : 0;
    // Nothing would be visible, so the box counts as painted.
    if (background == 0 && border == 0) return true;

    // The box's pixels, and how far its edges lie inside the outer ones.
    const int x = static_cast<int>(std::floor(left_edge)), y = static_cast<int>(std::floor(top_edge));
    // Example: edges 10.5 and 30.25 give x = 10 and w = 21.
    const int w = static_cast<int>(std::ceil(right_edge)) - x, h = static_cast<int>(std::ceil(bottom_edge)) - y;
    // An opaque background over pixels of its own colour changes none of them: only the border is
    // painted (a panel repeating the window's background over it).
    const bool opaque = background >> 24 == 255;
    const std::uint32_t fill = opaque && on_solid(*direct, {x, y, x + w, y + h}, background) ? 0 : background;
    if (fill == 0 && border == 0) return true;
    // Solids under the box are forgotten before its pixels change.
    forget_solids(PixelRect{x, y, x + w, y + h});
    // fx and fy are how far the left and top edges lie inside their pixels; gx and gy are how far
    // the right and bottom edges stop short of theirs. With the example edges, fx is 0.5 and gx is
    // 0.75.
    const float fx = static_cast<float>(left_edge - x), fy = static_cast<float>(top_edge - y);
    const float gx = static_cast<float>(x + w - right_edge), gy = static_cast<float>(y + h - bottom_edge);
    // The pixels a corner (or border) touches on each side; one column and row between them
    // stands for the straight middle.
    auto reach = [radius](float fraction, float width) { return static_cast<int>(std::ceil(fraction + std::max(radius, width))); };
    const int cl = reach(fx, widths.left), cr = reach(gx, widths.right);
    const int ct = reach(fy, widths.top), cb = reach(gy, widths.bottom);
    // The tile keeps the corners and a one-pixel straight middle. For example, radius 8, border 1
    // and zero fractions give cl = cr = 8 and a tile 17 wide for any wider box; a narrower box is
    // tiled whole.
    const int tw = std::min(w, cl + cr + 1), th = std::min(h, ct + cb + 1);
    // The key holds everything that shapes the tile's pixels, so boxes that differ only in a
    // larger size or a whole-pixel position share one tile.
    const BoxCache::Key key{radius, widths, fill, border, fx, fy, gx, gy, tw, th};
    cairo_surface_t* tile = boxes_->tile(key, [&]() -> cairo_surface_t* {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo_t* cr = cairo_create(surface);
        Quad copy = quad;
        // The box sits in the tile at its fractional offsets and is sized to leave gx and gy at
        // the far edges.
        copy.bounds = {fx, fy, tw - fx - gx, th - fy - gy};
        // A background already on screen is left out of the tile, which then holds only the
        // border.
        if (fill == 0) copy.background.reset();
        fill_quad(cr, copy, radius);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        return surface;
    });
    if (!tile) return false;

    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const int target_w = cairo_image_surface_get_width(target), target_h = cairo_image_surface_get_height(target);
    const unsigned char* tile_data = cairo_image_surface_get_data(tile);
    const int tile_stride = cairo_image_surface_get_stride(tile);
    // Tile column or row for a box column or row: the corners as they are, the middle stretched.
    auto source = [](int i, int size, int tile_size, int before, int after) {
        // Example: w 40, tw 17 and cl = cr = 8 map columns 0..7 to 0..7, columns 8..31 to 8, and
        // 32..39 to 9..16.
        if (size == tile_size || i < before) return i;
        return i >= size - after ? tile_size - (size - i) : before;
    };
    pixman_image_t* dst_image = nullptr;  // made for the first translucent middle
    for (const PixelRect& c : *clip) {
        const int x0 = std::max({x, c.x0, 0}), x1 = std::min({x + w, c.x1, target_w});
        const int y0 = std::max({y, c.y0, 0}), y1 = std::min({y + h, c.y1, target_h});
        if (x0 >= x1 || y0 >= y1) continue;
        // Left corner, the straight run, right corner; the rows between the top and bottom
        // corners all repeat the tile's middle row, and their straight runs are one block.
        const int run0 = tw == w ? x1 : std::clamp(x + cl, x0, x1);
        const int run1 = tw == w ? x1 : std::clamp(x + w - cr, run0, x1);
        const int mid0 = th == h ? y1 : std::clamp(y + ct, y0, y1);
        const int mid1 = th == h ? y1 : std::clamp(y + h - cb, mid0, y1);
        auto row = [&](int py) { return reinterpret_cast<const std::uint32_t*>(tile_data + static_cast<std::ptrdiff_t>(source(py - y, h, th, ct, cb)) * tile_stride); };
        for (int py = y0; py < y1; ++py) {
            const std::uint32_t* src = row(py);
            auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride);
            for (int px = x0; px < run0; ++px) dst[px] = over(src[source(px - x, w, tw, cl, cr)], dst[px]);
            // Rows outside the middle block fill their straight run from the tile's middle column;
            // rows inside it are left to the single block fill below.
            if (py < mid0 || py >= mid1) fill_over(dst + run0, run1 - run0, src[cl < tw ? cl : 0]);
            for (int px = run1; px < x1; ++px) dst[px] = over(src[source(px - x, w, tw, cl, cr)], dst[px]);
        }
        // Every row of the middle block has the same straight colour, the tile's centre pixel, so
        // the block is filled as one rectangle.
        const std::uint32_t middle = mid0 < mid1 ? row(mid0)[cl < tw ? cl : 0] : 0;
        if (run0 < run1 && mid0 < mid1 && middle != 0) {
            if (middle >> 24 == 255) {
                // pixman_fill takes the stride in 32-bit words, hence stride / 4.
                pixman_fill(reinterpret_cast<std::uint32_t*>(data), stride / 4, 32, run0, mid0, run1 - run0, mid1 - mid0, middle);
            } else {
                if (!dst_image) {
                    // Wraps the target's pixels once, for every translucent middle of this box.
                    dst_image = pixman_image_create_bits(cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32
                                                             ? PIXMAN_a8r8g8b8
                                                             : PIXMAN_x8r8g8b8,
                                                         target_w, target_h, reinterpret_cast<std::uint32_t*>(data), stride);
                }
                // Widens 8-bit channels to 16 bits: 255 * 257 = 65535.
                auto wide = [middle](int shift) { return static_cast<std::uint16_t>(((middle >> shift) & 0xFF) * 257); };
                const pixman_color_t colour{wide(16), wide(8), wide(0), wide(24)};
                pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
                if (dst_image && solid) {
                    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst_image, 0, 0, 0, 0, run0, mid0, run1 - run0,
                                             mid1 - mid0);
                } else {
                    // Without pixman images, the block is blended row by row instead.
                    for (int py = mid0; py < mid1; ++py) {
                        fill_over(reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride) + run0, run1 - run0, middle);
                    }
                }
                if (solid) pixman_image_unref(solid);
            }
        }
        // Direct writes bypass Cairo, so Cairo is told which pixels changed.
        cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
    }
    if (dst_image) pixman_image_unref(dst_image);
    // Only opaque square-cornered boxes are remembered, since inside any border their whole pixels
    // are exactly the background.
    if (opaque && radius == 0) {
        // Inside the border the box is its background on whole pixels.
        const Edges inset = bordered ? widths : Edges{};
        // Inner edges round inwards, so edge pixels that are only partly covered are left out: a
        // left edge at 10.5 starts the solid at 11.
        add_solid(*direct,
                  {pixel_index(std::ceil(left_edge + inset.left)), pixel_index(std::ceil(top_edge + inset.top)),
                   pixel_index(std::floor(right_edge - inset.right)), pixel_index(std::floor(bottom_edge - inset.bottom))},
                  background);
    }
    return true;
}

void CairoPainter::paint_text(const TextLayout& layout, Point origin, Rgba color) {
    settle_clear(nullptr);
    // Only layouts from the FreeType text system carry glyph runs this painter can draw; any other
    // layout draws nothing.
    const auto* ft = dynamic_cast<const FtTextLayout*>(&layout);
    if (!ft || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !(color.a > 0)) return;
    // The text's bounds are worked out only when there are solids to forget.
    if (!solids_.empty()) {
        // Glyphs may reach past the layout's box by up to their size.
        float reach = 0;
        for (const GlyphRun& run : ft->runs()) reach = std::max(reach, run.size);
        const Size size = ft->size();
        forget_solids(origin.x - reach, origin.y - reach, origin.x + size.width + reach, origin.y + size.height + reach);
    }
    set_rgba(cr_, color);
    std::vector<cairo_glyph_t> glyphs;
    for (const GlyphRun& run : ft->runs()) {
        // A run without a face or scaled font is skipped, and the rest of the text still draws.
        cairo_scaled_font_t* font = run.face ? run.face->scaled_font(run.size) : nullptr;
        if (!font) continue;
        cairo_set_scaled_font(cr_, font);
        glyphs.resize(run.glyphs.size());
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            const ShapedGlyph& g = run.glyphs[i];
            // Baselines on whole pixels keep the vertically hinted glyphs sharp.
            glyphs[i] = {g.id, static_cast<double>(origin.x) + g.x, std::round(static_cast<double>(origin.y) + g.y)};
        }
        cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    }
}

void CairoPainter::set_paint(const Paint& paint) {
    if (const auto* color = std::get_if<Rgba>(&paint)) {
        set_rgba(cr_, *color);
        return;
    }
    const auto& g = std::get<PointGradient>(paint);
    // A point gradient has its stops at its end points, so from is 0 and to is 1.
    cairo_pattern_t* pattern = linear_pattern(g.start, g.end, g.from, g.to, 0, 1);
    cairo_set_source(cr_, pattern);
    // Cairo keeps its own reference to the source it is given, so the pattern can be released
    // here.
    cairo_pattern_destroy(pattern);
}

void CairoPainter::fill_path(const Path& path, const Paint& paint) {
    settle_clear(nullptr);
    if (path.commands().empty()) return;
    if (!solids_.empty()) {
        const Rect b = path.bounds();
        forget_solids(b.x, b.y, b.right(), b.bottom());
    }
    // save and restore keep the fill rule, tolerance and source from carrying into later calls.
    cairo_save(cr_);
    append_path(cr_, path);
    // With even-odd, overlapping sub-paths leave holes.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_tolerance(cr_, 0.1);
    set_paint(paint);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CairoPainter::stroke_path(const Path& path, const StrokeStyle& style, const Paint& paint) {
    settle_clear(nullptr);
    if (path.commands().empty() || !check_stroke(style)) return;
    if (!solids_.empty()) {
        // Miter joins reach out up to the miter limit times the width.
        const Rect b = path.bounds();
        // Example: width 2 with miter limit 4 widens the forgotten area by 8 on each side.
        const float reach = std::max(1.0f, style.miter_limit) * style.width;
        forget_solids(b.x - reach, b.y - reach, b.right() + reach, b.bottom() + reach);
    }
    cairo_save(cr_);
    append_path(cr_, path);
    cairo_set_line_width(cr_, style.width);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_miter_limit(cr_, std::max(1.0f, style.miter_limit));
    // The tolerance is held within 0.01..10, so an extreme value still strokes with bounded
    // effort.
    cairo_set_tolerance(cr_, std::clamp(style.tolerance, 0.01f, 10.0f));
    set_paint(paint);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void CairoPainter::push_clip(const Rect& bounds, float corner_radius) {
    settle_clear(nullptr);
    cairo_save(cr_);
    cairo_new_path(cr_);
    if (finite(bounds) && bounds.width > 0 && bounds.height > 0) {
        rounded_rect(cr_, bounds, clamp_radius(corner_radius, bounds));
    } else {
        cairo_rectangle(cr_, 0, 0, 0, 0);  // clips everything away
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
    layers_.push_back(Layer::Clip);
    // A clip to a rectangle on whole pixels keeps the clip a set of rectangles.
    PixelClip next;
    const bool whole = finite(bounds) && bounds.x == std::floor(bounds.x) && bounds.y == std::floor(bounds.y) &&
                       bounds.width == std::floor(bounds.width) && bounds.height == std::floor(bounds.height) &&
                       std::abs(bounds.x) < 1e6f && std::abs(bounds.y) < 1e6f && bounds.width < 1e6f &&
                       bounds.height < 1e6f;
    // Otherwise the pushed clip is null, and the pixel shortcuts stay off until it is popped.
    if (clips_.back() && whole && clamp_radius(corner_radius, bounds) == 0) {
        next.emplace();
        const int x0 = static_cast<int>(bounds.x), y0 = static_cast<int>(bounds.y);
        // Each current rectangle is intersected with the bounds and empty ones are dropped. For
        // example, [0,0,100,100] clipped to (20,30,50,10) gives [20,30,70,40].
        const int x1 = x0 + std::max(0, static_cast<int>(bounds.width)), y1 = y0 + std::max(0, static_cast<int>(bounds.height));
        for (const PixelRect& r : *clips_.back()) {
            const PixelRect both{std::max(r.x0, x0), std::max(r.y0, y0), std::min(r.x1, x1), std::min(r.y1, y1)};
            if (both.x0 < both.x1 && both.y0 < both.y1) next->push_back(both);
        }
    }
    clips_.push_back(std::move(next));
}

void CairoPainter::pop_clip() {
    // A pop that does not match the top layer is ignored, so it cannot undo an opacity layer or
    // restore a state it did not save.
    if (layers_.empty() || layers_.back() != Layer::Clip) return;
    layers_.pop_back();
    clips_.pop_back();
    // Pairs with the cairo_save in push_clip.
    cairo_restore(cr_);
}

void CairoPainter::push_opacity(float opacity) {
    settle_clear(nullptr);
    // Full or NaN opacity needs no group. A plain layer repeats the current clip so that pops stay
    // paired.
    if (std::isnan(opacity) || opacity >= 1) {
        layers_.push_back(Layer::Plain);
        clips_.push_back(clips_.back());
        return;
    }
    cairo_push_group(cr_);
    layers_.push_back(Layer::Group);
    clips_.emplace_back();  // a group paints elsewhere; boxes take Cairo's way there
    // A negative opacity is stored as 0, and pop_opacity then paints nothing.
    group_opacity_.push_back(std::max(0.0f, opacity));
}

void CairoPainter::pop_opacity() {
    if (layers_.empty() || layers_.back() == Layer::Clip) return;
    Layer layer = layers_.back();
    layers_.pop_back();
    clips_.pop_back();
    if (layer == Layer::Plain) return;
    float opacity = group_opacity_.back();
    group_opacity_.pop_back();
    // The group is popped even at opacity 0, so Cairo's group stack stays balanced.
    cairo_pop_group_to_source(cr_);
    if (opacity > 0) cairo_paint_with_alpha(cr_, opacity);
}

std::shared_ptr<PaintImage> CairoPainter::make_image(const Rect& area, const std::function<void(Painter&)>& draw) {
    if (!finite(area) || is_empty(area)) return nullptr;
    const double x0 = std::floor(area.x), y0 = std::floor(area.y);
    const double x1 = std::ceil(area.right()), y1 = std::ceil(area.bottom());
    // The whole-pixel area is capped like a shadow mask; a larger image is not made.
    if ((x1 - x0) * (y1 - y0) > kMaxMaskPixels) return nullptr;
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // Drawn in this painter's coordinates, moved by whole pixels so that edges fall as they would here.
    cairo_translate(cr, -x0, -y0);
    {
        // No box cache and no clear_first: boxes inside take fill_quad, and the new surface keeps
        // its transparent start instead of being cleared to black.
        CairoPainter painter(cr, shadows_);
        draw(painter);
    }
    // The status is read before the context is destroyed; an error while drawing yields no image.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!ok) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<CairoImage>(Rect{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                                             static_cast<float>(h)},
                                        surface);
}

bool CairoPainter::paint_image(const PaintImage& image) {
    const auto* cairo_image = dynamic_cast<const CairoImage*>(&image);
    // An image made by another painter type is refused, and the pending clear is left for the next
    // draw.
    if (!cairo_image) return false;
    settle_clear(nullptr);
    const Rect& a = image.area();
    if (!solids_.empty()) forget_solids(a.x, a.y, a.right(), a.bottom());
    cairo_save(cr_);
    // The image's origin lies on whole pixels, so it lands on the same pixels it was drawn for.
    cairo_set_source_surface(cr_, cairo_image->surface(), a.x, a.y);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return true;
}

}  // namespace tindrale::gui::backends
