/*
 * Builds the benchmarks' element tree and counts it. Dashboard::render puts the illustration for
 * `tick` first, then kCards cards, into a wrapping row padded by `padding`. Changing `padding`
 * moves every child and so needs a new layout. Changing `tick` changes only the illustration's
 * stick position and paint key. count walks a node and all its descendants, so the tree's size can
 * be checked after a frame.
 */
#pragma once
// The benchmarks' window: a 1,500-element tree at 1560 × 940 (a live illustration and 107 cards),
// the same on every backend.

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gui/element.h"
#include "gui/path.h"
#include "gui/view.h"
#include "gui/window.h"

namespace tindrale::gui::bench {

constexpr Size kWindow{1560, 940};
constexpr int kCards = 107;  // root + illustration + 107 × 14 = 1,500 elements
constexpr float kPadding = 8;

// A card of 14 elements: header with title and badge, description, two chips, a meter and an
// icon canvas. The card lights up under the pointer.
inline Element card(int i) {
    // Every third card (0, 3, …, 105) gets a blue "on" badge, which is 36 of the 107. The meter
    // fills i % 100 percent, so card 40 shows 40% and card 100 shows 0%.
    const bool on = i % 3 == 0;
    return div()
        .id(fmt::format("card-{}", i))
        .w(px(132))
        .flex_col()
        .gap(px(4))
        .p(px(6))
        .rounded(10)
        .bg(0x222428)
        .border(1, 0x2B2E36)
        .shadow({Rgba::hex(0x000000, 0.45f), {0, 3}, 8, 0})
        .hover([](Style& s) { s.background = Rgba::hex(0x2A2D33); })
        .child(div()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .child(text(fmt::format("Slot {}", i)).text_size(px(13)).font_weight(500))
                   .child(div().px(px(5)).rounded(9999).bg(on ? 0x2667D4 : 0x333740).child(
                       text(on ? "on" : "off").text_size(px(10)))))
        .child(text("Deadzone · curve → 0.35").text_size(px(11)).text_color(0xA8B0BC))
        .child(div()
                   .flex_row()
                   .gap(px(4))
                   .child(div().px(px(6)).h(px(18)).rounded(6).border(1, 0x3E434E).bg(0x15171A).child(text("L2").text_size(px(11))))
                   .child(div().px(px(6)).h(px(18)).rounded(6).border(1, 0x3E434E).bg(0x333740).child(
                       text(fmt::format("{:.2f}", i * 0.01)).font_family("JetBrains Mono").text_size(px(11)))))
        .child(div().h(px(6)).rounded(9999).bg(0x15171A).overflow_hidden().child(
            div().w(pct(static_cast<float>(i % 100))).h_full().bg_gradient(90, 0x5898FA, 0x4CC38A)))
        .child(canvas(nullptr,
                      [](const Rect& b, Painter& p) {
                          PathBuilder path;
                          // An S curve 2 px in from each side, running from mid-left to mid-right,
                          // with one control point on the top edge at a third of the width and one
                          // on the bottom edge at two thirds.
                          path.move_to({b.x + 2, b.y + b.height / 2})
                              .cubic_to({b.x + b.width / 3, b.y}, {b.x + 2 * b.width / 3, b.bottom()}, {b.right() - 2, b.y + b.height / 2});
                          // If the path fails to build, the card's canvas stays blank and nothing
                          // is reported.
                          if (auto built = path.build()) p.stroke_path(*built, {1.2f, 4, 0.1f}, Rgba::hex(0x828B99));
                      })
                   .paint_key(0)  // draws the same curve wherever it is
                   .w_full()
                   .h(px(10)));
}

// A 300 × 200 canvas drawing a stick's position, as the live controller illustration does.
inline Element illustration(int tick) {
    // Each tick turns the stick by 0.1 rad, so a full turn takes about 63 ticks. At tick 10 the
    // angle is 1 rad, which puts the stick at (32.4, 50.5) from the centre.
    const float angle = static_cast<float>(tick) * 0.1f;
    const Point stick{std::cos(angle) * 60, std::sin(angle) * 60};
    return canvas(nullptr,
                  [stick](const Rect& b, Painter& p) {
                      Quad face;
                      face.bounds = b;
                      face.corner_radius = 12;
                      face.background = Rgba::hex(0x15171A);
                      p.paint_quad(face);
                      // The dot can be 70 px from the centre at most: 60 for the stick plus 10 for
                      // its radius. That still fits inside the 200 px height, with 30 px to spare.
                      const Point c{b.x + b.width / 2 + stick.x, b.y + b.height / 2 + stick.y};
                      PathBuilder dot;
                      // Four quadratic arcs with their controls on the corners of a 20 × 20 box
                      // make a round dot.
                      dot.move_to({c.x - 10, c.y}).quadratic_to({c.x - 10, c.y - 10}, {c.x, c.y - 10})
                          .quadratic_to({c.x + 10, c.y - 10}, {c.x + 10, c.y}).quadratic_to({c.x + 10, c.y + 10}, {c.x, c.y + 10})
                          .quadratic_to({c.x - 10, c.y + 10}, {c.x - 10, c.y}).close();
                      if (auto built = dot.build()) p.fill_path(*built, Rgba::hex(0x5898FA));
                  })
        .paint_key(static_cast<std::uint64_t>(tick))
        .id("illustration")
        .w(px(300))
        .h(px(200));
}

struct Dashboard {
    // Toggling this between kPadding and kPadding + 1 moves every child by a pixel.
    float padding = kPadding;
    // Feeds both the stick's angle and the illustration's paint key, so only that canvas needs
    // repainting.
    int tick = 0;
    Element render(Window&, ViewContext<Dashboard>&) {
        Element root = div().size_full().bg(0x101214).font_family("DM Sans").text_color(0xF0F2F5).flex_row().flex_wrap()
                           .gap(px(8)).p(px(padding));
        root.child(illustration(tick));
        for (int i = 0; i < kCards; ++i) root.child(card(i));
        return root;
    }
};

inline std::size_t count(const detail::Node& n) {
    // The node counts itself, so a leaf gives 1.
    std::size_t total = 1;
    for (const auto& c : n.children) total += count(c.node());
    return total;
}

}  // namespace tindrale::gui::bench
