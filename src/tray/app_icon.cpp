/*
 * Picks one image out of the ICO file carried in the executable, and saves that file to disk.
 * pick_icon_image walks the ICO directory, checking every entry against the buffer: a 6-byte
 * header whose bytes 4..5 give the entry count, then 16-byte entries holding width, height, byte
 * size and offset. load_app_icon prefers the executable's icon resource and only then builds an
 * icon from the picked image. write_icon_file writes the carried bytes as icon.ico.
 */
#include "tray/app_icon.h"

#include <string_view>
#include <system_error>

#include "platform/fs.h"

namespace tindrale::tray {
namespace {

constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kEntrySize = 16;

std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    // Little-endian read of `count` bytes starting at `at`; callers check the range first.
    for (int i = 0; i < count; ++i) value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    return value;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> pick_icon_image(std::span<const std::uint8_t> ico, int width, int height) {
    if (ico.size() < kDirectoryHeader) return std::nullopt;
    const std::size_t count = le(ico, 4, 2);
    const int wanted = std::max(width, height);
    std::optional<std::span<const std::uint8_t>> smallest_enough, largest;
    int smallest_enough_side = 0, largest_side = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kDirectoryHeader + i * kEntrySize;
        // Stops at the first entry that would run past the buffer, so a count larger than the
        // directory does no harm.
        if (entry + kEntrySize > ico.size()) break;
        const std::uint32_t size = le(ico, entry + 8, 4);
        const std::uint32_t offset = le(ico, entry + 12, 4);
        // Comparing size with ico.size() - offset, once offset ≤ ico.size() is known, avoids the
        // overflow that offset + size could hit.
        if (size == 0 || offset > ico.size() || size > ico.size() - offset) continue;
        // A width or height byte of 0 means 256.
        const int w = ico[entry] == 0 ? 256 : ico[entry];
        const int h = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
        const auto image = ico.subspan(offset, size);
        if (w == width && h == height) return image;
        const int side = std::min(w, h);
        // Example: for 20x20 with images of 16, 24 and 32, there is no exact match and 24 is the
        // smallest side ≥ 20. For 512x512 no image qualifies, so the largest (256) is chosen. On
        // ties the earlier entry is kept.
        if (side >= wanted && (!smallest_enough || side < smallest_enough_side)) {
            smallest_enough = image;
            smallest_enough_side = side;
        }
        if (side > largest_side) {
            largest = image;
            largest_side = side;
        }
    }
    return smallest_enough ? smallest_enough : largest;
}

std::unique_ptr<platform::TrayIcon> load_app_icon(int width, int height) {
    if (auto icon = platform::load_resource_icon(width, height)) return icon;
    const auto image = pick_icon_image(app_icon_file(), width, height);
    if (!image) return nullptr;
    return platform::icon_from_resource(*image, width, height);
}

std::optional<std::filesystem::path> write_icon_file(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "icon.ico";
    const auto icon = app_icon_file();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    // A file of the same size counts as current without its bytes being compared; any error from
    // file_size, such as a missing file, falls through to rewriting it.
    if (!ec && size == icon.size()) return path;
    // Never opened for writing in place: a FIFO there would hold start-up until someone read it.
    const std::string_view bytes(reinterpret_cast<const char*>(icon.data()), icon.size());
    if (!platform::replace_file_atomically(path, bytes)) return std::nullopt;
    return path;
}

}  // namespace tindrale::tray
