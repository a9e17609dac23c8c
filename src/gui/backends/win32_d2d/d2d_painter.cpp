/*
 * Paints boxes, shadows, text, paths and images onto a Direct2D render target, and keeps a stack
 * of clip and opacity entries. D2DResources outlives each painter and caches geometries, gradient
 * stops and shadow bitmaps, and it pools offscreen layers. Every draw runs through at(), which
 * translates to a local origin over the base transform of the current target. Geometries are
 * cached in local coordinates, so one shape can be reused at any position. Opacity layers and
 * rounded clips render into pooled bitmap targets pushed onto targets_. Each push must be matched
 * by its pop, or by the destructor, which composites those layers into the target beneath.
 */
#include "gui/backends/win32_d2d/d2d_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "gui/backends/paint_geometry.h"
#include "gui/backends/win32_d2d/dwrite_text_system.h"

namespace tindrale::gui::backends {

namespace {

constexpr std::size_t kShadowCacheBytes = 32u << 20;

using Corner = CornerRadii;

// Gives 0 for NaN or infinity and clamps everything else to 0..1, so no out-of-range channel
// reaches Direct2D.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

D2D1_COLOR_F color_of(Rgba c) { return D2D1::ColorF(unit(c.r), unit(c.g), unit(c.b), unit(c.a)); }

D2D1_RECT_F rect_of(const Rect& r) { return D2D1::RectF(r.x, r.y, r.right(), r.bottom()); }

// Gives 0 for non-finite or non-positive radii, and caps the rest at half the shorter side: radius
// 30 on a 40×100 box becomes 20.
float clamp_radius(float radius, const Rect& r) {
    if (!std::isfinite(radius) || radius <= 0) return 0;
    return std::min(radius, std::min(r.width, r.height) / 2);
}

// Direct2D figure calls for trace_rounded_rect.
struct SinkTracer {
    ID2D1GeometrySink* sink;
    static D2D1_POINT_2F at(double x, double y) { return D2D1::Point2F(static_cast<float>(x), static_cast<float>(y)); }
    void move(double x, double y) { sink->BeginFigure(at(x, y), D2D1_FIGURE_BEGIN_FILLED); }
    void line(double x, double y) { sink->AddLine(at(x, y)); }
    void curve(double x1, double y1, double x2, double y2, double x3, double y3) {
        sink->AddBezier(D2D1::BezierSegment(at(x1, y1), at(x2, y2), at(x3, y3)));
    }
    void close() { sink->EndFigure(D2D1_FIGURE_END_CLOSED); }
};

void add_rounded_rect(ID2D1GeometrySink* sink, float x, float y, float w, float h, Corner tl, Corner tr, Corner br,
                      Corner bl) {
    SinkTracer tracer{sink};
    trace_rounded_rect(tracer, x, y, w, h, tl, tr, br, bl);
}

// Builds a path geometry from the figures `add` writes (even-odd filled); null on failure.
ComPtr<ID2D1PathGeometry> build_geometry(ID2D1Factory* factory, const std::function<void(ID2D1GeometrySink*)>& add) {
    ComPtr<ID2D1PathGeometry> geometry;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(factory->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink))) return nullptr;
    // The alternate (even-odd) fill makes a second figure inside the first one a hole, which the
    // border ring depends on.
    sink->SetFillMode(D2D1_FILL_MODE_ALTERNATE);
    add(sink.Get());
    // When closing fails, null is returned and callers skip the draw without caching anything.
    if (FAILED(sink->Close())) return nullptr;
    return geometry;
}

}  // namespace

// Reuses a pooled layer only when its pixel size matches exactly; otherwise it creates a new
// target compatible with the parent, or returns null.
ComPtr<ID2D1BitmapRenderTarget> D2DResources::take_layer(ID2D1RenderTarget* parent, D2D1_SIZE_U pixels, D2D1_SIZE_F dips) {
    for (auto it = free_layers_.begin(); it != free_layers_.end(); ++it) {
        const D2D1_SIZE_U size = (*it)->GetPixelSize();
        if (size.width == pixels.width && size.height == pixels.height) {
            ComPtr<ID2D1BitmapRenderTarget> layer = std::move(*it);
            free_layers_.erase(it);
            return layer;
        }
    }
    ComPtr<ID2D1BitmapRenderTarget> layer;
    if (FAILED(parent->CreateCompatibleRenderTarget(&dips, &pixels, nullptr, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
                                                    &layer))) {
        return nullptr;
    }
    return layer;
}

