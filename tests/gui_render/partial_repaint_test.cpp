// A window that keeps its pixels repaints only what changed; the result must be the frame a fresh
// window paints whole, byte for byte.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "gui/element.h"
#include "gui/window.h"

namespace tindrale::gui {
namespace {

// A little of everything a window paints: shadows, borders, rounded clips, gradients, opacity,
// text, a canvas, a scroll container, and monospaced texts whose changes may keep their room.
struct Scene {
    // Drives the canvas: it sets both the marker's angle and the canvas paint_key, so every
    // increment changes what the canvas draws.
    int tick = 0;
    std::string label = "Pads: 1";
    std::string readout = "LS 128,128";
    std::string word = "aaaaaaaaaa";   // one word: it cannot shrink, its neighbour does
    std::string wrapped = "aaa bbb";   // on two lines in its narrow box
    // Tracked by the list, so the offset from a wheel event survives the next render and can be
    // compared across windows.
    ScrollHandle list_scroll;

    Element render(Window&, ViewContext<Scene>&) {
        // Twelve 24 px rows make 288 px inside a 120 px box, so the list has room to scroll.
        Element list = div().id("list").w(px(150)).h(px(120)).rounded(8).bg(0x15171A).border(1, 0x2B2E36)
                           .overflow_y_scroll().track_scroll(list_scroll);
        for (int i = 0; i < 12; ++i) {
            list.child(div().h(px(24)).px(px(8)).border_b(1).border_color(0x2B2E36).child(
                text(fmt::format("Row {}", i)).text_size(px(12))));
        }
        // Each tick turns the marker by 0.7 rad on a circle of radius 24 around the canvas centre.
        const float angle = static_cast<float>(tick) * 0.7f;
        return div()
            .size_full()
            .bg(0x101214)
            .font_family("DM Sans")
            .text_color(0xF0F2F5)
            .flex_row()
            .gap(px(14))
            .p(px(14))
            .child(div()
                       .id("card")
                       .w(px(150))
                       .h(px(96))
                       .p(px(10))
                       .rounded(10)
                       .bg(0x222428)
                       .border(1, 0x2B2E36)
                       .shadow({Rgba::hex(0x000000, 0.5f), {0, 4}, 12, 0})
                       .hover([](Style& s) {
                           s.background = Rgba::hex(0x2A2D33);
                           s.border_color = Rgba::hex(0x5898FA);
                           s.text.color = Rgba::hex(0xFFFFFF);
                       })
                       .text_color(0xA8B0BC)
                       .flex_col()
                       .gap(px(8))
                       .child(text("Hover me").text_size(px(14)))
                       .child(div().h(px(8)).rounded(9999).overflow_hidden().bg(0x15171A).child(
                           div().w(pct(60)).h_full().bg_gradient(90, 0x5898FA, 0x4CC38A))))
            .child(canvas(nullptr,
                          [angle](const Rect& b, Painter& p) {
                              Quad face;
                              face.bounds = b;
                              face.corner_radius = 12;
                              face.background = Rgba::hex(0x1B1D21);
                              p.paint_quad(face);
                              const Point c{b.x + b.width / 2 + std::cos(angle) * 24, b.y + b.height / 2 + std::sin(angle) * 24};
                              PathBuilder marker;
                              marker.move_to({c.x, c.y - 9}).line_to({c.x + 8, c.y + 6}).line_to({c.x - 8, c.y + 6}).close();
                              // Paints the marker only when the path builds.
                              if (auto built = marker.build()) p.fill_path(*built, Rgba::hex(0x5898FA));
                          })
                       .paint_key(static_cast<std::uint64_t>(tick))
                       .id("stick")
                       .w(px(110))
                       .h(px(90)))
            .child(div().id("label").w(px(96)).opacity(0.8f).px(px(8)).py(px(4)).rounded(6).bg(0x2A2D33).child(
                text(label).text_size(px(16)).font_weight(600)))
            .child(std::move(list))
            .child(div()
                       .flex_col()
                       .gap(px(6))
                       .font_family("JetBrains Mono")
                       .text_size(px(12))
                       .child(div().id("readout").flex_row().gap(px(4)).child(text(readout)).child(text("|")))
                       .child(div().flex_row().w(px(100)).child(text(word)).child(div().w(px(80)).h(px(10)).bg(0x2A2D33)))
                       .child(div().w(px(40)).child(text(wrapped))));
    }
};

// One steady window is kept across all steps of a test and repaints partially. Each check opens a
// fresh window over the same Scene view to get the reference frame.
class PartialRepaint : public ::testing::Test {
protected:
    void SetUp() override {
        // Fonts are registered before any window opens, so text lays out with the embedded
        // families from the first frame.
        ASSERT_TRUE(app_.register_fonts(backends::embedded_font_data()).ok());
        scene_ = app_.new_view<Scene>();
        window_ = open(size_);
        // The first window opened, which every case keeps repainting.
        steady_ = backend_.windows().front();
        // A first full draw gives later draws a previous frame to repaint over.
        steady_->draw();
    }

    std::shared_ptr<Window> open(Size size) {
        WindowOptions options;
        options.title = "partial";
        options.size = size;
        // Both the steady and the fresh windows render the same scene_ view, so they share state.
        auto opened = app_.open_window(options, [this](Window&, App&) { return scene_.any(); });
        EXPECT_TRUE(opened.ok());
        return opened.ok() ? *opened : nullptr;
    }

