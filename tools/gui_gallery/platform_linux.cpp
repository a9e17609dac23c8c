/*
 * Gives the gallery on Linux an SDL and Cairo window backend and a headless offscreen backend
 * whose windows are rendered straight to PNG.
 */
#include "platform.h"

#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "gui/backends/sdl_cairo_backend.h"

namespace tindrale::gui::gallery {

Result<std::unique_ptr<Backend>, std::string> window_backend() {
    auto backend = backends::SdlCairoBackend::create();
    if (!backend) return err(backend.error().to_string());
    return std::unique_ptr<Backend>(std::move(*backend));
}

std::unique_ptr<Backend> offscreen_backend() { return std::make_unique<backends::HeadlessBackend>(); }

bool write_first_window_png(Backend& offscreen, const std::string& path) {
    // This cast requires that the backend passed in came from offscreen_backend; with no windows
    // open, the function returns false without writing a file.
    auto& headless = static_cast<backends::HeadlessBackend&>(offscreen);
    return !headless.windows().empty() && backends::write_png(headless.windows().front()->render(), path);
}

Image render_offscreen(Size size, const std::function<void(Painter&)>& paint) {
    // The null argument is passed through to render_image unchanged.
    return backends::render_image(size, nullptr, paint);
}

}  // namespace tindrale::gui::gallery