void D2DResources::give_back(ComPtr<ID2D1BitmapRenderTarget> layer) {
    constexpr std::size_t kKeptLayers = 8;
    // The pool holds at most eight layers; when it is full the oldest one, at the front, is
    // released first.
    if (free_layers_.size() >= kKeptLayers) free_layers_.erase(free_layers_.begin());
    free_layers_.push_back(std::move(layer));
}

// scale_ is device pixels per DIP: 96 DPI gives 1 and 144 gives 1.5. The clip starts as the whole
// target, and the base transform is saved so that at() can restore it.
D2DPainter::D2DPainter(ID2D1RenderTarget* target, ID2D1Factory* factory, D2DResources& resources)
    : factory_(factory), resources_(&resources) {
    FLOAT dpi_x = 96, dpi_y = 96;
    target->GetDpi(&dpi_x, &dpi_y);
    scale_ = dpi_x > 0 && std::isfinite(dpi_x) ? dpi_x / 96.0f : 1.0f;
    const D2D1_SIZE_F size = target->GetSize();
    clip_bounds_ = {0, 0, size.width, size.height};
    D2D1::Matrix3x2F base;
    target->GetTransform(&base);
    targets_.push_back({target, base});
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // One solid brush is created and then recoloured by solid(); if creation fails, solid()
    // returns null and solid fills and strokes are skipped.
    target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &solid_);
}

D2DPainter::~D2DPainter() {
    while (!entries_.empty()) pop_entry();
}

// The origin translation is applied before the target's base transform, so `draw` works in
// coordinates relative to origin, whether on the window or on a layer.
void D2DPainter::at(Point origin, const std::function<void(ID2D1RenderTarget*)>& draw) {
    const Target& t = targets_.back();
    t.target->SetTransform(D2D1::Matrix3x2F::Translation(origin.x, origin.y) * t.base);
    draw(t.target);
    t.target->SetTransform(t.base);
}

// Every call recolours the same shared brush, so a returned brush has to be used before the next
// call to solid().
ComPtr<ID2D1Brush> D2DPainter::solid(Rgba color) {
    if (!solid_) return nullptr;
    solid_->SetColor(color_of(color));
    return solid_;
}

ComPtr<ID2D1Brush> D2DPainter::gradient(Point start, Point end, Rgba from_color, Rgba to_color, float from, float to) {
    if (!std::isfinite(from)) from = 0;
    if (!std::isfinite(to)) to = 1;
    to = std::max(to, from);  // a stop before the previous one moves up to it
    const double dx = static_cast<double>(end.x) - start.x, dy = static_cast<double>(end.y) - start.y;
    const double length = std::hypot(dx, dy);
    // No direction: the last colour covers everything.
    if (!(length > 1e-6) || !std::isfinite(length)) return solid(to_color);
    double t0 = from, t1 = to;
    // A zero-length run would have no direction; for example, with length 100 and from = to = 0.5,
    // t1 becomes 0.50001, a 0.001-pixel ramp that reads as a hard edge.
    if ((t1 - t0) * length < 1e-3) t1 = t0 + 1e-3 / length;  // a hard edge still needs a direction
    // The key holds only the two colours, because the stops are always at 0 and 1. The stop
    // positions are expressed by moving the brush's end points instead.
    const GenerationCache<ComPtr<ID2D1GradientStopCollection>>::Key key{
        from_color.r, from_color.g, from_color.b, from_color.a, to_color.r, to_color.g, to_color.b, to_color.a};
    ComPtr<ID2D1GradientStopCollection>* stops = resources_->gradient_stops.find(key);
    if (!stops) {
        const D2D1_GRADIENT_STOP list[2] = {{0.0f, color_of(from_color)}, {1.0f, color_of(to_color)}};
        ComPtr<ID2D1GradientStopCollection> made;
        if (FAILED(target()->CreateGradientStopCollection(list, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &made))) {
            return nullptr;
        }
        stops = std::addressof(resources_->gradient_stops.keep(key, std::move(made), 1));
    }
    ComPtr<ID2D1LinearGradientBrush> brush;
    // Example: start (0,0), end (100,0), t0 0.2 and t1 0.8 give points (20,0) and (80,0); the
    // clamp extend mode fills the space beyond them with the end colours.
    const auto p0 = D2D1::Point2F(static_cast<float>(start.x + dx * t0), static_cast<float>(start.y + dy * t0));
    const auto p1 = D2D1::Point2F(static_cast<float>(start.x + dx * t1), static_cast<float>(start.y + dy * t1));
    if (FAILED(target()->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(p0, p1), stops->Get(), &brush))) {
        return nullptr;
    }
    return brush;
}

