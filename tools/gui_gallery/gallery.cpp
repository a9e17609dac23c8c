/*
 * Builds a demo window for the GUI framework and its widgets. open_gallery creates a GalleryView,
 * sets its starting page and opens a window whose content is that view; render then assembles a
 * title bar with page tabs and caption buttons above the body of the current page. Click listeners
 * change one field of the view and call notify, while slider drags are followed through the
 * SliderDemo fields and ended by release handlers on the root. Canvas elements paint paths,
 * gradients and the scrollbar directly through a Painter.
 */
#include "gallery.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gui/element.h"
#include "gui/path.h"
#include "gui/view.h"
#include "platform.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/slider.h"

namespace tindrale::gui::gallery {

namespace {

using namespace ui::widgets::colour;

constexpr const char* kMono = ui::widgets::kMonoFamily;

// ---- paths ----------------------------------------------------------------------------------

namespace widgets = ui::widgets;

// A circle in window pixels.
void add_circle(PathBuilder& b, Point c, float r) { widgets::add_circle(b, {0, 0, 1}, c.x, c.y, r); }

// Paints nothing when the builder produces no path; miter_limit defaults to 4 and travels with the
// width in the stroke options.
void stroke(Painter& painter, const PathBuilder& b, float width, const Paint& paint, float miter_limit = 4) {
    if (auto path = b.build()) painter.stroke_path(*path, {width, miter_limit, 0.1f}, paint);
}

void fill(Painter& painter, const PathBuilder& b, const Paint& paint) {
    if (auto path = b.build()) painter.fill_path(*path, paint);
}

// Minimize, Close and an unmaximized Maximize use icons from the set; only Maximize on a maximized
// window falls through to the restore glyph below, drawn on the same icon grid.
void paint_caption_icon(WindowControl control, const Rect& box, Painter& painter, bool maximized) {
    const widgets::IconStyle style{1.9f, kSecondary};
    switch (control) {
        case WindowControl::Minimize: widgets::paint_icon_minimize(style, box, painter); return;
        case WindowControl::Close: widgets::paint_icon_close(style, box, painter); return;
        case WindowControl::Maximize:
            if (!maximized) {
                widgets::paint_icon_maximize(style, box, painter);
                return;
            }
            break;
    }
    // Restore: two overlapping squares.
    const widgets::IconGrid g = widgets::icon_grid(box);
    PathBuilder b;
    // The front square is a closed path on grid 6–15; the back square is an open path along its
    // top and right edges only, from (9, 9) up to (18, 6) and down to (15, 15), so it never
    // crosses the front one.
    b.move_to(g.map(6, 9)).line_to(g.map(15, 9)).line_to(g.map(15, 18)).line_to(g.map(6, 18)).close();
    b.move_to(g.map(9, 9)).line_to(g.map(9, 6)).line_to(g.map(18, 6)).line_to(g.map(18, 15)).line_to(g.map(15, 15));
    // The grid's scale sets the stroke width, with a floor of 1 px.
    stroke(painter, b, std::max(1.0f, style.stroke * g.scale), Rgba::hex(kSecondary));
}

// The paths card: strokes with miters and bevels, curves, even-odd fills and gradient paint.
void paint_paths(const Rect& r, Painter& painter) {
    // Check mark and cross from the icon set.
    widgets::paint_icon_check({1.9f, kGreen}, {r.x, r.y + 4, 40, 40}, painter);
    widgets::paint_icon_close_small({1.9f, kMuted}, {r.x + 44, r.y + 4, 40, 40}, painter);

    // A ring: two circles filled even-odd leave the hole; painted with a gradient.
    PathBuilder ring;
    // Both circles share a centre, so even-odd filling leaves the 11 px hole; the gradient runs
    // corner to corner of the outer circle's 40 px box (x 100 to 140).
    add_circle(ring, {r.x + 120, r.y + 24}, 20);
    add_circle(ring, {r.x + 120, r.y + 24}, 11);
    fill(painter, ring, PointGradient{{r.x + 100, r.y + 4}, {r.x + 140, r.y + 44}, Rgba::hex(kBlue), Rgba::hex(0x8B5CF6)});

    // A pentagram: even-odd leaves its centre empty.
    PathBuilder star;
    for (int i = 0; i < 5; ++i) {
        // Starting at the top (-π/2) and stepping 144° visits every second vertex of a pentagon,
        // so the five lines cross into a star of radius 21.
        const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        Point p{static_cast<float>(r.x + 190 + 21 * std::cos(a)), static_cast<float>(r.y + 26 + 21 * std::sin(a))};
        if (i == 0) {
            star.move_to(p);
        } else {
            star.line_to(p);
        }
    }
    star.close();
    fill(painter, star, Rgba::hex(kAmber));

    // Zigzags: miter joins (limit 4) against the same joins cut to bevels (limit 1).
    for (int row = 0; row < 2; ++row) {
        PathBuilder zig;
        const float y = r.y + 62 + row * 26;
        zig.move_to({r.x + 4, y + 14});
        // Points alternate between y and y + 14 every 14 px, giving right-angle corners; the two
        // rows differ only in colour and miter limit.
        for (int i = 0; i < 5; ++i) zig.line_to({r.x + 18 + i * 14.0f, (i % 2 == 0) ? y : y + 14});
        stroke(painter, zig, 4, Rgba::hex(row == 0 ? kPrimary : kSecondary), row == 0 ? 4.0f : 1.0f);
    }

    // Quadratic and cubic curves.
    PathBuilder wave;
    wave.move_to({r.x + 96, r.y + 104})
        .quadratic_to({r.x + 120, r.y + 52}, {r.x + 144, r.y + 104})
        .cubic_to({r.x + 160, r.y + 140}, {r.x + 196, r.y + 40}, {r.x + 226, r.y + 92});
    stroke(painter, wave, 3, PointGradient{{r.x + 96, 0}, {r.x + 226, 0}, Rgba::hex(kGreen), Rgba::hex(kBlue)});

    // Slider ticks: minor then major segments, as the slider rows paint them.
    const float bottom = r.y + r.height - 1, span = std::max(r.width - 16, 10.0f);
    PathBuilder minor, major;
    for (int i = 0; i <= 14; ++i) {
        const float tx = r.x + 8 + (static_cast<float>(i) / 14) * span;
        PathBuilder& t = (i % 7 == 0) ? major : minor;
        t.move_to({tx, bottom - ((i % 7 == 0) ? 6.0f : 3.5f)}).line_to({tx, bottom});
    }
    stroke(painter, minor, 1.0f, Rgba::hex(kStrongBorder, 144 / 255.0f));
    stroke(painter, major, 1.2f, Rgba::hex(kMuted, 170 / 255.0f));
}

// ---- building blocks ------------------------------------------------------------------------

Element label(std::string s, float size, std::uint16_t weight, std::uint32_t color) {
    return text(std::move(s)).text_size(px(size)).font_weight(weight).text_color(color);
}

// A 16 px medium-weight title above the body, with 12 px gaps and 16 px padding.
Element card(std::string title, std::vector<Element> body) {
    return div()
        .flex_col()
        .gap(px(12))
        .p(px(16))
        .rounded(12)
        .bg(kCard)
        .border(1, kBorder)
        .child(label(std::move(title), 16, 500, kPrimary))
        .children(std::move(body));
}

// Pushes the arguments in order, forwarding each so temporaries are moved in; an initializer list
// would require copying them.
template <class... E>
std::vector<Element> elements(E&&... e) {
    std::vector<Element> out;
    (out.push_back(std::forward<E>(e)), ...);
    return out;
}

Element row() { return div().flex_row().flex_wrap().items_center().gap(px(12)); }

// SliderDemo supplies the slider values, set(), and dragging_slider with the press origin and
// width that drag_to reads. page selects the body, chip and segment hold the chosen indices of the
// two button groups, switch_on the toggle, and scroll is handed to the scroll list's track_scroll.
struct GalleryView : SliderDemo {
    Page page = Page::Framework;
    int chip = 0;
    bool switch_on = true;
    int segment = 0;
    ScrollHandle scroll;

