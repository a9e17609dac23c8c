/*
 * Converts between Cairo image surfaces, which hold premultiplied native-endian 32-bit pixels in
 * padded rows, and Image, which holds straight-alpha RGBA bytes in unpadded rows. PNG files are
 * written and read through Cairo's stream functions, using C++ file streams as closures. write_png
 * goes image to surface to PNG, and read_png goes PNG to surface to image, so both depend on the
 * two conversions.
 */
#include "gui/backends/image_io.h"

#include <cairo.h>

#include <cstring>
#include <fstream>

namespace tindrale::gui::backends {

namespace {

cairo_status_t write_stream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ofstream*>(closure);
    out->write(reinterpret_cast<const char*>(data), length);
    // The result reflects the stream state after the write, so a disk error aborts PNG encoding.
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

cairo_status_t read_stream(void* closure, unsigned char* data, unsigned int length) {
    auto* in = static_cast<std::ifstream*>(closure);
    in->read(reinterpret_cast<char*>(data), length);
    // A short read counts as an error, so a truncated file fails to decode.
    return in->gcount() == static_cast<std::streamsize>(length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_READ_ERROR;
}

}  // namespace

Image image_from_surface(cairo_surface_t* surface) {
    Image image;
    // Null surfaces, non-image surfaces, other formats and surfaces without data all give an Image
    // of width 0.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return image;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return image;
    // Flushed so that pending drawing is in the data before it is read.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0) return image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* out = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, out += 4) {
            std::uint32_t p;
            std::memcpy(&p, row + x * 4, 4);  // native-endian 0xAARRGGBB, premultiplied
            // RGB24 leaves the top byte undefined, so it is treated as opaque.
            std::uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : p >> 24;
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (a != 0 && a != 255) {
                // Undoes premultiplication with rounding: a=128, r=64 gives (16320+64)/128 = 128.
                // Alpha 0 keeps the stored channels.
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            // Clamped because a stored channel above its alpha would overflow; a=100, r=200 gives
            // 510, which becomes 255.
            out[0] = static_cast<std::uint8_t>(r > 255 ? 255 : r);
            out[1] = static_cast<std::uint8_t>(g > 255 ? 255 : g);
            out[2] = static_cast<std::uint8_t>(b > 255 ? 255 : b);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

cairo_surface_t* surface_from_image(const Image& image) {
    // Rejects empty images, sides above 32767 and buffers whose length is not width × height × 4.
    if (image.width == 0 || image.height == 0 || image.width > 32767 || image.height > 32767 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return nullptr;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Flushed before the data is written directly and marked dirty afterwards, so Cairo sees the
    // new pixels.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* in = image.rgba.data();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::uint32_t x = 0; x < image.width; ++x, in += 4) {
            const std::uint32_t a = in[3];
            // Premultiplies with rounding: 200 at alpha 128 gives (25600+127)/255 = 100.
            const std::uint32_t r = (in[0] * a + 127) / 255, g = (in[1] * a + 127) / 255, b = (in[2] * a + 127) / 255;
            const std::uint32_t p = a << 24 | r << 16 | g << 8 | b;
            std::memcpy(row + x * 4, &p, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

bool write_png(const Image& image, const std::filesystem::path& path) {
    cairo_surface_t* surface = surface_from_image(image);
    if (!surface) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    bool ok = out && cairo_surface_write_to_png_stream(surface, write_stream, &out) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    out.close();
    // Checked after close(), so a failure while flushing to the file still returns false.
    return ok && static_cast<bool>(out);
}

std::optional<Image> read_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_stream, &in);
    std::optional<Image> image;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        Image decoded = image_from_surface(surface);
        // A decoded surface in a format that image_from_surface does not convert has width 0 and
        // yields nullopt.
        if (decoded.width > 0) image = std::move(decoded);
    }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace tindrale::gui::backends