// The gradient's points are moved into the same local frame that at(origin) draws in.
ComPtr<ID2D1Brush> D2DPainter::brush(const Paint& paint, Point origin) {
    if (const auto* color = std::get_if<Rgba>(&paint)) return solid(*color);
    const auto& g = std::get<PointGradient>(paint);
    return gradient({g.start.x - origin.x, g.start.y - origin.y}, {g.end.x - origin.x, g.end.y - origin.y}, g.from, g.to,
                    0, 1);
}

// Looks the key up first and builds only on a miss; a failed build returns null and caches
// nothing.
ID2D1Geometry* D2DPainter::kept_geometry(const GenerationCache<ComPtr<ID2D1Geometry>>::Key& key,
                                         const std::function<void(ID2D1GeometrySink*)>& add) {
    if (ComPtr<ID2D1Geometry>* found = resources_->geometries.find(key)) return found->Get();
    ComPtr<ID2D1PathGeometry> made = build_geometry(factory_, add);
    if (!made) return nullptr;
    return resources_->geometries.keep(key, std::move(made), 1).Get();
}

ID2D1Geometry* D2DPainter::rounded_rect(float width, float height, float radius) {
    // The leading 0 tags rounded rectangles, the ring uses 1 and paths use 2 or 3, so shapes with
    // equal numbers never share an entry.
    return kept_geometry({0, width, height, radius}, [&](ID2D1GeometrySink* sink) {
        const Corner c{radius, radius};
        add_rounded_rect(sink, 0, 0, width, height, c, c, c, c);
    });
}

