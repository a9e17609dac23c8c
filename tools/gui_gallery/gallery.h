#pragma once
// The UI framework's gallery: one window that exercises what the framework draws (both font
// families in every weight, gradients, shadows, pills, borders, clipping, opacity, paths,
// scrolling, hover) with a client-drawn title bar. Shown in a window or rendered to a PNG.

#include <memory>

#include "common/result.h"
#include "gui/app.h"
#include "gallery_pages.h"
#include "gui/window.h"

namespace tindrale::gui::gallery {

inline constexpr Size kDefaultSize{1120, 720};
inline constexpr Size kMinimumSize{960, 640};
inline constexpr const char* kTitle = "Tindrale gallery";

// Ids of elements that the tests look for.
inline constexpr const char* kScrollListId = "gallery-scroll";
inline constexpr const char* kSecondChipId = "gallery-chip-1";

// Opens the gallery window on `page`; the application's text system must already hold the
// embedded fonts.
Result<std::shared_ptr<Window>, WindowError> open_gallery(App& app, Size size, bool visible = true,
                                                          Page page = Page::Framework);

}  // namespace tindrale::gui::gallery
