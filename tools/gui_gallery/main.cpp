// The UI framework's gallery program.
//   tindrale_gui_gallery --window [--size WxH] [--page NAME] [--exit-after MS] [--boxes FILE]
//   tindrale_gui_gallery --png OUT.png [--size WxH] [--page NAME] [--boxes FILE]   (where the platform can)
//   tindrale_gui_gallery --text-table FILE
// --boxes writes every element of the first frame as "kind x y width height key", one a line.
// --text-table writes the text system's measurements of sample texts in both families, all four
// weights and the sizes the windows use, so the platforms' text systems can be compared.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "gallery.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/element.h"
#include "platform.h"

namespace {

using namespace tindrale::gui;

// Printed to stderr, with exit status 2, for an unknown argument, for a flag whose value is
// missing, or when the command does not pick exactly one of the three modes.
constexpr const char* kUsage =
    "usage: tindrale_gui_gallery --window [--size WxH] [--page NAME] [--exit-after MS] [--boxes FILE]\n"
    "       tindrale_gui_gallery --png OUT.png [--size WxH] [--page NAME] [--boxes FILE]\n"
    "       tindrale_gui_gallery --text-table FILE\n";

// Filled by main's argument loop, where a repeated flag overwrites its earlier value; main then
// requires exactly one of window, png and text_table.
struct Options {
    bool window = false;
    std::optional<std::string> png, boxes, text_table;
    Size size = gallery::kDefaultSize;
    gallery::Page page = gallery::Page::Framework;
    std::optional<int> exit_after;
};

// Splits at the first 'x', and each side must parse as a whole int in 1..8192: "800x600" gives
// {800, 600}, while "800x" (empty height), "800x600px" (trailing text) and "0x600" (out of range)
// give nullopt.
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

// `path` names the element for a reader: its id, or its parent's path and its index.
void write_node(std::FILE* out, const Element& e, const std::string& path) {
    // Indexed by the kind's integer value, so the names must stay in the order of those values.
    static constexpr const char* kKinds[] = {"div", "text", "canvas"};
    const Rect& b = e.bounds();
    // One line per element, for example "text 12.000 40.500 96.000 18.000 root/2", with the bounds
    // printed to three decimals.
    fmt::print(out, "{} {:.3f} {:.3f} {:.3f} {:.3f} {}\n", kKinds[static_cast<int>(e.kind())], b.x, b.y, b.width,
               b.height, path);
    const auto& children = e.child_elements();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Element& child = children[i];
        // Depth-first and pre-order: a child without an id is named by its parent's path and its
        // index, so the third unnamed child of "root" is "root/2", while a child with an id starts
        // a new path that its own descendants extend.
        write_node(out, child, child.element_id().empty() ? fmt::format("{}/{}", path, i) : child.element_id());
    }
}

// Returns false when the window has no root element yet or the file cannot be opened; the fclose
// result also reports buffered writes that failed.
bool write_boxes(const Window& window, const std::string& path) {
    const Element* root = window.root_element();
    // The file is opened only once a root exists, so a window that is not laid out leaves no empty
    // file behind.
    std::FILE* out = root ? std::fopen(path.c_str(), "w") : nullptr;
    if (!out) return false;
    write_node(out, *root, root->element_id());
    return std::fclose(out) == 0;
}

// Texts with the glyphs the windows use beyond ASCII, numbers and a paragraph to wrap.
constexpr const char* kSamples[] = {
    "Tindrale", "Deadzone · curve → 0.35", "Triggers & haptics — L2/R2", "Loading…", "Temperature 38.5°",
    "0123456789 -+%", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "Wave AV To Ty fi",
};
constexpr const char* kParagraph =
    "Radial deadzone keeps small stick movements from reaching the game; raise it when a worn stick drifts.";

