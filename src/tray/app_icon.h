#pragma once
// The program's icon: an ICO file of seven PNG images (16 to 256 pixels) carried in the
// executable, the same picture as its icon resource.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <span>

#include "platform/tray_window.h"

namespace tindrale::tray {

std::span<const std::uint8_t> app_icon_file();

// The image of an ICO directory for a size: an exact match, else the smallest image at least as
// large as the larger side, else the largest image; none when every entry is unusable.
std::optional<std::span<const std::uint8_t>> pick_icon_image(std::span<const std::uint8_t> ico, int width, int height);

// The application icon at a size: the executable's resource, else the carried file's image.
std::unique_ptr<platform::TrayIcon> load_app_icon(int width, int height);

// Writes the carried icon as `folder`/icon.ico unless a file of exactly its size is there;
// the file's path, none when it cannot be written (or something that is no regular file is there).
std::optional<std::filesystem::path> write_icon_file(const std::filesystem::path& folder);

}  // namespace tindrale::tray
