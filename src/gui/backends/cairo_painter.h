#pragma once
// The Painter on a Cairo context, shared by the headless and SDL backends. Coordinates are the
// context's user space (window pixels; the context must carry no transform other than a
// translation). Text layouts must come from FtTextSystem; others are not painted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <unordered_map>
#include <vector>

#include "gui/backends/paint_geometry.h"
#include "gui/painter.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tindrale::gui::backends {

std::size_t surface_bytes(cairo_surface_t* surface);
void destroy_surface(cairo_surface_t* surface);
std::size_t hash_floats(std::initializer_list<float> values);

// Image surfaces kept across frames under a key, in two generations: what a frame did not use
// goes when the newer generation fills up.
template <class Key, class Hash>
class SurfaceCache {
public:
    explicit SurfaceCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}
    ~SurfaceCache() {
        release(current_);
        release(previous_);
    }
    SurfaceCache(const SurfaceCache&) = delete;
    SurfaceCache& operator=(const SurfaceCache&) = delete;

    // The surface for `key`; `make` draws it on a miss (null when it fails).
    template <class Make>
    cairo_surface_t* get(const Key& key, Make&& make) {
        if (auto it = current_.find(key); it != current_.end()) return it->second;
        cairo_surface_t* surface = nullptr;
        if (auto it = previous_.find(key); it != previous_.end()) {
            surface = it->second;
            previous_.erase(it);
        } else {
            surface = make();
            if (!surface) return nullptr;
        }
        const std::size_t bytes = surface_bytes(surface);
        if (current_bytes_ + bytes > max_bytes_ && !current_.empty()) {
            release(previous_);
            previous_ = std::move(current_);
            current_.clear();
            current_bytes_ = 0;
        }
        current_bytes_ += bytes;
        current_.emplace(key, surface);
        return surface;
    }
    std::size_t size() const { return current_.size() + previous_.size(); }

private:
    using Map = std::unordered_map<Key, cairo_surface_t*, Hash>;
    static void release(Map& map) {
        for (auto& entry : map) destroy_surface(entry.second);
        map.clear();
    }
    std::size_t max_bytes_;
    Map current_, previous_;
    std::size_t current_bytes_ = 0;
};

// Blurred shadow masks, kept across frames (a window paints the same shadows every frame).
class ShadowCache {
public:
    // The shadow's shape (its size, corner radius, blur and place within its first pixel) and the
    // box that casts it, relative to the shape's first whole pixel.
    struct Key {
        float width, height, radius, sigma, fraction_x, fraction_y;
        float box_x, box_y, box_width, box_height, box_radius;
        bool operator==(const Key&) const = default;
    };
    // An A8 mask of the blurred shape with its padding, the casting box cut out (an outer shadow
    // shows only outside it), or null when Cairo fails.
    cairo_surface_t* mask(const Key& key, int& padding);
    std::size_t size() const { return masks_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    SurfaceCache<Key, KeyHash> masks_{32u << 20};
};

// Small copies of rounded, bordered boxes: a box is put together from the corners and the middle
// row and column of a copy instead of being rasterised again.
class BoxCache {
public:
    // The box's look, where its edges lie within their pixels (left and top from the pixel's
    // start, right and bottom from its end) and the copy's size in pixels.
    struct Key {
        float radius;
        Edges border;
        std::uint32_t background, border_color;  // premultiplied 0xAARRGGBB
        float left, top, right, bottom;
        int width, height;
        bool operator==(const Key&) const = default;
    };
    template <class Make>
    cairo_surface_t* tile(const Key& key, Make&& make) {
        return tiles_.get(key, std::forward<Make>(make));
    }
    std::size_t size() const { return tiles_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    SurfaceCache<Key, KeyHash> tiles_{8u << 20};
};

// Paints one frame into an image surface: clears it to opaque black, runs `paint` with a
// CairoPainter and flushes the surface. With `areas` (whole pixels) only they are cleared and
// painted; the rest keeps the last frame. `shadows` may be null.
void paint_frame(cairo_surface_t* surface, ShadowCache* shadows, const std::function<void(Painter&)>& paint,
                 std::span<const Rect> areas = {}, BoxCache* boxes = nullptr);

class CairoPainter final : public Painter {
public:
    // `shadows` may be null (shadows are then blurred each time); with `boxes`, boxes are put
    // together from cached copies while `clip` (whole pixels; empty: the whole target) and the
    // clips pushed on top of it are rectangles on whole pixels.
    CairoPainter(cairo_t* cr, ShadowCache* shadows, BoxCache* boxes = nullptr, std::span<const Rect> clip = {});
    ~CairoPainter() override;
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    void paint_shadow(const Rect& bounds, float corner_radius, const BoxShadow& shadow) override;
    void paint_quad(const Quad& quad) override;
    void paint_text(const TextLayout& layout, Point origin, Rgba color) override;
    void fill_path(const Path& path, const Paint& paint) override;
    void stroke_path(const Path& path, const StrokeStyle& style, const Paint& paint) override;
    void push_clip(const Rect& bounds, float corner_radius) override;
    void pop_clip() override;
    void push_opacity(float opacity) override;
    void pop_opacity() override;
    std::shared_ptr<PaintImage> make_image(const Rect& area, const std::function<void(Painter&)>& draw) override;
    bool paint_image(const PaintImage& image) override;

    // Clears the clip to opaque black before the first thing is painted, unless that is an
    // opaque box covering all of it.
    void clear_first();

private:
    enum class Layer : std::uint8_t { Clip, Group, Plain };
    struct PixelRect {
        int x0, y0, x1, y1;
    };
    // The clip as rectangles on whole pixels, or nothing when it is not one.
    using PixelClip = std::optional<std::vector<PixelRect>>;
    void set_paint(const Paint& paint);
    // The target when this painter may write its pixels itself: an image surface, a translation
    // by whole pixels and a clip of rectangles.
    struct DirectTarget {
        cairo_surface_t* surface;
        int dx, dy;
    };
    std::optional<DirectTarget> direct_target() const;
    // Composites a shadow's mask at (x, y) in user space around the box that casts it; false when
    // Cairo has to do it.
    bool composite_shadow(cairo_surface_t* mask, int x, int y, const Rect& box, float box_radius, Rgba color);
    void settle_clear(const Quad* first);
    bool covers_clip(const Quad& quad) const;
    // Puts a box together from its cached copy; false when it cannot.
    bool paint_box_from_tile(const Quad& quad, float radius);
    // Opaque single-colour rectangles of the target known to hold their colour: a box with that
    // background over one of them paints nothing new.
    struct Solid {
        PixelRect r;
        std::uint32_t colour;
    };
    // What user-space box [x0, x1) × [y0, y1) paints is no longer known to be a solid colour.
    void forget_solids(double x0, double y0, double x1, double y1);
    void forget_solids(const PixelRect& device_box);
    // Whether a box's pixels on the target, within the clip, all lie on solids of `colour`.
    bool on_solid(const DirectTarget& target, const PixelRect& box, std::uint32_t colour) const;
    void add_solid(const DirectTarget& target, const PixelRect& box, std::uint32_t colour);

    cairo_t* cr_;
    ShadowCache* shadows_;
    BoxCache* boxes_;
    std::vector<Layer> layers_;
    std::vector<float> group_opacity_;
    std::vector<PixelClip> clips_;  // the initial clip, then one per layer
    bool clear_pending_ = false;
    std::vector<Solid> solids_;
};

}  // namespace tindrale::gui::backends
