/*
 * Opens the gallery in the headless backend and drives it as a user would. The fixture registers
 * the embedded fonts, opens the gallery at its default size and keeps the one headless window the
 * backend then lists. Tests render frames with `frame()`, find elements by id through the window's
 * bounds, send pointer events through the headless window and read pixels and window state back.
 * Together they cover the golden image, hover and selection colours, wheel scrolling with
 * clipping, and the title bar's drag, maximise and close.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gallery.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "render_support.h"
#include "test_support/golden_image.h"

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
        // The test relies on the gallery opening exactly one window. `headless_` is only borrowed
        // from the backend, which keeps the window.
        ASSERT_EQ(backend_.windows().size(), 1u);
        headless_ = backend_.windows().front();
    }

    Image frame() { return headless_->render(); }
    // For an unknown id it records a failure and returns the origin, so the test goes on and
    // reports its later checks too.
    Point centre(const char* id) {
        auto b = window_->element_bounds(id);
        EXPECT_TRUE(b) << id;
        return b ? Point{b->x + b->width / 2, b->y + b->height / 2} : Point{};
    }
    // Every event uses the left button; `left_down` says whether that button is held.
    void send(PointerEvent::Kind kind, Point at, bool left_down = false) {
        headless_->send_pointer({kind, at, MouseButton::Left, left_down});
    }

    // `app_` is built from `backend_`, and members are constructed in declaration order, so
    // `backend_` must stay declared first.
    backends::HeadlessBackend backend_;
    App app_{backend_};
    std::shared_ptr<Window> window_;
    backends::HeadlessWindow* headless_ = nullptr;
};

// The frame must have the gallery's default size of 1120 × 720 before it is compared with the
// stored PNG.
TEST_F(Gallery, MatchesTheGoldenImage) {
    const Image actual = frame();
    ASSERT_EQ(actual.width, 1120u);
    ASSERT_EQ(actual.height, 720u);
    tindrale::test::expect_matches_golden(
        actual, std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/gui_render/golden/gallery.png",
        TINDRALE_RENDER_OUT_DIR);
}

TEST_F(Gallery, HoverRestylesAndSetsTheCursor) {
    frame();
    const Point chip = centre(gallery::kSecondChipId);
    const auto bounds = *window_->element_bounds(gallery::kSecondChipId);
    // The sample point is 4 px inside the chip's left edge, at half its height. It reads 0x15171A
    // when idle, 0x2A2D33 under the pointer and 0x333740 once selected.
    const int px = static_cast<int>(bounds.x) + 4, py = static_cast<int>(bounds.y + bounds.height / 2);
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x15171A));

    send(PointerEvent::Kind::Move, chip);
    // A hover must ask for a redraw, or the new colour would not show until something else drew.
    EXPECT_TRUE(headless_->redraw_requested());
    EXPECT_EQ(headless_->cursor(), Cursor::PointingHand);
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x2A2D33));

    send(PointerEvent::Kind::Leave, {});
    EXPECT_EQ(headless_->cursor(), Cursor::Arrow);
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x15171A));

    // A click selects it.
    send(PointerEvent::Kind::Down, chip, true);
    send(PointerEvent::Kind::Up, chip, false);
    // Moving the pointer away before sampling shows the selected colour rather than the hover
    // colour.
    send(PointerEvent::Kind::Leave, {});
    EXPECT_EQ(pixel(frame(), px, py), rgb(0x333740));
}

TEST_F(Gallery, WheelScrollsTheList) {
    frame();
    const auto before = *window_->element_bounds("gallery-row-1");
    // The move comes first so the pointer sits over the list when the wheel event arrives.
    send(PointerEvent::Kind::Move, centre(gallery::kScrollListId));
    headless_->send_pointer({PointerEvent::Kind::Wheel, centre(gallery::kScrollListId), MouseButton::Left, false, 96});
    frame();
    const auto after = *window_->element_bounds("gallery-row-1");
    // A wheel step of 96 moves the row up by exactly 96.
    EXPECT_FLOAT_EQ(after.y, before.y - 96);
    // The list clips its rows: nothing of row 1 shows above the list any more.
    const auto list = *window_->element_bounds(gallery::kScrollListId);
    const Image image = frame();
    // The pixel 3 px above the list, 30 px in from its left edge, must stay within 2 of 0x222428.
    EXPECT_LE(distance(pixel(image, static_cast<int>(list.x + 30), static_cast<int>(list.y) - 3), rgb(0x222428)), 2);
}

TEST_F(Gallery, TitleBarMovesMaximisesAndCloses) {
    frame();
    const auto bar = *window_->element_bounds("gallery-titlebar");
    // The press is 200 px left of the bar's right end and 10 px down, so it lands on the bar
    // itself.
    send(PointerEvent::Kind::Down, {bar.right() - 200, bar.y + 10}, true);
    EXPECT_EQ(headless_->drag_moves(), 1);
    send(PointerEvent::Kind::Up, {bar.right() - 200, bar.y + 10});

    send(PointerEvent::Kind::Down, centre("titlebar-max"), true);
    send(PointerEvent::Kind::Up, centre("titlebar-max"));
    EXPECT_TRUE(headless_->is_maximized());
    EXPECT_EQ(headless_->drag_moves(), 1);  // a press on a caption button does not move the window

    send(PointerEvent::Kind::Down, centre("titlebar-close"), true);
    send(PointerEvent::Kind::Up, centre("titlebar-close"));
    // Close both hides the headless window and marks the gallery window as no longer open.
    EXPECT_FALSE(headless_->visible());
    EXPECT_FALSE(window_->is_open());
}

}  // namespace
}  // namespace tindrale::gui
