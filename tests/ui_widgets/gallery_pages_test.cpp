#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gallery.h"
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
    backends::HeadlessBackend backend_;
    App app_{backend_};
    std::shared_ptr<Window> window_;
    backends::HeadlessWindow* headless_ = nullptr;
};

// Each widget page against its golden image: a pixel differs when a channel is more than 2 off;
// at most 0.1 % of the pixels may differ (rounding in another build of the libraries), while a
// changed shape, colour or text shows in thousands. TINDRALE_UPDATE_GOLDEN=1 rewrites them.
TEST_P(GalleryPage, MatchesItsGoldenImage) {
    const std::string name = page_name(GetParam());
    const std::filesystem::path golden =
        std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_widgets/golden" / ("gallery-" + name + ".png");
    const Image actual = headless_->render();
    ASSERT_EQ(actual.width, 1120u);
    ASSERT_EQ(actual.height, 720u);
    if (const char* update = std::getenv("TINDRALE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(backends::write_png(actual, golden));
        GTEST_SKIP() << "golden image rewritten";
    }
    const auto expected = backends::read_png(golden);
    ASSERT_TRUE(expected) << golden;
    ASSERT_EQ(expected->width, actual.width);
    ASSERT_EQ(expected->height, actual.height);
    std::size_t differing = 0;
    Image diff = *expected;
    for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(expected->rgba[i + k] - actual.rgba[i + k]));
        for (int k = 0; k < 3; ++k) diff.rgba[i + k] = static_cast<std::uint8_t>(expected->rgba[i + k] / 4);
        if (d > 2) {
            ++differing;
            diff.rgba[i] = 255;
        }
    }
    const std::size_t allowed = actual.width * actual.height / 1000;
    if (differing > allowed) {
        backends::write_png(actual, wt::out_dir() / ("gallery-" + name + "-actual.png"));
        backends::write_png(diff, wt::out_dir() / ("gallery-" + name + "-diff.png"));
        FAIL() << differing << " pixels differ (allowed " << allowed << "); see " << wt::out_dir();
    }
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
    const auto click = [&](Point at) {
        headless->send_pointer({PointerEvent::Kind::Down, at, MouseButton::Left, true});
        headless->send_pointer({PointerEvent::Kind::Up, at, MouseButton::Left, false});
    };
    click(wt::centre(*window->element_bounds(page_tab_id(Page::Sliders))));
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
    const float thumb_x = strip.x + 7 + 0.75f * (strip.width - 14);
    EXPECT_LE(wt::distance(wt::pixel(image, static_cast<int>(thumb_x), static_cast<int>(strip.y + 10)), wt::rgb(0x7F00FF)), 2);
}

}  // namespace
}  // namespace tindrale::gui::gallery