void D2DPainter::paint_shadow(const Rect& bounds, float corner_radius, const BoxShadow& shadow) {
    if (!is_finite(bounds) || !(shadow.color.a > 0)) return;
    // For example, at scale 1.5 and x 10.5 the device x is 15.75, so dx is 15 and the fraction fx
    // is 0.75.
    const float dx = std::floor(bounds.x * scale_), dy = std::floor(bounds.y * scale_);
    // The mask depends on the box only up to whole device pixels, so one bitmap serves every
    // box of the same size and fraction.
    const float fx = bounds.x * scale_ - dx, fy = bounds.y * scale_ - dy;
    const Rgba c = shadow.color;
    const GenerationCache<D2DResources::Shadow>::Key key{bounds.width, bounds.height, fx, fy, corner_radius,
                                                        shadow.offset.x, shadow.offset.y, shadow.blur, shadow.spread,
                                                        scale_, c.r, c.g, c.b, c.a};
    D2DResources::Shadow* found = resources_->shadows.find(key);
    if (!found) {
        // The mask is rendered with the box at only its sub-pixel offset, in DIPs, so that it
        // depends on nothing but the key.
        const Rect local{fx / scale_, fy / scale_, bounds.width, bounds.height};
        auto mask = render_shadow_mask(local, corner_radius, shadow, scale_);
        // An empty or failed mask draws nothing and caches nothing, so the next call renders it
        // again.
        if (!mask || mask->width <= 0 || mask->height <= 0) return;
        // Premultiplied BGRA in the shadow's colour.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(mask->width) * mask->height * 4);
        const float r = unit(c.r), g = unit(c.g), b = unit(c.b), a = unit(c.a);
        // Each channel is the colour times the coverage: r = 1, a = 0.5 and mask 255 give alpha
        // 0.5 and both R and A equal to lround(127.5) = 128.
        for (std::size_t i = 0; i < mask->alpha.size(); ++i) {
            const float alpha = a * static_cast<float>(mask->alpha[i]) / 255.0f;
            pixels[i * 4 + 0] = static_cast<std::uint8_t>(std::lround(b * alpha * 255.0f));
            pixels[i * 4 + 1] = static_cast<std::uint8_t>(std::lround(g * alpha * 255.0f));
            pixels[i * 4 + 2] = static_cast<std::uint8_t>(std::lround(r * alpha * 255.0f));
            pixels[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
        }
        D2DResources::Shadow made;
        made.x = mask->x;
        made.y = mask->y;
        const auto props = D2D1::BitmapProperties(
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96 * scale_, 96 * scale_);
        if (FAILED(target()->CreateBitmap(D2D1::SizeU(static_cast<UINT32>(mask->width), static_cast<UINT32>(mask->height)),
                                          pixels.data(), static_cast<UINT32>(mask->width) * 4, props, &made.bitmap))) {
            return;
        }
        // The shadow's cost in the cache is its pixel byte count; every other cache entry costs 1.
        found = &resources_->shadows.keep(key, std::move(made), pixels.size());
    }
    const D2D1_SIZE_U size = found->bitmap->GetPixelSize();
    // The mask's x and y are device-pixel offsets from the whole-pixel corner; dividing by scale
    // returns to DIPs, and the aligned nearest-neighbour draw copies pixels 1:1.
    const float x = (dx + static_cast<float>(found->x)) / scale_, y = (dy + static_cast<float>(found->y)) / scale_;
    target()->DrawBitmap(found->bitmap.Get(),
                         D2D1::RectF(x, y, x + static_cast<float>(size.width) / scale_, y + static_cast<float>(size.height) / scale_),
                         1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
}

// Fills the box first and then its border, both drawn in coordinates local to the box corner.
void D2DPainter::paint_quad(const Quad& quad) {
    const Rect& b = quad.bounds;
    if (!is_finite(b) || !(b.width > 0) || !(b.height > 0)) return;
    const float radius = clamp_radius(quad.corner_radius, b);
    const Point origin{b.x, b.y};
    ComPtr<ID2D1Brush> fill;
    if (quad.gradient) {
        const LinearGradient& g = *quad.gradient;
        // A non-finite angle falls back to 180 degrees; the line is computed in the box's local
        // frame because the fill is drawn through at(origin).
        const GradientLine line = css_gradient_line({0, 0, b.width, b.height}, std::isfinite(g.angle_degrees) ? g.angle_degrees : 180.0f);
        fill = gradient(line.start, line.end, g.from, g.to, g.from_position, g.to_position);
    } else if (quad.background && quad.background->a > 0) {
        fill = solid(*quad.background);
    }
    if (fill) {
        if (radius > 0) {
            if (ID2D1Geometry* shape = rounded_rect(b.width, b.height, radius)) {
                at(origin, [&](ID2D1RenderTarget* t) { t->FillGeometry(shape, fill.Get()); });
            }
        } else {
            at(origin, [&](ID2D1RenderTarget* t) { t->FillRectangle(D2D1::RectF(0, 0, b.width, b.height), fill.Get()); });
        }
    }

    auto width = [](float w) { return std::isfinite(w) ? std::max(0.0f, w) : 0.0f; };
    const float top = width(quad.border_widths.top), right = width(quad.border_widths.right);
    const float bottom = width(quad.border_widths.bottom), left = width(quad.border_widths.left);
    if (!(quad.border_color.a > 0) || (top <= 0 && right <= 0 && bottom <= 0 && left <= 0)) return;
    ComPtr<ID2D1Brush> ink = solid(quad.border_color);
    if (!ink) return;

    // An even border whose inner corners are the outer ones less the width is a plain stroke.
    if (top == right && top == bottom && top == left && 2 * top < std::min(b.width, b.height) &&
        (radius == 0 || radius >= top)) {
        const float h = top / 2;
        if (radius > 0) {
            ID2D1Geometry* line = rounded_rect(b.width - top, b.height - top, radius - h);
            if (line) at({b.x + h, b.y + h}, [&](ID2D1RenderTarget* t) { t->DrawGeometry(line, ink.Get(), top); });
        } else {
            at({b.x + h, b.y + h},
               [&](ID2D1RenderTarget* t) { t->DrawRectangle(D2D1::RectF(0, 0, b.width - top, b.height - top), ink.Get(), top); });
        }
        return;
    }
    // The ring between the box and the box inset by the widths; the inner corners follow the
    // outer ones (elliptical where the two sides' widths differ).
    ID2D1Geometry* ring = kept_geometry({1, b.width, b.height, radius, top, right, bottom, left}, [&](ID2D1GeometrySink* sink) {
        const Corner outer{radius, radius};
        add_rounded_rect(sink, 0, 0, b.width, b.height, outer, outer, outer, outer);
        const float iw = b.width - left - right, ih = b.height - top - bottom;
        // When the widths meet or pass the box size there is no inner figure, and the whole box is
        // filled with the border colour.
        if (iw > 0 && ih > 0) {
            auto inner = [radius](float a, float c) { return Corner{std::max(0.0f, radius - a), std::max(0.0f, radius - c)}; };
            add_rounded_rect(sink, left, top, iw, ih, inner(left, top), inner(right, top), inner(right, bottom), inner(left, bottom));
        }
    });
    if (ring) at(origin, [&](ID2D1RenderTarget* t) { t->FillGeometry(ring, ink.Get()); });
}

void D2DPainter::paint_text(const TextLayout& layout, Point origin, Rgba color) {
    const auto* text = dynamic_cast<const DWriteTextLayout*>(&layout);
    // Only DWriteTextLayout is drawn; any other layout, a missing face, a non-finite origin or a
    // transparent colour draws nothing.
    if (!text || !text->face() || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !(color.a > 0)) return;
    ComPtr<ID2D1Brush> ink = solid(color);
    if (!ink) return;
    for (const DWriteTextLayout::Line& line : text->lines()) {
        // Baselines on whole device pixels keep the glyphs sharp.
        const float baseline = std::round((origin.y + line.baseline) * scale_) / scale_;
        for (const DWriteTextLayout::Segment& segment : line.segments) {
            if (segment.count == 0 || !segment.face) continue;
            DWRITE_GLYPH_RUN run{};
            run.fontFace = segment.face->font_face();
            run.fontEmSize = text->font_size();
            run.glyphCount = static_cast<UINT32>(segment.count);
            // A segment addresses a slice of the line's shared glyph, advance and offset arrays,
            // starting at `first` and `count` long.
            run.glyphIndices = line.glyphs.data() + segment.first;
            run.glyphAdvances = line.advances.data() + segment.first;
            run.glyphOffsets = line.offsets.data() + segment.first;
            target()->DrawGlyphRun(D2D1::Point2F(origin.x + line.x + segment.x, baseline), &run, ink.Get());
        }
    }
}

// A path is kept relative to its first point, so the same shape drawn elsewhere reuses it.
ID2D1Geometry* D2DPainter::path_geometry(const Path& path, bool filled, Point& origin) {
    // The commands must not be empty, since the first point is read without a check; fill_path and
    // stroke_path test for this first.
    const auto& commands = path.commands();
    origin = commands.front().p[0];
    // The key starts with 3 (filled) or 2 (hollow), then holds each command's kind and every point
    // in its p, relative to origin. The reserve of 7 per command allows for a kind and three
    // points.
    GenerationCache<ComPtr<ID2D1Geometry>>::Key key{filled ? 3.0f : 2.0f};
    key.reserve(1 + commands.size() * 7);
    for (const PathCommand& c : commands) {
        key.push_back(static_cast<float>(c.kind));
        for (const Point& p : c.p) {
            key.push_back(p.x - origin.x);
            key.push_back(p.y - origin.y);
        }
    }
    return kept_geometry(key, [&](ID2D1GeometrySink* sink) {
        const auto begin = filled ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW;
        auto local = [&origin](Point p) { return D2D1::Point2F(p.x - origin.x, p.y - origin.y); };
        bool open = false;
        Point current = origin, start = origin;
        // A segment with no open figure starts one at the current point: the origin at first, or
        // the previous figure's start after a Close.
        auto ensure_open = [&] {
            if (!open) {
                sink->BeginFigure(local(current), begin);
                start = current;
                open = true;
            }
        };
        for (const PathCommand& c : commands) {
            switch (c.kind) {
                case PathCommand::Kind::Move:
                    if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);
                    open = false;
                    current = c.p[0];
                    ensure_open();
                    break;
                case PathCommand::Kind::Line:
                    ensure_open();
                    sink->AddLine(local(c.p[0]));
                    current = c.p[0];
                    break;
                case PathCommand::Kind::Quad:
                    ensure_open();
                    sink->AddQuadraticBezier(D2D1::QuadraticBezierSegment(local(c.p[0]), local(c.p[1])));
                    current = c.p[1];
                    break;
                case PathCommand::Kind::Cubic:
                    ensure_open();
                    sink->AddBezier(D2D1::BezierSegment(local(c.p[0]), local(c.p[1]), local(c.p[2])));
                    current = c.p[2];
                    break;
                case PathCommand::Kind::Close:
                    if (open) sink->EndFigure(D2D1_FIGURE_END_CLOSED);
                    open = false;
                    // After Close, the next segment continues from the start of the closed figure.
                    current = start;
                    break;
            }
        }
        if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);
    });
}

