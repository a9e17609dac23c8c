/*
 * Hosts widgets for tests in a headless window. Harness opens one window whose view, Host, wraps
 * whatever builder show() installs in a dark DM Sans root. It also renders frames, looks up
 * element bounds and sends synthetic pointer input. RecordingPainter keeps the style, paint and
 * path bounds of each fill or stroke, and solid() turns a paint into comparable 0xRRGGBB and alpha
 * values. show must run before the first frame, since rendering calls the builder.
 */
#pragma once
// Renders widgets headlessly: a host view whose render calls a builder, in a headless window with
// the embedded fonts; a painter that records what is painted; image helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/app.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "gui/view.h"
#include "gui/window.h"
#include "gui_render/render_support.h"
#include "test_support/element_tree.h"

namespace tindrale::ui::widgets::test {

struct Host {
    std::function<gui::Element(gui::Window&, gui::ViewContext<Host>&)> build;
    // Each frame calls the current builder again, so replacing build and notifying changes what
    // the next frame shows.
    gui::Element render(gui::Window& window, gui::ViewContext<Host>& cx) {
        return gui::div().size_full().bg(0x222428).font_family("DM Sans").text_color(0xF0F2F5).child(build(window, cx));
    }
};

class Harness {
public:
    // The default window is 640 × 480. Failing to register fonts or open the window is recorded as
    // a test failure without stopping construction.
    explicit Harness(gui::Size size = {640, 480}) {
        EXPECT_TRUE(app_.register_fonts(gui::backends::embedded_font_data()).ok());
        view_ = app_.new_view<Host>();
        gui::WindowOptions options;
        options.title = "widgets";
        options.size = size;
        // The window's root is the Host view; the lambda holds its own handle to it.
        auto opened = app_.open_window(options, [v = view_](gui::Window&, gui::App&) { return v.any(); });
        EXPECT_TRUE(opened.ok());
        window_ = *opened;
        // The harness opens one window, so the backend's first window is this one.
        headless_ = backend_.windows().front();
    }

    void show(std::function<gui::Element(gui::Window&, gui::ViewContext<Host>&)> build) {
        view_->build = std::move(build);
        // Notifying marks the view for re-rendering, so the next frame() uses the new builder.
        view_.notify();
    }
    void show(std::function<gui::Element()> build) {
        // Adapts a builder that needs neither the window nor the context.
        show([b = std::move(build)](gui::Window&, gui::ViewContext<Host>&) { return b(); });
    }

    gui::Image frame() { return headless_->render(); }
    gui::Rect bounds(const char* id) {
        auto b = window_->element_bounds(id);
        EXPECT_TRUE(b) << id;
        // A missing id records a failure and returns an empty rectangle so the test can carry on.
        return b ? *b : gui::Rect{};
    }
    const gui::Element& root() { return *window_->root_element(); }
    void pointer(gui::PointerEvent::Kind kind, gui::Point at, bool left_down = false) {
        // Every event reports the left button; left_down says whether it is held.
        headless_->send_pointer({kind, at, gui::MouseButton::Left, left_down});
    }
    void move_to(gui::Point at) { pointer(gui::PointerEvent::Kind::Move, at); }
    void leave() { pointer(gui::PointerEvent::Kind::Leave, {}); }
    void click(gui::Point at) {
        pointer(gui::PointerEvent::Kind::Down, at, true);
        pointer(gui::PointerEvent::Kind::Up, at, false);
    }

    gui::backends::HeadlessBackend backend_;
    gui::App app_{backend_};
    gui::View<Host> view_;
    std::shared_ptr<gui::Window> window_;
    gui::backends::HeadlessWindow* headless_ = nullptr;
};

inline gui::Point centre(const gui::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

using test_support::child_at;

using gui::test::distance;
using gui::test::Pixel;
using gui::test::pixel;
using gui::test::rgb;

// Creates the render output directory if it is missing and returns it, for tests that write
// images.
inline std::filesystem::path out_dir() {
    std::filesystem::path dir = TINDRALE_RENDER_OUT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

// Records fills and strokes (other calls are counted only).
class RecordingPainter : public gui::Painter {
public:
    // stroke false marks a fill, whose width stays 0; commands is the number of commands in the
    // path.
    struct Op {
        bool stroke = false;
        float width = 0;
        gui::Paint paint;
        gui::Rect bounds;  // of the path's points
        std::size_t commands = 0;
    };
    std::vector<Op> ops;

    // These calls leave ops unchanged, so ops holds only fills and strokes, in call order.
    void paint_shadow(const gui::Rect&, float, const gui::BoxShadow&) override {}
    void paint_quad(const gui::Quad&) override {}
    void paint_text(const gui::TextLayout&, gui::Point, gui::Rgba) override {}
    void fill_path(const gui::Path& path, const gui::Paint& paint) override {
        ops.push_back({false, 0, paint, path.bounds(), path.commands().size()});
    }
    void stroke_path(const gui::Path& path, const gui::StrokeStyle& style, const gui::Paint& paint) override {
        ops.push_back({true, style.width, paint, path.bounds(), path.commands().size()});
    }
    void push_clip(const gui::Rect&, float) override {}
    void pop_clip() override {}
    void push_opacity(float) override {}
    void pop_opacity() override {}
};

// The solid colour of a paint as 0xRRGGBB and its alpha in 255ths, or nothing for a gradient.
struct Solid {
    std::uint32_t rgb;
    int alpha;
    bool operator==(const Solid&) const = default;
};
// Returns nothing when the paint holds anything other than a plain Rgba.
inline std::optional<Solid> solid(const gui::Paint& paint) {
    if (!std::holds_alternative<gui::Rgba>(paint)) return std::nullopt;
    const auto& c = std::get<gui::Rgba>(paint);
    // Each float channel is scaled by 255 and rounded, so alpha 0.6 gives 153.
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
    return Solid{byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b), static_cast<int>(byte(c.a))};
}

}  // namespace tindrale::ui::widgets::test
