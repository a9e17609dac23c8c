#pragma once
// Small helpers for the backend tests: probing rendered images, a window handler that records
// what a backend tells it, and a loop handler that counts its turns.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "gui/backend.h"

namespace tindrale::gui::test {

using Pixel = std::array<int, 4>;  // r, g, b, a

inline Pixel pixel(const Image& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

inline Pixel rgb(std::uint32_t hex) {
    return {static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF), static_cast<int>(hex & 0xFF), 255};
}

// The largest difference of the colour channels.
inline int distance(const Pixel& a, const Pixel& b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// Records what the backend tells the window. Paints `background` and a white 4 × 4 mark where the
// left button last went down; a press asks `window` (when set) for a redraw.
class RecordingHandler : public WindowHandler {
public:
    void paint(Painter& painter, Size size) override {
        painted_sizes.push_back(size);
        Quad q;
        q.bounds = {0, 0, size.width, size.height};
        q.background = Rgba::hex(background);
        painter.paint_quad(q);
        if (last_down) {
            q.bounds = {last_down->x - 2, last_down->y - 2, 4, 4};
            q.background = Rgba{1, 1, 1, 1};
            painter.paint_quad(q);
        }
    }
    void pointer(const PointerEvent& event) override {
        events.push_back(event);
        if (event.kind == PointerEvent::Kind::Down) {
            last_down = event.position;
            if (window) window->request_redraw();
        }
    }
    bool close_requested() override {
        ++close_requests;
        return allow_close;
    }
    void resized(Size size) override { resizes.push_back(size); }
    std::optional<std::vector<Rect>> prepare_frame(Size) override {
        ++prepared_frames;
        return areas;
    }

    PlatformWindow* window = nullptr;
    std::uint32_t background = 0x202428;
    std::vector<Size> painted_sizes, resizes;
    std::vector<PointerEvent> events;
    std::optional<Point> last_down;
    int close_requests = 0;
    bool allow_close = false;
    // What prepare_frame answers: the changed areas, or nothing for the whole window.
    std::optional<std::vector<Rect>> areas;
    int prepared_frames = 0;
};

// Counts the turns of a backend's loop and hands each turn's number to `on_turn`. Returns
// `deadline` as the time of the next turn; without one the loop sleeps until an event or a wake.
class CountingLoop : public LoopHandler {
public:
    explicit CountingLoop(std::function<void(int)> on_turn) : on_turn_(std::move(on_turn)) {}
    std::optional<std::chrono::steady_clock::time_point> run_due_work() override {
        on_turn_(++turns);
        return deadline;
    }
    int turns = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline;

private:
    std::function<void(int)> on_turn_;
};

}  // namespace tindrale::gui::test

namespace tindrale::gui {

// Read failures name the kind and the text's start instead of the record's bytes.
inline void PrintTo(const ClipboardText& read, std::ostream* out) {
    static constexpr const char* kKinds[] = {"Text", "NoText", "TooLarge"};
    *out << kKinds[static_cast<int>(read.kind)] << " \"" << read.text.substr(0, 40) << "\" (" << read.text.size()
         << " bytes)";
}

}  // namespace tindrale::gui
