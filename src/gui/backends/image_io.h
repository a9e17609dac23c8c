#pragma once
// Conversions between Cairo image surfaces and the framework's straight-alpha RGBA images, and
// PNG files.

#include <filesystem>
#include <optional>

#include "gui/backend.h"

typedef struct _cairo_surface cairo_surface_t;

namespace tindrale::gui::backends {

// The pixels of an ARGB32 or RGB24 image surface (flushed first).
Image image_from_surface(cairo_surface_t* surface);

// A new ARGB32 surface holding the image; the caller destroys it. Null for an empty or
// inconsistent image.
cairo_surface_t* surface_from_image(const Image& image);

bool write_png(const Image& image, const std::filesystem::path& path);
std::optional<Image> read_png(const std::filesystem::path& path);

}  // namespace tindrale::gui::backends