    // Sets `field` to `index` when clicked.
    MouseListener choose(int GalleryView::*field, int index, ViewContext<GalleryView>& cx) {
        return cx.listener([field, index](GalleryView& v, const MouseEvent&, EventContext&, auto& vcx) {
            v.*field = index;
            vcx.notify();
        });
    }

    Element chip_element(int index, const char* name, ViewContext<GalleryView>& cx) {
        // Ids carry the index so each chip gets its own id.
        return widgets::chip(fmt::format("gallery-chip-{}", index), name, chip == index).on_click(choose(&GalleryView::chip, index, cx));
    }

    Element segment_button(int index, const char* name, ViewContext<GalleryView>& cx) {
        return widgets::segment_button(fmt::format("gallery-seg-{}", index), name, segment == index)
            .on_click(choose(&GalleryView::segment, index, cx));
    }

    Element toggle(ViewContext<GalleryView>& cx) {
        return widgets::toggle_switch("gallery-switch", switch_on)
            .on_click(cx.listener([](GalleryView& v, const MouseEvent&, EventContext&, auto& vcx) {
                v.switch_on = !v.switch_on;
                vcx.notify();
            }));
    }

    // The page selector: one segment per page.
    Element page_tabs(ViewContext<GalleryView>& cx) {
        // Tabs follow kPages order; the one equal to page is drawn selected.
        Element tabs = div().flex_row().items_center().gap(px(4)).ml(px(12));
        for (Page p : kPages) {
            tabs.child(widgets::segment_button(page_tab_id(p), page_name(p), p == page)
                           .on_click(cx.listener([p](GalleryView& v, const MouseEvent&, EventContext&, auto& vcx) {
                               v.page = p;
                               vcx.notify();
                           })));
        }
        return tabs;
    }

