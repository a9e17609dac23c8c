#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gallery.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "render_support.h"

namespace tindrale::gui {
namespace {

using test::distance;
using test::pixel;
using test::rgb;

// The gallery in the headless backend, as the gallery program renders it with --png.
class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_.register_fonts(backends::embedded_font_data()).ok());
        auto opened = gallery::open_gallery(app_, gallery::kDefaultSize);
        ASSERT_TRUE(opened.ok());
        window_ = *opened;
        ASSERT_EQ(backend_.windows().size(), 1u);
        headless_ = backend_.windows().front();
    }

    Image frame() { return headless_->render(); }
    Point centre(const char* id) {
        auto b = window_->element_bounds(id);
        EXPECT_TRUE(b) << id;
        return b ? Point{b->x + b->width / 2, b->y + b->height / 2} : Point{};
    }
    void send(PointerEvent::Kind kind, Point at, bool left_down = false) {
        headless_->send_pointer({kind, at, MouseButton::Left, left_down});
    }

    backends::HeadlessBackend backend_;
    App app_{backend_};
    std::shared_ptr<Window> window_;
    backends::HeadlessWindow* headless_ = nullptr;
};

struct Comparison {
    std::size_t differing = 0;
    int worst = 0;
    Image diff;
};

// Pixels whose channels differ by more than `threshold`; the diff image shows them in red over a
// dimmed copy of the expected image.
Comparison compare(const Image& expected, const Image& actual, int threshold) {
    Comparison c;
    c.diff = expected;
    for (std::size_t i = 0; i < expected.rgba.size(); i += 4) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(expected.rgba[i + k] - actual.rgba[i + k]));
        c.worst = std::max(c.worst, d);
        for (int k = 0; k < 3; ++k) c.diff.rgba[i + k] = static_cast<std::uint8_t>(expected.rgba[i + k] / 4);
        if (d > threshold) {
            ++c.differing;
            c.diff.rgba[i] = 255;
        }
    }
    return c;
}

TEST_F(Gallery, MatchesTheGoldenImage) {
    const std::filesystem::path golden = std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/gui_render/golden/gallery.png";
    const std::filesystem::path out_dir = TINDRALE_RENDER_OUT_DIR;
    Image actual = frame();
    ASSERT_EQ(actual.width, 1120u);
    ASSERT_EQ(actual.height, 720u);
    if (const char* update = std::getenv("TINDRALE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(backends::write_png(actual, golden));
        GTEST_SKIP() << "golden image rewritten";
    }
    auto expected = backends::read_png(golden);
    ASSERT_TRUE(expected) << golden;
    ASSERT_EQ(expected->width, actual.width);
    ASSERT_EQ(expected->height, actual.height);

    // Rounding noise (another build of the libraries) passes; a changed shape, colour or text
    // shows in thousands of pixels.
    Comparison c = compare(*expected, actual, 2);
    const std::size_t allowed = actual.width * actual.height / 1000;  // 0.1 %
    if (c.differing > allowed) {
        std::filesystem::create_directories(out_dir);
        backends::write_png(actual, out_dir / "gallery-actual.png");
        backends::write_png(c.diff, out_dir / "gallery-diff.png");
        FAIL() << c.differing << " pixels differ (allowed " << allowed << "), worst channel difference " << c.worst
               << "; see " << (out_dir / "gallery-actual.png") << " and " << (out_dir / "gallery-diff.png");
    }
}

TEST_F(Gallery, HoverRestylesAndSetsTheCursor) {
    frame();
    const Point chip = centre(gallery::kSecondChipId);
    const auto bounds = *window_->element_bounds(gallery::kSecondChipId);
    const int px = static_cast<int>(bounds.x) + 4, py = static_cast<int>(bounds.y + bounds.height / 2);
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x15171A));

    send(PointerEvent::Kind::Move, chip);
    EXPECT_TRUE(headless_->redraw_requested());
    EXPECT_EQ(headless_->cursor(), Cursor::PointingHand);
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x2A2D33));

    send(PointerEvent::Kind::Leave, {});
    EXPECT_EQ(headless_->cursor(), Cursor::Arrow);
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x15171A));

    // A click selects it.
    send(PointerEvent::Kind::Down, chip, true);
    send(PointerEvent::Kind::Up, chip, false);
    send(PointerEvent::Kind::Leave, {});
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x333740));
}

TEST_F(Gallery, WheelScrollsTheList) {
    frame();
    const auto before = *window_->element_bounds("gallery-row-1");
    send(PointerEvent::Kind::Move, centre(gallery::kScrollListId));
    headless_->send_pointer({PointerEvent::Kind::Wheel, centre(gallery::kScrollListId), MouseButton::Left, false, 96});
    frame();
    const auto after = *window_->element_bounds("gallery-row-1");
    EXPECT_FLOAT_EQ(after.y, before.y - 96);
    // The list clips its rows: nothing of row 1 shows above the list any more.
    const auto list = *window_->element_bounds(gallery::kScrollListId);
    const Image image = frame();
    EXPECT_LE(distance(pixel(image, static_cast<int>(list.x + 30), static_cast<int>(list.y) - 3), rgb(0x222428)), 2);
}

TEST_F(Gallery, TitleBarMovesMaximisesAndCloses) {
    frame();
    const auto bar = *window_->element_bounds("gallery-titlebar");
    send(PointerEvent::Kind::Down, {bar.right() - 200, bar.y + 10}, true);
    EXPECT_EQ(headless_->drag_moves(), 1);
    send(PointerEvent::Kind::Up, {bar.right() - 200, bar.y + 10});

    send(PointerEvent::Kind::Down, centre("titlebar-max"), true);
    send(PointerEvent::Kind::Up, centre("titlebar-max"));
    EXPECT_TRUE(headless_->is_maximized());
    EXPECT_EQ(headless_->drag_moves(), 1);  // a press on a caption button does not move the window

    send(PointerEvent::Kind::Down, centre("titlebar-close"), true);
    send(PointerEvent::Kind::Up, centre("titlebar-close"));
    EXPECT_FALSE(headless_->visible());
    EXPECT_FALSE(window_->is_open());
}

}  // namespace
}  // namespace tindrale::gui