// Two families, four weights and seven sizes make 56 fonts, each with nine sample rows and three
// paragraph rows, for 672 rows in all; returns a process exit status of 0 or 1.
int write_text_table(TextSystem& text, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "Could not write %s\n", path.c_str());
        return 1;
    }
    // family|weight|size|sample|wrap width|width|height|first baseline
    for (const char* family : {"DM Sans", "JetBrains Mono"}) {
        for (std::uint16_t weight : {400, 500, 600, 700}) {
            for (float size : {12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 18.0f, 20.0f}) {
                const FontSpec font{family, weight, size};
                // Lays the sample out left-aligned; an unwrapped row prints "-" in the wrap-width
                // column.
                auto row = [&](const char* name, std::string_view sample, std::optional<float> wrap) {
                    auto layout = text.layout(sample, font, wrap, TextAlign::Left);
                    fmt::print(out, "{}|{}|{}|{}|{}|{:.3f}|{:.3f}|{:.3f}\n", family, weight, size, name,
                               wrap ? fmt::format("{}", *wrap) : std::string("-"), layout->size().width,
                               layout->size().height, layout->first_baseline());
                };
                // Each sample string also serves as its own row name.
                for (std::size_t i = 0; i < std::size(kSamples); ++i) row(kSamples[i], kSamples[i], std::nullopt);
                // The same paragraph at three widths records where each text system breaks lines.
                for (float wrap : {160.0f, 240.0f, 320.0f}) row("paragraph", kParagraph, wrap);
            }
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// Registers the embedded fonts, opens the gallery page, then writes the PNG and, if asked, the
// boxes; any failure is reported on stderr and returns 1.
int render_png(Backend& backend, const Options& o) {
    App app(backend);
    if (auto fonts = app.register_fonts(backends::embedded_font_data()); !fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().to_string().c_str());
        return 1;
    }
    auto window = gallery::open_gallery(app, o.size, true, o.page);
    if (!window) {
        std::fprintf(stderr, "%s\n", to_string(window.error()).c_str());
        return 1;
    }
    if (!gallery::write_first_window_png(backend, *o.png)) {
        std::fprintf(stderr, "Could not write %s\n", o.png->c_str());
        return 1;
    }
    // window holds a pointer to the window, so it is dereferenced twice to reach the Window.
    if (o.boxes && !write_boxes(**window, *o.boxes)) {
        std::fprintf(stderr, "Could not write %s\n", o.boxes->c_str());
        return 1;
    }
    return 0;
}

// App::run calls the callback once it starts; status is 0 unless opening the gallery failed inside
// the callback.
int show_window(Backend& backend, const Options& o) {
    App app(backend);
    if (auto fonts = app.register_fonts(backends::embedded_font_data()); !fonts) {
        std::fprintf(stderr, "%s\n", fonts.error().to_string().c_str());
        return 1;
    }
    int status = 0;
    // Declared outside the callback so these task handles last until run returns, rather than
    // ending when the callback returns.
    Task exit_timer, boxes_task;
    app.run([&](App& a) {
        auto window = gallery::open_gallery(a, o.size, true, o.page);
        if (!window) {
            std::fprintf(stderr, "%s\n", to_string(window.error()).c_str());
            status = 1;
            a.quit();
            return;
        }
        // Quits the app after the given milliseconds; 0 quits at the executor's first chance.
        if (o.exit_after) exit_timer = a.executor().after(std::chrono::milliseconds(*o.exit_after), [&a] { a.quit(); });
        if (o.boxes) {
            // Once the first frame is laid out.
            WindowHandle handle = (*window)->handle();
            // Polls every 20 ms and stops once the boxes are written or the window is gone; it
            // goes through the handle rather than the window pointer, so a closed window ends the
            // loop. Capturing o by reference holds because run returns before show_window does.
            boxes_task = a.executor().loop(std::chrono::milliseconds(20), [handle, &o]() -> std::optional<std::chrono::milliseconds> {
                auto w = handle.lock();
                if (!w) return std::nullopt;
                // No root element yet means the first frame is not laid out, so try again in 20
                // ms.
                if (!w->root_element()) return std::chrono::milliseconds(20);
                if (!write_boxes(*w, *o.boxes)) std::fprintf(stderr, "Could not write %s\n", o.boxes->c_str());
                return std::nullopt;
            });
        }
    });
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A value flag given as the last argument falls through to the final else and prints the
        // usage.
        const bool has_value = i + 1 < argc;
        if (arg == "--window") {
            o.window = true;
        } else if (arg == "--png" && has_value) {
            o.png = argv[++i];
        } else if (arg == "--boxes" && has_value) {
            o.boxes = argv[++i];
        } else if (arg == "--text-table" && has_value) {
            o.text_table = argv[++i];
        } else if (arg == "--size" && has_value) {
            auto parsed = parse_size(argv[++i]);
            if (!parsed) {
                std::fprintf(stderr, "Bad size %s (expected WxH)\n", argv[i]);
                return 2;
            }
            o.size = *parsed;
        } else if (arg == "--page" && has_value) {
            auto page = gallery::page_from_name(argv[++i]);
            if (!page) {
                std::fprintf(stderr, "Unknown page %s\n", argv[i]);
                return 2;
            }
            o.page = *page;
        } else if (arg == "--exit-after" && has_value) {
            int ms = 0;
            std::string_view v = argv[++i];
            auto r = std::from_chars(v.data(), v.data() + v.size(), ms);
            if (r.ec != std::errc{} || r.ptr != v.data() + v.size() || ms < 0) {
                std::fprintf(stderr, "Bad time %s\n", argv[i]);
                return 2;
            }
            o.exit_after = ms;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // --size, --page, --exit-after and --boxes are accepted with any mode, but the text table uses
    // none of them.
    if (static_cast<int>(o.window) + static_cast<int>(o.png.has_value()) + static_cast<int>(o.text_table.has_value()) != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::unique_ptr<Backend> backend;
    // The PNG and text-table modes try an offscreen backend first. Where the platform has none, a
    // PNG cannot be made, while the text table falls back to the window backend's text system.
    if (!o.window) backend = gallery::offscreen_backend();
    if (!backend) {
        if (o.png) {
            std::fputs("This platform renders the gallery in a window only\n", stderr);
            return 2;
        }
        auto made = gallery::window_backend();
        if (!made) {
            std::fprintf(stderr, "%s\n", made.error().c_str());
            return 1;
        }
        backend = std::move(*made);
    }
    if (o.text_table) {
        // Succeeds only if the count registered equals the number of embedded fonts, so every
        // family and weight in the table is present.
        if (backends::register_embedded_fonts(backend->text_system()) != static_cast<int>(backends::embedded_fonts().size())) {
            std::fputs("The embedded fonts could not be registered\n", stderr);
            return 1;
        }
        return write_text_table(backend->text_system(), *o.text_table);
    }
    return o.png ? render_png(*backend, o) : show_window(*backend, o);
}
