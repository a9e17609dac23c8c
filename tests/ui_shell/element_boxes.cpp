// Prints where the main window lays out some of its elements at a size, for the tests that drive
// the real program with the pointer: one line "name x y width height" each, in window pixels.
//   ui_element_boxes WIDTH HEIGHT
// Names: the ids below, "drawer-expand" (laid out with the sidebar closed) and "hue-track" (the
// hue strip's recorded track area on the Overview).

#include <cstdio>
#include <string>

#include "fakes/shell_harness.h"

using namespace tindrale;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ui_element_boxes WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const gui::Size size{std::stof(argv[1]), std::stof(argv[2])};
    auto print = [](const std::string& name, const gui::Rect& r) {
        std::printf("%s %.1f %.1f %.1f %.1f\n", name.c_str(), r.x, r.y, r.width, r.height);
    };
    {
        ui::test::ShellHarness h({.size = size});
        h.render();
        for (const char* id : {"drawer-collapse", "win-close", "win-min", "rail-settings"}) {
            if (auto b = h.bounds(id)) print(id, *b);
        }
        print("hue-track", (*h.view().slider_bounds)[static_cast<std::size_t>(ui::SliderKind::Hue)]);
    }
    {
        ui::test::ShellHarness h({.size = size});
        h.view().sidebar_open = false;
        h.render();
        if (auto b = h.bounds("drawer-expand")) print("drawer-expand", *b);
    }
    return 0;
}