    // Sliders: the press starts a drag (the widgets' rule); moves carry it on until the release.
    void commit_slider(ui::widgets::SliderKind kind, float x, ViewContext<GalleryView>& cx) {
        set(kind, x);
        cx.notify();
    }
    // Ignored unless a slider press started a drag. A move that arrives with the left button up
    // ends the drag without setting a value; otherwise the pointer's x becomes a fraction of the
    // slider width measured from the origin saved at the press, and that value is set.
    void drag_to(const MouseEvent& e, ViewContext<GalleryView>& cx) {
        if (dragging_slider == ui::widgets::kNoSlider) return;
        if (!e.left_down) {
            dragging_slider = ui::widgets::kNoSlider;
            return;
        }
        const auto kind = static_cast<ui::widgets::SliderKind>(dragging_slider);
        commit_slider(kind, ui::widgets::press_fraction(e.position.x, {slider_drag_origin_x, 0, slider_drag_width, 0}), cx);
    }

    Element page_body(ViewContext<GalleryView>& cx) {
        // The Framework page breaks out to the three-column layout below; sliders_page takes the
        // view and context for its drag handlers, the other pages take neither.
        switch (page) {
            case Page::Framework: break;
            case Page::Controls: return controls_page();
            case Page::Rows: return rows_page();
            case Page::Sliders: return sliders_page(*this, cx);
            case Page::Icons: return icons_page();
            case Page::Illustration: return illustration_page();
        }
        // Fixed 330 px and 300 px columns flank a flexible middle whose zero minimum width lets it
        // shrink below its content.
        return div()
            .flex_1()
            .min_h(px(0))
            .flex_row()
            .items_start()
            .gap(px(16))
            .p(px(16))
            .bg(kSidebar)
            .child(div().w(px(330)).shrink_0().flex_col().gap(px(16)).child(type_card()))
            .child(div().flex_1().min_w(px(0)).flex_col().gap(px(16)).child(surfaces_card(cx)).child(clipping_card()))
            .child(div().w(px(300)).shrink_0().flex_col().gap(px(16)).child(paths_card()).child(scroll_card()));
    }

