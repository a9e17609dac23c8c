#pragma once
// The Painter on a Cairo context, shared by the headless and SDL backends. Coordinates are the
// context's user space (window pixels; the context must carry no transform other than a
// translation). Text layouts must come from FtTextSystem; others are not painted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "gui/backends/paint_geometry.h"
#include "gui/painter.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tindrale::gui::backends {

// Blurred shadow masks, kept across frames (a window paints the same shadows every frame).
class ShadowCache {
public:
    ShadowCache() = default;
    ~ShadowCache();
    ShadowCache(const ShadowCache&) = delete;
    ShadowCache& operator=(const ShadowCache&) = delete;

    struct Key {
        float width, height, radius, sigma, fraction_x, fraction_y;
        bool operator==(const Key&) const = default;
    };
    // An A8 mask of the blurred shape with its padding, or null when Cairo fails.
    cairo_surface_t* mask(const Key& key, int& padding);
    std::size_t size() const { return current_.size() + previous_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        cairo_surface_t* surface = nullptr;
        int padding = 0;
    };
    using Map = std::unordered_map<Key, Entry, KeyHash>;
    static void release(Map& map);
    Map current_, previous_;
    std::size_t current_bytes_ = 0;
};

// Paints one frame into an image surface: clears it to opaque black, runs `paint` with a
// CairoPainter and flushes the surface. With `areas` (whole pixels) only they are cleared and
// painted; the rest keeps the last frame. `shadows` may be null.
void paint_frame(cairo_surface_t* surface, ShadowCache* shadows, const std::function<void(Painter&)>& paint,
                 std::span<const Rect> areas = {});

class CairoPainter final : public Painter {
public:
    // `shadows` may be null (shadows are then blurred each time).
    CairoPainter(cairo_t* cr, ShadowCache* shadows);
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

private:
    enum class Layer : std::uint8_t { Clip, Group, Plain };
    void set_paint(const Paint& paint);
    cairo_t* cr_;
    ShadowCache* shadows_;
    std::vector<Layer> layers_;
    std::vector<float> group_opacity_;
};

}  // namespace tindrale::gui::backends