    // The frame a new window paints whole with the same state and pointer.
    Image fresh_frame() {
        auto window = open(size_);
        // The window just opened is the last in the list.
        backends::HeadlessWindow* fresh = backend_.windows().back();
        // Replays the last pointer position so hover styles match the steady window.
        if (pointer_) fresh->send_pointer({PointerEvent::Kind::Move, *pointer_});
        Image image = fresh->render();
        EXPECT_FALSE(fresh->last_areas()) << "a new window paints everything";
        // Closes the window and runs due work so it is gone before the next case opens another.
        window->close();
        app_.run_due_work();
        return image;
    }

    void move_to(const char* id, float dx, float dy) {
        // The pointer goes to an offset inside the element's current bounds, which follow the
        // layout after a resize.
        auto bounds = window_->element_bounds(id);
        ASSERT_TRUE(bounds) << id;
        pointer_ = Point{bounds->x + dx, bounds->y + dy};
        steady_->send_pointer({PointerEvent::Kind::Move, *pointer_});
    }

    void change(const std::function<void(Scene&)>& edit) {
        (void)scene_.update([&](Scene& s, ViewContext<Scene>& cx) {
            edit(s);
            cx.notify();
        });
    }

    backends::HeadlessBackend backend_;
    App app_{backend_};
    View<Scene> scene_;
    // Changed by the resize case so that later fresh frames open at the new size.
    Size size_{780, 240};
    std::shared_ptr<Window> window_;
    backends::HeadlessWindow* steady_ = nullptr;
    std::optional<Point> pointer_;
};

TEST_F(PartialRepaint, RepaintedAreasMatchAWholeFrameByteForByte) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool partial;  // only part of the window is repainted
    };
    // The cases run in order on one window and build on each other: "hover off" leaves the card
    // hovered by the step before, and the last case hovers after the resize.
    const std::vector<Case> cases = {
        {"hover on", [&] { move_to("card", 20, 20); }, true},
        {"hover off", [&] { move_to("label", 0, 60); }, true},
        {"canvas change", [&] { change([](Scene& s) { ++s.tick; }); }, true},
        {"hover on with a canvas change", [&] {
             move_to("card", 20, 20);
             change([](Scene& s) { ++s.tick; });
         }, true},
        {"hover off with a canvas change", [&] {
             move_to("label", 0, 60);
             change([](Scene& s) { ++s.tick; });
         }, true},
        {"text change", [&] { change([](Scene& s) { s.label = "Pads: 12"; }); }, true},
        {"text change in the same room", [&] { change([](Scene& s) { s.readout = "LS 131,127"; }); }, true},
        {"wider text change", [&] { change([](Scene& s) { s.readout = "LS 1310,127"; }); }, true},
        {"same width, a narrower word", [&] { change([](Scene& s) { s.word = "aaaa aaaaa"; }); }, true},
        {"same words, wrapped", [&] { change([](Scene& s) { s.wrapped = "bbb aaa"; }); }, true},
        {"scroll", [&] {
             move_to("list", 40, 40);
             steady_->send_pointer({PointerEvent::Kind::Wheel, *pointer_, MouseButton::Left, false, 30});
         }, true},
        {"resize", [&] {
             size_ = {820, 260};
             steady_->resize(size_);
         }, false},
        {"hover on after the resize", [&] { move_to("card", 30, 30); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the previous frame, taken before the action changes it.
        const Image before = *steady_->last_frame();
        c.act();
        // Every action must ask for a redraw; otherwise draw() would have nothing new to show.
        ASSERT_TRUE(steady_->redraw_requested());
        steady_->draw();
        const Image after = *steady_->last_frame();
        if (c.partial) {
            ASSERT_TRUE(steady_->last_areas());
            ASSERT_FALSE(steady_->last_areas()->empty());
            float painted = 0;
            for (const Rect& r : *steady_->last_areas()) painted += r.width * r.height;
            // The repainted areas must cover less than a third of the window, 62,400 px² at 780 by
            // 240.
            EXPECT_LT(painted, size_.width * size_.height / 3);
        } else {
            // A resize repaints the whole window, so no areas are reported.
            EXPECT_FALSE(steady_->last_areas());
        }
        // Skipped when the size changed, since frames of different sizes are always unequal.
        if (after.width == before.width) {
            EXPECT_NE(after.rgba, before.rgba) << "the change shows";
        }
        const Image whole = fresh_frame();
        ASSERT_EQ(after.width, whole.width);
        ASSERT_EQ(after.height, whole.height);
        // The partially repainted frame must match the fresh whole frame byte for byte.
        EXPECT_TRUE(after.rgba == whole.rgba);
    }
}

TEST_F(PartialRepaint, AFrameWithoutChangesPaintsNothing) {
    const Image before = *steady_->last_frame();
    // A notify without any edit still triggers a draw, which must report an empty list of areas
    // and leave every byte as it was.
    change([](Scene&) {});
    steady_->draw();
    ASSERT_TRUE(steady_->last_areas());
    EXPECT_TRUE(steady_->last_areas()->empty());
    EXPECT_TRUE(steady_->last_frame()->rgba == before.rgba);
}

}  // namespace
}  // namespace tindrale::gui