void D2DPainter::fill_path(const Path& path, const Paint& paint) {
    if (path.commands().empty()) return;
    Point origin;
    ID2D1Geometry* shape = path_geometry(path, true, origin);
    ComPtr<ID2D1Brush> ink = brush(paint, origin);
    // The brush and the geometry share the same origin, so a gradient lines up with the shape it
    // fills.
    if (shape && ink) at(origin, [&](ID2D1RenderTarget* t) { t->FillGeometry(shape, ink.Get()); });
}

void D2DPainter::stroke_path(const Path& path, const StrokeStyle& style, const Paint& paint) {
    if (path.commands().empty() || !check_stroke(style)) return;
    Point origin;
    ID2D1Geometry* shape = path_geometry(path, false, origin);
    ComPtr<ID2D1Brush> ink = brush(paint, origin);
    ComPtr<ID2D1StrokeStyle> stroke;
    // Caps are flat and joins miter or bevel; the miter limit is kept at 1 or more.
    const auto props = D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT,
                                                   D2D1_LINE_JOIN_MITER_OR_BEVEL, std::max(1.0f, style.miter_limit));
    if (!shape || !ink || FAILED(factory_->CreateStrokeStyle(props, nullptr, 0, &stroke))) return;
    at(origin, [&](ID2D1RenderTarget* t) { t->DrawGeometry(shape, ink.Get(), style.width, stroke.Get()); });
}

