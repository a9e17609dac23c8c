/*
 * On Linux, creates the SDL and Cairo backend as a generic gui::Backend, with its creation error
 * turned into text.
 */
#include "ui/shell/window_backend.h"

#include "gui/backends/sdl_cairo_backend.h"

namespace tindrale::ui {

Result<std::unique_ptr<gui::Backend>, std::string> create_window_backend() {
    auto backend = gui::backends::SdlCairoBackend::create();
    if (!backend) return err(backend.error().to_string());
    return std::unique_ptr<gui::Backend>(std::move(*backend));
}

}  // namespace tindrale::ui