    Element title_bar(Window& window, ViewContext<GalleryView>& cx) {
        // is_maximized is read when the title bar is built and the bool is captured by the
        // painter, so the icon shows the state at the latest render. Hover turns Close red and the
        // other buttons kControl.
        auto caption = [&window](WindowControl control, const char* id) {
            const bool maximized = window.is_maximized();
            Element e = div()
                            .id(id)
                            .w(px(44))
                            .h_full()
                            .flex_row()
                            .items_center()
                            .justify_center()
                            .window_control(control)
                            .hover([control](Style& s) { s.background = Rgba::hex(control == WindowControl::Close ? 0xC42B1C : kControl); })
                            .child(canvas(nullptr, [control, maximized](const Rect& b, Painter& p) {
                                       paint_caption_icon(control, b, p, maximized);
                                   }).size(px(14)));
            return e;
        };
        return div()
            .id("gallery-titlebar")
            .flex_row()
            .items_center()
            .h(px(36))
            .shrink_0()
            .bg(kDeepest)
            .border_b(1)
            .border_color(kBorder)
            .window_drag_area()
            .child(div()
                       .flex_row()
                       .items_center()
                       .gap(px(10))
                       .pl(px(14))
                       .flex_1()
                       .child(canvas(nullptr,
                                     [](const Rect& b, Painter& p) {
                                         // A circle filling its 14 px canvas, with a gradient from
                                         // its top-left to its bottom-right corner.
                                         PathBuilder dot;
                                         add_circle(dot, {b.x + b.width / 2, b.y + b.height / 2}, b.width / 2);
                                         fill(p, dot, PointGradient{{b.x, b.y}, {b.right(), b.bottom()}, Rgba::hex(kBlue), Rgba::hex(kAccent)});
                                     })
                                  .size(px(14)))
                       .child(label(kTitle, 13, 500, kSecondary))
                       .child(page_tabs(cx)))
            .child(caption(WindowControl::Minimize, "titlebar-min"))
            .child(caption(WindowControl::Maximize, "titlebar-max"))
            .child(caption(WindowControl::Close, "titlebar-close"));
    }

    Element type_card() {
        std::vector<Element> lines;
        // The same line at four weights, then mono lines at the same four weights.
        for (std::uint16_t weight : {400, 500, 600, 700}) {
            lines.push_back(label(fmt::format("DM Sans {} — Radial deadzone · 30 °", weight), 15, weight, kPrimary));
        }
        for (std::uint16_t weight : {400, 500, 600, 700}) {
            lines.push_back(label(fmt::format("Mono {}  0.35 → 1.00 … 255", weight), 13, weight, kSecondary).font_family(kMono));
        }
        lines.push_back(div()
                            .w_full()
                            .p(px(10))
                            .rounded(8)
                            .bg(kInset)
                            .border(1, kBorder)
                            .child(label("Wrapped text breaks at spaces so no line is wider than its box; a word "
                                         "longer than the box, like Supercalifragilistic, stays whole.",
                                         13, 400, kSecondary)));
        lines.push_back(div()
                            .w_full()
                            .text_align(TextAlign::Center)
                            .child(label("Centred lines · of different\nwidths — one block", 13, 500, kMuted)));
        return card("Type", std::move(lines));
    }

    Element surfaces_card(ViewContext<GalleryView>& cx) {
        std::vector<Element> body;
        Element swatches = row();
        const std::array<std::pair<float, std::array<std::uint32_t, 2>>, 4> gradients{{
            {90, {0xFF0000, 0xFFFF00}},
            {180, {0x363C48, 0x181B22}},
            {45, {kBlue, 0x8B5CF6}},
            {165, {0xEAEFF6, 0xBFC7D6}},
        }};
        // Each swatch pairs a gradient angle and two stops with a label of the angle.
        for (const auto& [angle, stops] : gradients) {
            swatches.child(div()
                               .flex_col()
                               .items_center()
                               .gap(px(6))
                               .child(div().size(px(64)).rounded(12).bg_gradient(angle, stops[0], stops[1]).border(1, kStrongBorder))
                               .child(label(fmt::format("{}°", angle), 12, 400, kMuted).font_family(kMono)));
        }
        body.push_back(std::move(swatches));

        Element shadows = row().gap(px(20)).py(px(6));
        const std::array<BoxShadow, 3> kinds{{
            {Rgba::hex(0x000000, 0.55f), {0, 2}, 4, 0},
            {Rgba::hex(0x000000, 0.7f), {0, 10}, 20, 0},
            {Rgba::hex(kBlue, 0.6f), {0, 0}, 18, 2},
        }};
        for (const BoxShadow& s : kinds) {
            shadows.child(div()
                              .w(px(88))
                              .h(px(52))
                              .rounded(10)
                              .bg(kControl)
                              .border(1, kStrongBorder)
                              .shadow(s)
                              .flex_row()
                              .items_center()
                              .justify_center()
                              .child(label(fmt::format("blur {}", static_cast<int>(s.blur)), 12, 400, kSecondary)));
        }
        body.push_back(std::move(shadows));

        body.push_back(row()
                           .child(chip_element(0, "Passthrough", cx))
                           .child(chip_element(1, "Xbox 360", cx))
                           .child(chip_element(2, "DualShock 4", cx))
                           .child(toggle(cx)));
        body.push_back(row()
                           .gap(px(4))
                           .child(segment_button(0, "Processed", cx))
                           .child(segment_button(1, "Raw", cx))
                           .child(div().w(px(8)))
                           .child(widgets::danger_button("gallery-danger", "Reset all")));
        // Four different border widths, one per side, which the label lists.
        Edges sides{1, 2, 4, 8};
        // The second item is a 62 % bar clipped to its rounded track by overflow_hidden.
        body.push_back(row()
                           .child(div()
                                      .w(px(120))
                                      .h(px(44))
                                      .rounded(10)
                                      .bg(kInset)
                                      .border_widths(sides)
                                      .border_color(kBlue)
                                      .flex_row()
                                      .items_center()
                                      .justify_center()
                                      .child(label("1 · 2 · 4 · 8", 12, 400, kSecondary).font_family(kMono)))
                           .child(div().w(px(120)).h(px(8)).rounded(9999).bg(kInset).border(1, kStrongBorder).overflow_hidden().child(
                               div().w(pct(62)).h_full().rounded(9999).bg(kGreen))));
        return card("Surfaces", std::move(body));
    }