// Rounds the area outward to whole device pixels. For example, at scale 2 an area with x 1.3 and
// width 2 gives x0 2 and x1 7, a 5-pixel-wide layer.
bool D2DPainter::push_layer(Entry entry, const Rect& area) {
    // The layer covers `area` on whole device pixels.
    const float x0 = std::floor(area.x * scale_), y0 = std::floor(area.y * scale_);
    const float x1 = std::ceil(area.right() * scale_), y1 = std::ceil(area.bottom() * scale_);
    if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x0 + y0 + x1 + y1)) return false;
    entry.device = {x0, y0, x1 - x0, y1 - y0};
    const auto pixels = D2D1::SizeU(static_cast<UINT32>(x1 - x0), static_cast<UINT32>(y1 - y0));
    const auto dips = D2D1::SizeF((x1 - x0) / scale_, (y1 - y0) / scale_);
    entry.layer = resources_->take_layer(target(), pixels, dips);
    if (!entry.layer) return false;
    ID2D1BitmapRenderTarget* layer = entry.layer.Get();
    // This translation lets drawing on the layer use the same window DIP coordinates as the
    // parent.
    const auto base = D2D1::Matrix3x2F::Translation(-x0 / scale_, -y0 / scale_);
    layer->BeginDraw();
    layer->SetTransform(base);
    layer->Clear(D2D1::ColorF(0, 0, 0, 0));
    layer->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // After the push, target() returns this layer, so every later draw lands in it until the
    // matching pop.
    targets_.push_back({layer, base});
    entries_.push_back(std::move(entry));
    return true;
}

