#pragma once
// What the gallery takes from the platform's backends: a window backend, an offscreen one where
// the platform has it, and offscreen painting for the window icon.

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "gui/backend.h"

namespace tindrale::gui::gallery {

Result<std::unique_ptr<Backend>, std::string> window_backend();

// A backend whose windows render without a display, or null where the platform has none.
std::unique_ptr<Backend> offscreen_backend();

// Writes the frame of the offscreen backend's first window to a PNG file.
bool write_first_window_png(Backend& offscreen, const std::string& path);

// An image painted with the platform's painter; empty when painting is not available.
Image render_offscreen(Size size, const std::function<void(Painter&)>& paint);

}  // namespace tindrale::gui::gallery
