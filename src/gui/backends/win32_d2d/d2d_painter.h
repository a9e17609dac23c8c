#pragma once
// The Painter on a Direct2D render target (a window's or an offscreen bitmap). Coordinates are
// window pixels, which the target maps to device pixels through its DPI. Rounded clips and
// subtree opacity paint into offscreen layers that are composited back, and box shadows are
// blurred in software into bitmaps: both forms run alike on every Direct2D implementation.
// Text layouts must come from DWriteTextSystem; others are not painted.

#include <windows.h>

#include <d2d1.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gui/backends/win32_d2d/com_ptr.h"
#include "gui/painter.h"

namespace tindrale::gui::backends {

// A cache of values by a list of numbers that describe them, in two generations: values used
// since the last turnover stay, older ones are dropped when the current generation is full.
template <class Value>
class GenerationCache {
public:
    using Key = std::vector<float>;
    explicit GenerationCache(std::size_t budget) : budget_(budget) {}

    Value* find(const Key& key) {
        if (auto it = current_.find(key); it != current_.end()) return std::addressof(it->second.value);
        auto it = previous_.find(key);
        if (it == previous_.end()) return nullptr;
        Entry entry = std::move(it->second);
        previous_.erase(it);
        return std::addressof(keep_entry(key, std::move(entry)));
    }
    // `cost` counts against the budget (bytes, or 1 per entry).
    Value& keep(const Key& key, Value value, std::size_t cost) { return keep_entry(key, Entry{std::move(value), cost}); }
    std::size_t size() const { return current_.size() + previous_.size(); }

private:
    struct Entry {
        Value value;
        std::size_t cost = 1;
    };
    struct Hash {
        std::size_t operator()(const Key& key) const {
            std::size_t h = key.size();
            for (float v : key) h ^= std::hash<float>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            return h;
        }
    };
    Value& keep_entry(const Key& key, Entry entry) {
        if (used_ + entry.cost > budget_ && !current_.empty()) {
            previous_ = std::move(current_);
            current_.clear();
            used_ = 0;
        }
        used_ += entry.cost;
        current_.erase(key);
        return current_.try_emplace(key, std::move(entry)).first->second.value;
    }
    std::size_t budget_;
    std::size_t used_ = 0;
    std::unordered_map<Key, Entry, Hash> current_, previous_;
};

// Resources kept across the frames of one render target: a window paints much the same every
// frame, and building geometry or blurring shadows again each time is what costs. Geometry is
// kept at its own origin and drawn translated. Drop the whole set when the target is recreated.
class D2DResources {
public:
    struct Shadow {
        ComPtr<ID2D1Bitmap> bitmap;
        int x = 0, y = 0;  // device pixels, relative to the whole-pixel origin of the box
    };
    GenerationCache<Shadow> shadows{32u << 20};
    GenerationCache<ComPtr<ID2D1Geometry>> geometries{4096};
    GenerationCache<ComPtr<ID2D1GradientStopCollection>> gradient_stops{256};

    // An offscreen layer of the size in device pixels, reused across layers and frames.
    ComPtr<ID2D1BitmapRenderTarget> take_layer(ID2D1RenderTarget* parent, D2D1_SIZE_U pixels, D2D1_SIZE_F dips);
    void give_back(ComPtr<ID2D1BitmapRenderTarget> layer);

    // Images made on this set's target hold this; a new set (a new target) refuses them.
    const std::shared_ptr<const int>& owner() const { return owner_; }

private:
    std::shared_ptr<const int> owner_ = std::make_shared<const int>(0);
    std::vector<ComPtr<ID2D1BitmapRenderTarget>> free_layers_;
};

class D2DPainter final : public Painter {
public:
    // Paints between the caller's BeginDraw and EndDraw on `target`.
    D2DPainter(ID2D1RenderTarget* target, ID2D1Factory* factory, D2DResources& resources);
    ~D2DPainter() override;
    D2DPainter(const D2DPainter&) = delete;
    D2DPainter& operator=(const D2DPainter&) = delete;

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

private:
    enum class Kind : std::uint8_t { AxisClip, Layer, Plain };
    struct Entry {
        Kind kind = Kind::Plain;
        bool clip = false;                      // a layer for a rounded clip (else for opacity)
        float opacity = 1;
        Rect device;                            // the layer's area, whole device pixels
        ComPtr<ID2D1BitmapRenderTarget> layer;
        ComPtr<ID2D1Geometry> mask;             // the rounded clip, at the clip's origin
        Point mask_origin;
        Rect bounds_before;                     // the clip bounds before this entry
    };

    struct Target {
        ID2D1RenderTarget* target;
        D2D1::Matrix3x2F base;  // maps window pixels onto the target
    };
    ID2D1RenderTarget* target() const { return targets_.back().target; }
    // Paint for a shape drawn with its origin at `origin` (brushes live in the shape's space).
    ComPtr<ID2D1Brush> brush(const Paint& paint, Point origin);
    ComPtr<ID2D1Brush> solid(Rgba color);
    ComPtr<ID2D1Brush> gradient(Point start, Point end, Rgba from, Rgba to, float from_pos, float to_pos);
    // A kept geometry: `key` describes it, `add` writes its figures (even-odd) when it is new.
    ID2D1Geometry* kept_geometry(const GenerationCache<ComPtr<ID2D1Geometry>>::Key& key,
                                 const std::function<void(ID2D1GeometrySink*)>& add);
    ID2D1Geometry* rounded_rect(float width, float height, float radius);
    // A path's geometry relative to its first point, which `origin` receives.
    ID2D1Geometry* path_geometry(const Path& path, bool filled, Point& origin);
    // Draws with the window's origin moved to `origin`.
    void at(Point origin, const std::function<void(ID2D1RenderTarget*)>& draw);
    bool push_layer(Entry entry, const Rect& area);
    void pop_entry();

    ID2D1Factory* factory_;
    D2DResources* resources_;
    float scale_ = 1;  // device pixels per window pixel
    Rect clip_bounds_;  // everything painted falls inside, window pixels
    std::vector<Entry> entries_;
    std::vector<Target> targets_;
    ComPtr<ID2D1SolidColorBrush> solid_;
};

}  // namespace tindrale::gui::backends
