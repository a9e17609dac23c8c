// Frames of the benchmarks' 1,500-element tree at 1560 × 940 on the Windows backend: the view's
// render, flexbox layout with DirectWrite text measurement, and painting with Direct2D into an
// offscreen target of the window's size, read back at the end of each frame. Prints the median
// and mean of each kind of frame (Google Benchmark is not part of the Windows build).
//   bench_gui_frame_d2d [FRAMES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dashboard.h"
#include "gui/app.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/win32_d2d/offscreen.h"
#include "gui/backends/win32_d2d/win32_backend.h"

namespace {

using namespace tindrale::gui;
using namespace tindrale::gui::bench;

void report(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double total = 0;
    for (double m : ms) total += m;
    std::printf("%-12s median %7.2f ms   mean %7.2f ms   (%zu frames)\n", name, ms[ms.size() / 2],
                total / static_cast<double>(ms.size()), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(3, std::atoi(argv[1])) : 40;
    auto backend = backends::Win32Backend::create();
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().to_string().c_str());
        return 1;
    }
    App app(**backend);
    if (!app.register_fonts(backends::embedded_font_data())) return 1;
    View<Dashboard> view = app.new_view<Dashboard>();
    WindowOptions options;
    options.title = "bench";
    options.size = kWindow;
    options.visible = false;
    auto opened = app.open_window(options, [view](Window&, App&) { return view.any(); });
    auto offscreen = backends::D2DOffscreen::create(kWindow);
    if (!opened || !offscreen) {
        std::fprintf(stderr, "%s\n", offscreen ? "The window could not be opened" : offscreen.error().to_string().c_str());
        return 1;
    }
    Window& window = **opened;
    auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        const Image image = (*offscreen)->render([&](Painter& p) { window.paint(p, kWindow); });
        if (image.rgba.empty()) std::abort();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    frame();
    if (const std::size_t elements = count(window.root_element()->node()); elements != 1500) {
        std::fprintf(stderr, "the tree has %zu elements, not 1500\n", elements);
        return 1;
    }
    auto measure = [&](const char* name, const std::function<void()>& change) {
        std::vector<double> ms;
        for (int i = 0; i < frames; ++i) {
            change();
            ms.push_back(frame());
        }
        report(name, std::move(ms));
    };
    auto update = [&](const std::function<void(Dashboard&)>& change) {
        (void)view.update([&](Dashboard& d, ViewContext<Dashboard>& cx) {
            change(d);
            cx.notify();
        });
    };
    measure("full frame", [&] { update([](Dashboard& d) { d.padding = d.padding == kPadding ? kPadding + 1 : kPadding; }); });
    measure("canvas frame", [&] { update([](Dashboard& d) { ++d.tick; }); });
    return 0;
}
