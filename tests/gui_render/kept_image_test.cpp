// A canvas that keeps its drawing as an image: drawn once, painted back while its key and bounds
// stay, drawn again when either changes, and looking as its drawing does when painted directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "gui/app.h"
#include "gui/backends/headless_backend.h"
#include "gui/element.h"
#include "gui/path.h"
#include "gui/window.h"

namespace tindrale::gui {
namespace {

struct Badge {
    std::shared_ptr<int> draws = std::make_shared<int>(0);
    std::uint64_t key = 1;
    float left = 10;
    bool keep = true;

    Element render(Window&, ViewContext<Badge>&) {
        auto badge = canvas(nullptr,
                            [draws = draws, fill = key == 1 ? 0x5898FAu : 0x4CC38Au](const Rect& b, Painter& p) {
                                ++*draws;
                                PathBuilder shape;
                                shape.move_to({b.x + 6, b.y + 20}).line_to({b.x + 20, b.y + 5}).line_to({b.x + 33, b.y + 31}).close();
                                auto path = shape.build();
                                if (!path) return;
                                p.fill_path(*path, Rgba::hex(fill, 0.6f));
                                StrokeStyle stroke;
                                stroke.width = 1.6f;
                                p.stroke_path(*path, stroke, Rgba::hex(0xF0F2F5));
                            })
                         .paint_key(key)
                         .absolute()
                         .left(px(left))
                         .top(px(10.5f))
                         .w(px(40))
                         .h(px(40));
        if (keep) badge.keep_image();
        return div().size_full().bg(0x202328).child(std::move(badge));
    }
};

class KeptImage : public ::testing::Test {
protected:
    void SetUp() override {
        badge_ = app_.new_view<Badge>();
        WindowOptions options;
        options.size = kSize;
        ASSERT_TRUE(app_.open_window(options, [this](Window&, App&) { return badge_.any(); }).ok());
        window_ = backend_.windows().front();
        window_->draw();
    }

    void change(const std::function<void(Badge&)>& edit) {
        (void)badge_.update([&](Badge& b, ViewContext<Badge>& cx) {
            edit(b);
            cx.notify();
        });
        window_->draw();
    }

    // The largest difference of a colour channel between the frame shown and the same state drawn
    // directly, whole, by a new window.
    int difference_from_direct() {
        View<Badge> plain = app_.new_view<Badge>();
        plain->key = badge_->key;
        plain->left = badge_->left;
        plain->keep = false;
        WindowOptions options;
        options.size = kSize;
        auto opened = app_.open_window(options, [&](Window&, App&) { return plain.any(); });
        if (!opened.ok()) return 255;
        const Image direct = backend_.windows().back()->render();
        (*opened)->close();
        app_.run_due_work();
        const Image kept = *window_->last_frame();
        if (kept.rgba.size() != direct.rgba.size()) return 255;
        int worst = 0;
        for (std::size_t i = 0; i < kept.rgba.size(); ++i) worst = std::max(worst, std::abs(kept.rgba[i] - direct.rgba[i]));
        return worst;
    }

    static constexpr Size kSize{80, 64};
    backends::HeadlessBackend backend_;
    App app_{backend_};
    View<Badge> badge_;
    backends::HeadlessWindow* window_ = nullptr;
};

TEST_F(KeptImage, PaintedBackUntilItsKeyOrBoundsChange) {
    const Image first = *window_->last_frame();
    const int drawn = *badge_->draws;
    ASSERT_GT(drawn, 0);
    window_->repaint_all();
    window_->draw();
    EXPECT_EQ(*badge_->draws, drawn) << "a whole repaint paints the kept image";
    EXPECT_TRUE(window_->last_frame()->rgba == first.rgba);

    // A kept image painted after its key or bounds changed would show the old drawing.
    change([](Badge& b) { b.key = 2; });
    EXPECT_NE(window_->last_frame()->rgba, first.rgba);
    EXPECT_LE(difference_from_direct(), 2) << "new key";
    change([](Badge& b) { b.left = 31.5f; });
    EXPECT_LE(difference_from_direct(), 2) << "new bounds";
    window_->repaint_all();
    window_->draw();
    EXPECT_LE(difference_from_direct(), 2) << "whole repaint";
}

TEST_F(KeptImage, LooksAsTheDrawingPaintedDirectly) {
    const Image kept = *window_->last_frame();
    int badge_pixels = 0;  // those not of the background
    for (std::size_t i = 0; i < kept.rgba.size(); i += 4) badge_pixels += kept.rgba[i] != 0x20 || kept.rgba[i + 2] != 0x28;
    EXPECT_GT(badge_pixels, 100);
    // A fractional place: the image must keep the drawing's edges where they fall. Compositing a
    // premultiplied image rounds apart from drawing directly by a level or two.
    change([](Badge& b) { b.left = 12.25f; });
    EXPECT_LE(difference_from_direct(), 2);
}

}  // namespace
}  // namespace tindrale::gui
