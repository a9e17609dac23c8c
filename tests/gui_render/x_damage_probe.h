#pragma once
// What the X server repaints in a window, as its DAMAGE extension reports it: an independent
// witness of what a backend presents.

#include <memory>
#include <vector>

#include "gui/geometry.h"

struct SDL_Window;

namespace tindrale::gui::test {

class DamageProbe {
public:
    // Null when the window is not an X11 window or the server lacks the extension.
    static std::unique_ptr<DamageProbe> watch(SDL_Window* window);
    ~DamageProbe();
    DamageProbe(const DamageProbe&) = delete;
    DamageProbe& operator=(const DamageProbe&) = delete;

    // The rectangles drawn into the window since the last call.
    std::vector<Rect> take();

private:
    DamageProbe() = default;
    struct State;
    std::unique_ptr<State> state_;
};

// The number of pixels the rectangles cover (overlaps counted once).
long covered_pixels(const std::vector<Rect>& rects, int width, int height);

}  // namespace tindrale::gui::test
