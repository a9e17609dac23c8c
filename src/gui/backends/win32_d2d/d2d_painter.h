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
#include <unordered_map>
#include <vector>

#include "gui/backends/win32_d2d/com_ptr.h"
#include "gui/painter.h"

namespace tindrale::gui::backends {

// Device resources kept across frames of one render target: shadow bitmaps (a window paints the
// same shadows every frame) and the stroke style. Drop it when the target is recreated.
class D2DResources {
public:
    struct ShadowKey {
        float values[14];
        bool operator==(const ShadowKey&) const = default;
    };
    struct Shadow {
        ComPtr<ID2D1Bitmap> bitmap;
        int x = 0, y = 0;  // device pixels, relative to the whole-pixel origin of the shape
    };

    Shadow* find(const ShadowKey& key);
    void keep(const ShadowKey& key, Shadow shadow, std::size_t bytes);
    std::size_t shadow_count() const { return current_.size() + previous_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const ShadowKey& key) const;
    };
    using Map = std::unordered_map<ShadowKey, Shadow, KeyHash>;
    Map current_, previous_;
    std::size_t current_bytes_ = 0;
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

private:
    enum class Kind : std::uint8_t { AxisClip, Layer, Plain };
    struct Entry {
        Kind kind = Kind::Plain;
        bool clip = false;                      // a layer for a rounded clip (else for opacity)
        float opacity = 1;
        Rect device;                            // the layer's area, whole device pixels
        ComPtr<ID2D1BitmapRenderTarget> layer;
        ComPtr<ID2D1Geometry> mask;             // the rounded clip, window pixels
        Rect bounds_before;                     // the clip bounds before this entry
    };

    ID2D1RenderTarget* target() const;
    ComPtr<ID2D1Brush> brush(const Paint& paint);
    ComPtr<ID2D1Brush> solid(Rgba color);
    ComPtr<ID2D1Brush> gradient(Point start, Point end, Rgba from, Rgba to, float from_pos, float to_pos);
    ComPtr<ID2D1PathGeometry> geometry(const Path& path, bool filled);
    bool push_layer(Entry entry, const Rect& area);
    void pop_entry();

    ID2D1RenderTarget* root_;
    ID2D1Factory* factory_;
    D2DResources* resources_;
    float scale_ = 1;  // device pixels per window pixel
    Rect clip_bounds_;  // everything painted falls inside, window pixels
    std::vector<Entry> entries_;
    std::vector<ID2D1RenderTarget*> targets_;
    ComPtr<ID2D1SolidColorBrush> solid_;
};

}  // namespace tindrale::gui::backends
