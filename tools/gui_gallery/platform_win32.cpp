/*
 * Gives the gallery on Windows only a window backend. offscreen_backend returns null, so main
 * rejects --png, and write_first_window_png always returns false.
 */
#include "platform.h"

#include "gui/backends/win32_d2d/offscreen.h"
#include "gui/backends/win32_d2d/win32_backend.h"

namespace tindrale::gui::gallery {

Result<std::unique_ptr<Backend>, std::string> window_backend() {
    auto backend = backends::Win32Backend::create();
    if (!backend) return err(backend.error().to_string());
    return std::unique_ptr<Backend>(std::move(*backend));
}

std::unique_ptr<Backend> offscreen_backend() { return nullptr; }

bool write_first_window_png(Backend&, const std::string&) { return false; }

Image render_offscreen(Size size, const std::function<void(Painter&)>& paint) {
    return backends::render_image(size, paint);
}

}  // namespace tindrale::gui::gallery