// A rounded clip renders into a layer that is masked when popped. A square clip, a degenerate clip
// or a failed layer falls back to an axis-aligned clip, which drops the rounding.
void D2DPainter::push_clip(const Rect& bounds, float corner_radius) {
    const Rect before = clip_bounds_;
    const bool usable = is_finite(bounds) && bounds.width > 0 && bounds.height > 0;
    const float radius = usable ? clamp_radius(corner_radius, bounds) : 0.0f;
    const Rect clip = usable ? bounds : Rect{};  // an empty clip hides everything
    if (radius > 0) {
        Entry entry;
        entry.kind = Kind::Layer;
        entry.clip = true;
        entry.bounds_before = before;
        entry.mask = rounded_rect(clip.width, clip.height, radius);
        entry.mask_origin = {clip.x, clip.y};
        // The layer covers only the overlap with the current clip, because nothing outside that
        // can show.
        if (entry.mask && push_layer(std::move(entry), intersect(before, clip))) {
            clip_bounds_ = intersect(before, clip);
            return;
        }
    }
    Entry entry;
    entry.kind = Kind::AxisClip;
    entry.bounds_before = before;
    target()->PushAxisAlignedClip(rect_of(clip), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    clip_bounds_ = intersect(before, clip);
    entries_.push_back(std::move(entry));
}

void D2DPainter::pop_clip() {
    // Only clip entries are popped here: a pop_clip that meets an opacity entry on top leaves the
    // stack unchanged.
    if (entries_.empty() || entries_.back().kind == Kind::Plain || (entries_.back().kind == Kind::Layer && !entries_.back().clip)) {
        return;
    }
    pop_entry();
}

void D2DPainter::push_opacity(float opacity) {
    Entry entry;
    entry.bounds_before = clip_bounds_;
    // A NaN or full opacity pushes an entry without a layer, so the matching pop_opacity still has
    // an entry to remove.
    if (std::isnan(opacity) || opacity >= 1) {
        entries_.push_back(std::move(entry));
        return;
    }
    entry.kind = Kind::Layer;
    entry.opacity = std::max(0.0f, opacity);
    // The opacity layer covers only the current clip bounds.
    if (push_layer(entry, clip_bounds_)) return;
    // Nothing can show: paint into nowhere.
    entry.kind = Kind::AxisClip;
    // When no layer can be made, for example because the clip is empty, an empty clip keeps
    // everything inside from showing.
    target()->PushAxisAlignedClip(D2D1::RectF(0, 0, 0, 0), D2D1_ANTIALIAS_MODE_ALIASED);
    entries_.push_back(std::move(entry));
}

void D2DPainter::pop_opacity() {
    if (entries_.empty() || entries_.back().kind == Kind::AxisClip || entries_.back().clip) return;
    pop_entry();
}

// Restores the clip bounds for every kind; for a layer it also returns to the target beneath, then
// composites the layer into it.
void D2DPainter::pop_entry() {
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    clip_bounds_ = entry.bounds_before;
    switch (entry.kind) {
        case Kind::Plain: return;
        case Kind::AxisClip: target()->PopAxisAlignedClip(); return;
        case Kind::Layer: break;
    }
    targets_.pop_back();
    ID2D1BitmapRenderTarget* layer = entry.layer.Get();
    ComPtr<ID2D1Bitmap> bitmap;
    if (SUCCEEDED(layer->EndDraw()) && SUCCEEDED(layer->GetBitmap(&bitmap))) {
        const Rect& d = entry.device;
        const D2D1_RECT_F dest = D2D1::RectF(d.x / scale_, d.y / scale_, d.right() / scale_, d.bottom() / scale_);
        if (!entry.clip) {
            if (entry.opacity > 0) {
                target()->DrawBitmap(bitmap.Get(), dest, entry.opacity, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
            }
        } else {
            ComPtr<ID2D1BitmapBrush> content;
            const auto props = D2D1::BitmapBrushProperties(D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP,
                                                           D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
            if (SUCCEEDED(target()->CreateBitmapBrush(bitmap.Get(), props, &content))) {
                const Point o = entry.mask_origin;
                // The bitmap brush maps bitmap pixels to DIPs at the mask's local origin, so the
                // content lands where it was drawn while the mask trims the corners.
                content->SetTransform(D2D1::Matrix3x2F::Translation(dest.left - o.x, dest.top - o.y));
                at(o, [&](ID2D1RenderTarget* t) { t->FillGeometry(entry.mask.Get(), content.Get()); });
            }
        }
    }
    // The layer goes back to the pool even when EndDraw or GetBitmap failed.
    resources_->give_back(std::move(entry.layer));
}

namespace {

// A bitmap on the device of the target it was drawn for, covering its area in device pixels.
class D2DImage final : public PaintImage {
public:
    D2DImage(const Rect& area, ComPtr<ID2D1Bitmap> bitmap, std::weak_ptr<const int> owner)
        : PaintImage(area), bitmap_(std::move(bitmap)), owner_(std::move(owner)) {}
    ID2D1Bitmap* bitmap() const { return bitmap_.Get(); }
    // The weak token ties the image to the resources that created it; lock() yields null once that
    // token has been released.
    bool made_with(const D2DResources& resources) const { return owner_.lock() == resources.owner(); }

private:
    ComPtr<ID2D1Bitmap> bitmap_;
    std::weak_ptr<const int> owner_;
};

}  // namespace

// Renders `draw` into a new offscreen target through a separate painter that shares these
// resources, so the caches and the layer pool are reused.
std::shared_ptr<PaintImage> D2DPainter::make_image(const Rect& area, const std::function<void(Painter&)>& draw) {
    const float x0 = std::floor(area.x * scale_), y0 = std::floor(area.y * scale_);
    const float x1 = std::ceil(area.right() * scale_), y1 = std::ceil(area.bottom() * scale_);
    if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x0 + y0 + x1 + y1)) return nullptr;
    // The limit is 64 × 1024 × 1024 device pixels, so an 8192×8192 image is accepted and anything
    // larger is refused.
    if (static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0) > 64.0 * 1024 * 1024) return nullptr;
    const auto pixels = D2D1::SizeU(static_cast<UINT32>(x1 - x0), static_cast<UINT32>(y1 - y0));
    const auto dips = D2D1::SizeF((x1 - x0) / scale_, (y1 - y0) / scale_);
    ComPtr<ID2D1BitmapRenderTarget> image;
    if (FAILED(target()->CreateCompatibleRenderTarget(&dips, &pixels, nullptr, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
                                                      &image))) {
        return nullptr;
    }
    image->BeginDraw();
    image->SetTransform(D2D1::Matrix3x2F::Translation(-x0 / scale_, -y0 / scale_));
    image->Clear(D2D1::ColorF(0, 0, 0, 0));
    const Rect window_area{x0 / scale_, y0 / scale_, (x1 - x0) / scale_, (y1 - y0) / scale_};
    {
        D2DPainter painter(image.Get(), factory_, *resources_);
        painter.clip_bounds_ = window_area;
        draw(painter);
    }
    ComPtr<ID2D1Bitmap> bitmap;
    if (FAILED(image->EndDraw()) || FAILED(image->GetBitmap(&bitmap))) return nullptr;
    return std::make_shared<D2DImage>(window_area, std::move(bitmap), resources_->owner());
}

bool D2DPainter::paint_image(const PaintImage& image) {
    const auto* d2d_image = dynamic_cast<const D2DImage*>(&image);
    // An image from another painter type, or from different resources, is refused with false.
    if (!d2d_image || !d2d_image->made_with(*resources_)) return false;
    const Rect& a = image.area();
    // The image area is already snapped to device pixels, so nearest-neighbour sampling copies it
    // 1:1.
    target()->DrawBitmap(d2d_image->bitmap(), D2D1::RectF(a.x, a.y, a.right(), a.bottom()), 1.0f,
                         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    return true;
}

}  // namespace tindrale::gui::backends