    Element clipping_card() {
        // A rounded container clipping an oversized gradient child and a text that runs out of it.
        Element clipped = div()
                              .relative()
                              .w(px(150))
                              .h(px(84))
                              .rounded(16)
                              .overflow_hidden()
                              .bg(kInset)
                              .border(1, kStrongBorder)
                              .child(div().absolute().left(px(-30)).top(px(34)).w(px(220)).h(px(120)).rounded(40).bg_gradient(135, 0xF97316, 0x8B5CF6))
                              .child(div().absolute().left(px(12)).top(px(10)).child(label("Clipped to 16 px corners", 13, 500, kPrimary).whitespace_nowrap()));
        // The hue strip: six gradient segments inside a pill that clips them.
        Element hue = div().w(px(180)).h(px(12)).rounded(9999).border(1, kStrongBorder).overflow_hidden().flex_row();
        // Seven stops make six segments; each segment ends on the colour the next begins with, and
        // the last stop repeats the first, so the strip shows no seams.
        const std::array<std::uint32_t, 7> hues{0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFF0000};
        for (std::size_t i = 0; i + 1 < hues.size(); ++i) hue.child(div().flex_1().h_full().bg_gradient(90, hues[i], hues[i + 1]));
        // Opacity on a group: the overlap shows the upper square only.
        Element faded = div()
                            .relative()
                            .w(px(84))
                            .h(px(60))
                            .opacity(0.5f)
                            .child(div().absolute().left(px(0)).top(px(0)).size(px(44)).rounded(8).bg(0xE56B6F))
                            .child(div().absolute().left(px(28)).top(px(16)).size(px(44)).rounded(8).bg(kBlue));
        return card("Clipping & opacity",
                    elements(row().items_start().child(std::move(clipped)).child(div().flex_col().gap(px(14)).child(std::move(hue)).child(std::move(faded)))));
    }

    Element paths_card() {
        // paint_paths draws into a full-width canvas 150 px tall.
        return card("Paths", elements(canvas(nullptr, paint_paths).w_full().h(px(150))));
    }

