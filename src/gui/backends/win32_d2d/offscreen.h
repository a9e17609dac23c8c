#pragma once
// Painting without a window: a Direct2D render target on a WIC bitmap whose pixels are read back
// as an RGBA image (icons, tests, benchmarks).

#include <functional>
#include <memory>

#include "common/result.h"
#include "gui/backend.h"
#include "gui/backends/win32_d2d/dwrite_text_system.h"

namespace tindrale::gui::backends {

class D2DOffscreen {
public:
    // A target of `size` window pixels at `scale` device pixels each.
    static Result<std::unique_ptr<D2DOffscreen>, Win32GuiError> create(Size size, float scale = 1);
    ~D2DOffscreen();
    D2DOffscreen(const D2DOffscreen&) = delete;
    D2DOffscreen& operator=(const D2DOffscreen&) = delete;

    // Clears to transparent, runs `paint` and returns the device pixels (straight alpha); an empty
    // image when drawing failed.
    Image render(const std::function<void(Painter&)>& paint);

private:
    struct Impl;
    explicit D2DOffscreen(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// One image painted offscreen at scale 1; empty when Direct2D is not available.
Image render_image(Size size, const std::function<void(Painter&)>& paint);

}  // namespace tindrale::gui::backends
