/*
 * Renders each gallery page headlessly and compares it with a stored golden PNG, then drives the
 * gallery through pointer events to check that a tab switches pages and that a slider follows a
 * drag. The parameterised fixture opens the page given as the test parameter before each golden
 * test. The drag test builds its own backend, app and window in the same order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gallery.h"
#include "test_support/golden_image.h"
#include "widget_harness.h"

namespace tindrale::gui::gallery {
namespace {

namespace wt = ui::widgets::test;

class GalleryPage : public ::testing::TestWithParam<Page> {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_.register_fonts(backends::embedded_font_data()).ok());
        auto opened = open_gallery(app_, kDefaultSize, true, GetParam());
        ASSERT_TRUE(opened.ok());
        window_ = *opened;
        headless_ = backend_.windows().front();
    }
    // Declared before app_ because app_ is constructed from it; members initialise in declaration
    // order, so swapping the two would hand App a backend that is not yet built.
    backends::HeadlessBackend backend_;
    App app_{backend_};
    // Holds the opened window for the test's lifetime, while headless_ is the backend-side window
    // that render() and send_pointer go through.
    std::shared_ptr<Window> window_;
    backends::HeadlessWindow* headless_ = nullptr;
};

TEST_P(GalleryPage, MatchesItsGoldenImage) {
    const std::string name = page_name(GetParam());
    // Golden images are compared only at this fixed size, so a size change fails here before any
    // pixel comparison.
    const Image actual = headless_->render();
    ASSERT_EQ(actual.width, 1120u);
    ASSERT_EQ(actual.height, 720u);
    tindrale::test::expect_matches_golden(
        actual, std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_widgets/golden" / ("gallery-" + name + ".png"),
        wt::out_dir());
}

INSTANTIATE_TEST_SUITE_P(Gallery, GalleryPage,
                         ::testing::Values(Page::Controls, Page::Rows, Page::Sliders, Page::Icons, Page::Illustration),
                         [](const auto& info) { return std::string(page_name(info.param)); });

// The tabs switch pages, and a slider on the sliders page follows a drag.
TEST(GalleryPages, TabsSwitchAndSlidersDrag) {
    backends::HeadlessBackend backend;
    App app{backend};
    ASSERT_TRUE(app.register_fonts(backends::embedded_font_data()).ok());
    auto window = *open_gallery(app, kDefaultSize);
    auto* headless = backend.windows().front();
    headless->render();
    // A click is a left-button press and release at the same point.
    const auto click = [&](Point at) {
        headless->send_pointer({PointerEvent::Kind::Down, at, MouseButton::Left, true});
        headless->send_pointer({PointerEvent::Kind::Up, at, MouseButton::Left, false});
    };
    click(wt::centre(*window->element_bounds(page_tab_id(Page::Sliders))));
    // The page switch is rendered before the slider's bounds are looked up, since the hue strip
    // belongs to the sliders page.
    headless->render();
    ASSERT_TRUE(window->element_bounds("gallery-hue"));
    const Rect hue = *window->element_bounds("gallery-hue");
    // Press at a quarter of the strip, drag to three quarters, release.
    headless->send_pointer({PointerEvent::Kind::Down, {hue.x + hue.width / 4, hue.y + 10}, MouseButton::Left, true});
    headless->send_pointer({PointerEvent::Kind::Move, {hue.x + hue.width * 3 / 4, hue.y + 10}, MouseButton::Left, true});
    headless->send_pointer({PointerEvent::Kind::Up, {hue.x + hue.width * 3 / 4, hue.y + 10}, MouseButton::Left, false});
    const Image image = headless->render();
    // The thumb now sits at three quarters: a hue of 270 degrees.
    const Rect strip = *window->element_bounds("gallery-hue");
    // The thumb's travel is inset 7 px at each end: for a 200 px strip it runs 186 px, and three
    // quarters lands at x + 7 + 139.5 = x + 146.5.
    const float thumb_x = strip.x + 7 + 0.75f * (strip.width - 14);
    // Samples 10 px into the strip at the thumb's centre and allows a colour distance of at most 2
    // from the expected hue.
    EXPECT_LE(wt::distance(wt::pixel(image, static_cast<int>(thumb_x), static_cast<int>(strip.y + 10)), wt::rgb(0x7F00FF)), 2);
}

}  // namespace
}  // namespace tindrale::gui::gallery