    Element scroll_card() {
        Element list = div()
                           .id(kScrollListId)
                           .flex_col()
                           .gap(px(2))
                           .p(px(4))
                           .h(px(214))
                           .rounded(8)
                           .bg(kInset)
                           .border(1, kBorder)
                           .overflow_y_scroll()
                           .track_scroll(scroll);
        // 24 rows of 30 px with 2 px gaps need 766 px, far more than the 214 px box, so the list
        // scrolls; odd rows use kSidebar, even ones kInset, and the right label runs from 0.01 to
        // 0.30.
        for (int i = 1; i <= 24; ++i) {
            list.child(div()
                           .id(fmt::format("gallery-row-{}", i))
                           .flex_row()
                           .items_center()
                           .justify_between()
                           .h(px(30))
                           .shrink_0()
                           .px(px(10))
                           .rounded(6)
                           .bg(i % 2 ? kSidebar : kInset)
                           .cursor_pointer()
                           .hover([](Style& s) { s.background = Rgba::hex(kControl); })
                           .child(label(fmt::format("Profile {}", i), 13, 400, kSecondary))
                           .child(label(fmt::format("{:.2f}", i * 0.0125), 12, 400, kMuted).font_family(kMono)));
        }
        // The painter holds its own copy of the handle and reads the bounds and offsets when it
        // paints, not when the card is built.
        ScrollHandle handle = scroll;
        // A thin scrollbar painted from the scroll handle.
        Element bar = canvas(nullptr, [handle](const Rect& b, Painter& p) {
                          const Rect view = handle.bounds();
                          const float max = handle.max_offset().height;
                          // Nothing is drawn when the content fits or the view has no height.
                          if (max <= 0 || view.height <= 0) return;
                          const float content = view.height + max;
                          // The thumb takes the visible share of the bar, at least 24 px, and
                          // moves by scrolled distance over the maximum. E.g. view 214, max 552
                          // (content 766), bar 206: thumb = 206 · 214 / 766 ≈ 57.6, and offset y
                          // -276 gives t 0.5, so the thumb starts about 74 px down.
                          const float thumb = std::max(24.0f, b.height * view.height / content);
                          const float t = std::clamp(-handle.offset().y / max, 0.0f, 1.0f);
                          Quad q;
                          q.bounds = {b.x, b.y + t * (b.height - thumb), b.width, thumb};
                          q.corner_radius = b.width / 2;
                          q.background = Rgba::hex(kStrongBorder);
                          p.paint_quad(q);
                      })
                          .absolute()
                          .right(px(3))
                          .top(px(4))
                          .bottom(px(4))
                          .w(px(4));
        return card("Scrolling", elements(div().relative().child(std::move(list)).child(std::move(bar))));
    }

    // The root carries the drag handlers: every mouse move goes to drag_to, and a left release
    // inside or outside the root clears dragging_slider, so a drag ends wherever the button comes
    // up. The release handlers change no rendered value and do not notify.
    Element render(Window& window, ViewContext<GalleryView>& cx) {
        return div()
            .size_full()
            .flex_col()
            .bg(kDeepest)
            .font_family("DM Sans")
            .text_color(kPrimary)
            .on_mouse_move(cx.listener([](GalleryView& v, const MouseEvent& e, EventContext&, auto& vcx) { v.drag_to(e, vcx); }))
            .on_mouse_up(MouseButton::Left, cx.listener([](GalleryView& v, const MouseEvent&, EventContext&, auto&) {
                v.dragging_slider = ui::widgets::kNoSlider;
            }))
            .on_mouse_up_out(MouseButton::Left, cx.listener([](GalleryView& v, const MouseEvent&, EventContext&, auto&) {
                v.dragging_slider = ui::widgets::kNoSlider;
            }))
            .child(title_bar(window, cx))
            .child(page_body(cx));
    }
};

// The window icon: a rounded gradient tile with a check mark.
Image make_icon() {
    // A 32 px tile with 8 px corners and a 135° blue-to-accent gradient, with a white check inset
    // 4 px.
    return render_offscreen({32, 32}, [](Painter& p) {
        Quad q;
        q.bounds = {0, 0, 32, 32};
        q.corner_radius = 8;
        q.gradient = LinearGradient{135, Rgba::hex(kBlue), Rgba::hex(kAccent)};
        p.paint_quad(q);
        widgets::paint_icon_check({3, 0xFFFFFF}, {4, 4, 24, 24}, p);
    });
}

}  // namespace

// The page is set before the window opens, so the first render already shows it; the window's
// builder returns the same view each time it runs. An icon is set only if the offscreen render
// returned pixels.
Result<std::shared_ptr<Window>, WindowError> open_gallery(App& app, Size size, bool visible, Page page) {
    WindowOptions options;
    options.title = kTitle;
    options.size = size;
    options.min_size = kMinimumSize;
    options.visible = visible;
    Image icon = make_icon();
    if (!icon.rgba.empty()) options.icon = std::move(icon);
    View<GalleryView> view = app.new_view<GalleryView>();
    view->page = page;
    return app.open_window(options, [view](Window&, App&) { return view.any(); });
}

}  // namespace tindrale::gui::gallery
