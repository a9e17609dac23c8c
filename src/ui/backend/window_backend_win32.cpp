/*
 * On Windows, creates the Win32Backend as a generic gui::Backend, with its creation error turned
 * into text.
 */
#include "ui/shell/window_backend.h"

#include "gui/backends/win32_d2d/win32_backend.h"

namespace tindrale::ui {

Result<std::unique_ptr<gui::Backend>, std::string> create_window_backend() {
    auto backend = gui::backends::Win32Backend::create();
    if (!backend) return err(backend.error().to_string());
    return std::unique_ptr<gui::Backend>(std::move(*backend));
}

}  // namespace tindrale::ui
