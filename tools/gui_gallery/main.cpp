// The UI framework's gallery program.
//   tindrale_gui_gallery --window [--size WxH] [--exit-after MS]
//   tindrale_gui_gallery --png out.png [--size WxH]
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "gallery.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "gui/backends/sdl_cairo_backend.h"

namespace {

using namespace tindrale::gui;

constexpr const char* kUsage =
    "usage: tindrale_gui_gallery --window [--size WxH] [--exit-after MS]\n"
    "       tindrale_gui_gallery --png OUT.png [--size WxH]\n";

std::optional<Size> parse_size(std::string_view s) {
    auto x = s.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    int w = 0, h = 0;
    auto a = std::from_chars(s.data(), s.data() + x, w);
    auto b = std::from_chars(s.data() + x + 1, s.data() + s.size(), h);
    if (a.ec != std::errc{} || a.ptr != s.data() + x || b.ec != std::errc{} || b.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return std::nullopt;
    return Size{static_cast<float>(w), static_cast<float>(h)};
}

int render_png(const std::string& out, Size size) {
    backends::HeadlessBackend backend;
    App app(backend);
    if (auto fonts = app.register_fonts(backends::embedded_font_data()); !fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().to_string().c_str());
        return 1;
    }
    auto window = gallery::open_gallery(app, size);
    if (!window) {
        std::fprintf(stderr, "%s\n", to_string(window.error()).c_str());
        return 1;
    }
    if (backend.windows().empty() || !backends::write_png(backend.windows().front()->render(), out)) {
        std::fprintf(stderr, "Could not write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

int show_window(Size size, std::optional<int> exit_after_ms) {
    auto backend = backends::SdlCairoBackend::create();
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().to_string().c_str());
        return 1;
    }
    App app(**backend);
    if (auto fonts = app.register_fonts(backends::embedded_font_data()); !fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().to_string().c_str());
        return 1;
    }
    int status = 0;
    Task exit_timer;
    app.run([&](App& a) {
        auto window = gallery::open_gallery(a, size);
        if (!window) {
            std::fprintf(stderr, "%s\n", to_string(window.error()).c_str());
            status = 1;
            a.quit();
            return;
        }
        if (exit_after_ms) exit_timer = a.executor().after(std::chrono::milliseconds(*exit_after_ms), [&a] { a.quit(); });
    });
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool window = false;
    std::optional<std::string> png;
    Size size = gallery::kDefaultSize;
    std::optional<int> exit_after;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--window") {
            window = true;
        } else if (arg == "--png" && has_value) {
            png = argv[++i];
        } else if (arg == "--size" && has_value) {
            auto parsed = parse_size(argv[++i]);
            if (!parsed) {
                std::fprintf(stderr, "Bad size %s (expected WxH)\n", argv[i]);
                return 2;
            }
            size = *parsed;
        } else if (arg == "--exit-after" && has_value) {
            int ms = 0;
            std::string_view v = argv[++i];
            auto r = std::from_chars(v.data(), v.data() + v.size(), ms);
            if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || ms < 0) {
                std::fprintf(stderr, "Bad time %s\n", argv[i]);
                return 2;
            }
            exit_after = ms;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (window == png.has_value()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return png ? render_png(*png, size) : show_window(size, exit_after);
}
