/*
 * Paints the controller illustration from an IllustrationState in a 430 × 228 design box, fitted
 * and centred in the bounds, with artwork coordinates mapped through IllustrationLayout.
 * paint_illustration_part draws one IllustrationPart, and whole paints walk kIllustrationParts in
 * order. The Under, Body and stick-well layers can go through IllustrationCache, which keeps each
 * one as an image keyed by the values it reads. Triggers, trigger bars, rumble, touches and stick
 * caps are painted live. illustration_part_key hashes what each part reads, so one canvas per part
 * can repaint on its own.
 */
#include "ui/widgets/illustration.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "common/saturate.h"
#include "protocol/input.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/path_shapes.h"

namespace tindrale::ui::widgets {

namespace {

using gui::PathBuilder;
using gui::Rgba;

using namespace colour;

// Whatever the rounding yields is clamped to 0..255: 300.4 gives 255 and −3 gives 0.
std::uint8_t byte_of(float v) {
    return static_cast<std::uint8_t>(std::clamp(common::saturate_round<int>(v), 0, 255));
}

// Packs as 0xRRGGBB with red in the high byte, the opposite order from hsv_to_rgb.
std::uint32_t rgb_of(float r, float g, float b) {
    return static_cast<std::uint32_t>(byte_of(r)) << 16 | static_cast<std::uint32_t>(byte_of(g)) << 8 | byte_of(b);
}

// One painting session: the painter and the layout.
struct Canvas {
    // Canvas borrows the painter and layout of one paint call. Each helper builds its own path,
    // and a builder that yields no path paints nothing.
    gui::Painter& painter;
    const IllustrationLayout& layout;

    // Widths are given in design units and scaled with the layout, but never thinner than 0.75 px:
    // 0.65 at scale 0.5 gives 0.325, which is raised to 0.75.
    float pen(float design_width) const { return std::max(design_width * layout.scale, 0.75f); }

    void fill(const PathBuilder& b, const Rgba& colour) const {
        if (auto path = b.build()) painter.fill_path(*path, colour);
    }
    void fill(const PathBuilder& b, const gui::LinearGradient& gradient) const {
        // The gradient box is the path's own bounds, so each shape gets the full gradient rather
        // than a slice of one across the canvas.
        if (auto path = b.build()) painter.fill_path(*path, gui::box_gradient(path->bounds(), gradient));
    }
    void stroke(const PathBuilder& b, float design_width, const Rgba& colour) const {
        if (auto path = b.build()) painter.stroke_path(*path, {pen(design_width), 4.0f, 0.1f}, colour);
    }

    // dy is added to every y in artwork units before mapping. Pressed parts pass a positive dy to
    // draw lower.
    PathBuilder table(OutlineTable t, float dy = 0) const {
        PathBuilder b;
        append_outline_commands(b, layout, t, dy);
        return b;
    }
    PathBuilder circle(float cx, float cy, float r) const {
        PathBuilder b;
        add_outline_circle(b, layout, cx, cy, r);
        return b;
    }
    // Maps artwork coordinates; the fixed marks, arcs and glyphs below are given in them.
    gui::Point a(float x, float y) const { return layout.artwork(x, y); }
};

// Fixed open paths in artwork units: a move and one cubic.
void add_arc(PathBuilder& b, const Canvas& c, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
             float y3) {
    b.move_to(c.a(x0, y0)).cubic_to(c.a(x1, y1), c.a(x2, y2), c.a(x3, y3));
}

// Colours for the light parts: kConnected is used when any_controller is set and kDisconnected
// when it is not. The int fields are alphas from 0 to 255 passed to alpha255.
struct Palette {
    std::uint32_t wing0, wing1;
    int wing_highlight_alpha;
    std::uint32_t wing_outline;
    int glow_alpha, core_alpha;
    std::uint32_t touchpad0, touchpad1, touchpad_outline;
    int led_alpha;
    std::uint32_t small0, small1, small_outline, marks;
    std::uint32_t arrow0, arrow1, arrow_outline, glyph;
    std::uint32_t face0, face1, face_outline, symbol;
};

constexpr Palette kConnected{0xEAEFF6, 0xBFC7D6, 117, 0x8D97AA, 200, 255, 0xE8EDF5, 0xCFD7E5, 0x97A1B3, 255,
                             0xDFE5EF, 0xB5BFCE, 0x838E9F, 0x5A6476, 0xF1F4FA, 0xC6CFDE, 0x8F99AB, 0x626C7E,
                             0xF1F5FA, 0xC5CEDE, 0x8C96A8, 0x4C5566};
constexpr Palette kDisconnected{0xD8DFE9, 0xB2BBCB, 74,  0x818B9E, 152, 216, 0xD7DEE8, 0xBEC7D6, 0x8791A4, 204,
                                0xD0D7E3, 0xAAB4C5, 0x7A8496, 0x555F70, 0xE2E7F0, 0xBCC5D5, 0x858FA1, 0x5B6576,
                                0xE3E8F1, 0xBCC5D5, 0x848EA0, 0x525B6C};

// True when bit n, counting from 0 at the low end, of buttons is set.
bool bit(std::uint32_t buttons, int n) { return (buttons >> n) & 1u; }

// Layer 11: the lightbar strips.
void paint_lightbar(const Canvas& c, const IllustrationState& s, const Palette& pal) {
    // Without the override the strips always show the fixed default colour. With it, the
    // snapshot's colour is used when lightbar_lit is set, and the configured lightbar_rgb
    // otherwise.
    std::uint32_t colour = 0x3B82F6;
    if (s.override_lightbar) {
        const auto& rgb = s.snapshot.lightbar_lit ? s.snapshot.lightbar : s.lightbar_rgb;
        colour = static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
        // Black counts as off: one thin grey stroke replaces the two coloured layers.
        if (colour == 0) {
            stroke_controller_part(c.painter, 1.625f, Rgba::hex(0x363D4A), c.layout);
            return;
        }
    }
    // The wide stroke uses glow_alpha and the narrow one core_alpha, drawn in that order so the
    // narrow one lies on top.
    stroke_controller_part(c.painter, 3.25f, alpha255(colour, pal.glow_alpha), c.layout);
    stroke_controller_part(c.painter, 1.56f, alpha255(colour, pal.core_alpha), c.layout);
}

// Layers 12 and 13: touchpad and texture.
void paint_touchpad(const Canvas& c, const IllustrationState& s, const Palette& pal) {
    const auto& snap = s.snapshot;
    const bool clicked = bit(snap.buttons, 13);
    const bool lighting = s.zone == IllustrationZone::Lighting;
    std::uint32_t g0 = pal.touchpad0, g1 = pal.touchpad1, outline = pal.touchpad_outline;
    // The Edge draws a dark pad whatever the palette, with its own clicked and unclicked
    // gradients. Otherwise a click swaps only the fill gradient and keeps the palette outline.
    if (snap.is_edge) {
        g0 = clicked ? 0x313847 : 0x282D38;
        g1 = clicked ? 0x1D222D : 0x161920;
        outline = 0x4B5364;
    } else if (clicked) {
        g0 = 0xD3DDF0;
        g1 = 0xB8C7E2;
    }
    // A click or the Lighting page outlines the pad in blue with a thicker stroke. A click also
    // lowers the pad by 1.4 units.
    const bool blue = clicked || lighting;
    const float dy = clicked ? 1.4f : 0.0f;
    fill_outline_gradient(c.painter, gradient_between(180, g0, g1), c.layout, TOUCHPAD_OUTLINE, dy);
    c.stroke(c.table(TOUCHPAD_OUTLINE, dy), blue ? 1.04f : 0.6825f, Rgba::hex(blue ? kBlue : outline));

    PathBuilder dots;
    // The texture is 4 rows of 9 dots, 33 units apart from x = 324 to 588, collected in one path
    // and filled once.
    for (float y : {186.0f, 218.0f, 250.0f, 282.0f}) {
        for (int i = 0; i < 9; ++i) add_outline_circle(dots, c.layout, 324.0f + 33.0f * static_cast<float>(i), y, 1.5f);
    }
    c.fill(dots, snap.is_edge ? alpha255(0xB8C4DA, 38) : alpha255(0x475266, 29));
}

// Layer 14: the touches on the touchpad.
void paint_touches(const Canvas& c, const IllustrationState& s) {
    // Touch coordinates are scaled from 1920 × 1080 into the pad's rectangle at (286, 166), 336
    // wide and 144 high; larger values pin to the far edge. A touch at (960, 540) lands at (454,
    // 238).
    for (const auto& t : s.snapshot.touch) {
        if (!t.active) continue;
        const float x = 286.0f + std::min(static_cast<float>(t.x) / 1920.0f, 1.0f) * 336.0f;
        const float y = 166.0f + std::min(static_cast<float>(t.y) / 1080.0f, 1.0f) * 144.0f;
        // Each active touch is a blue ring of radius 14 around a filled dot of radius 7.
        c.stroke(c.circle(x, y, 14), 1.04f, Rgba::hex(kBlue));
        c.fill(c.circle(x, y, 7), Rgba::hex(kBlue));
    }
}

// Layers 17 and 18: Create and Options with their marks.
void paint_small_buttons(const Canvas& c, const IllustrationState& s, const Palette& pal) {
    const std::pair<OutlineTable, bool> buttons[] = {{CREATE_BUTTON_OUTLINE, bit(s.snapshot.buttons, 8)},
                                                     {OPTIONS_BUTTON_OUTLINE, bit(s.snapshot.buttons, 9)}};
    // A pressed button swaps its gradient and outline to blue but is not shifted.
    for (const auto& [table, pressed] : buttons) {
        fill_outline_gradient(c.painter,
                              pressed ? gradient_between(180, kBlue, kAccent) : gradient_between(180, pal.small0, pal.small1),
                              c.layout, table, 0);
        c.stroke(c.table(table), 0.65f, Rgba::hex(pressed ? kBlue : pal.small_outline));
    }
    // Three short slanted strokes by the first button and three horizontal lines by the second,
    // stroked together as one path.
    PathBuilder marks;
    marks.move_to(c.a(220, 182)).line_to(c.a(216.5f, 173.5f));
    marks.move_to(c.a(227.5f, 180.5f)).line_to(c.a(227.5f, 171.5f));
    marks.move_to(c.a(235, 182)).line_to(c.a(238.5f, 173.5f));
    for (float y : {172.5f, 178.5f, 184.5f}) marks.move_to(c.a(679, y)).line_to(c.a(693, y));
    c.stroke(marks, 0.7475f, Rgba::hex(pal.marks));
}

// Layers 19 and 20: the d-pad.
void paint_dpad(const Canvas& c, const IllustrationState& s, const Palette& pal) {
    // A faint shadow disc sits under the d-pad. On the Buttons page a blue ring of radius 72 is
    // drawn around it.
    c.fill(c.circle(158.7f, 295.5f, 69), alpha255(0x0E1117, 16));
    if (s.zone == IllustrationZone::Buttons) c.stroke(c.circle(158.7f, 295.5f, 72), 1.04f, alpha255(kBlue, 149));

    const protocol::HatDirections dpad = protocol::directions_of_hat(s.snapshot.hat);
    struct Arrow {
        OutlineTable table;
        bool pressed;
        gui::Point glyph[3];
    };
    // Each glyph is a triangle pointing away from the d-pad centre (158.7, 295.5); the up arrow's
    // tip is at y 244, above its base at 253.8.
    const Arrow arrows[] = {
        {DPAD_UP_OUTLINE, dpad.up, {{158.7f, 244}, {164.8f, 253.8f}, {152.6f, 253.8f}}},
        {DPAD_DOWN_OUTLINE, dpad.down, {{158.7f, 347}, {164.8f, 337.2f}, {152.6f, 337.2f}}},
        {DPAD_LEFT_OUTLINE, dpad.left, {{107.2f, 295.5f}, {117, 289.4f}, {117, 301.6f}}},
        {DPAD_RIGHT_OUTLINE, dpad.right, {{210.2f, 295.5f}, {200.4f, 289.4f}, {200.4f, 301.6f}}},
    };
    for (const Arrow& arrow : arrows) {
        // Unpressed, a dark copy 2.8 units lower is drawn as a shadow. Pressed, the arrow drops
        // 1.8 units without that shadow, and its glyph moves with it.
        const float dy = arrow.pressed ? 1.8f : 0.0f;
        if (!arrow.pressed) c.fill(c.table(arrow.table, 2.8f), alpha255(0x000000, 36));
        fill_outline_gradient(c.painter,
                              arrow.pressed ? gradient_between(170, kBlue, kAccent)
                                            : gradient_between(165, pal.arrow0, pal.arrow1),
                              c.layout, arrow.table, dy);
        c.stroke(c.table(arrow.table, dy), 0.65f, Rgba::hex(arrow.pressed ? kBlue : pal.arrow_outline));
        PathBuilder glyph;
        glyph.move_to(c.a(arrow.glyph[0].x, arrow.glyph[0].y + dy))
            .line_to(c.a(arrow.glyph[1].x, arrow.glyph[1].y + dy))
            .line_to(c.a(arrow.glyph[2].x, arrow.glyph[2].y + dy))
            .close();
        c.fill(glyph, Rgba::hex(arrow.pressed ? kOnAccent : pal.glyph));
    }
}

// Layer 24: the Edge's indicator pads.
void paint_edge_pads(const Canvas& c, std::uint32_t buttons) {
    // Each pad lights if either of its two bits is set: the left pad reads bits 15 and 17, the
    // right pad 16 and 18.
    const std::pair<float, bool> pads[] = {{276.0f, bit(buttons, 15) || bit(buttons, 17)},
                                           {597.0f, bit(buttons, 16) || bit(buttons, 18)}};
    for (const auto& [x, lit] : pads) {
        PathBuilder b;
        // add_edge_pad_outline fixes y = 502 and the 39 × 14 size with radius 5; only x differs
        // between the pads.
        add_edge_pad_outline(b, c.layout, x);
        c.fill(b, lit ? gradient_between(180, kBlue, kAccent) : gradient_between(180, 0x454D5C, 0x242933));
        c.stroke(b, 0.585f, Rgba::hex(lit ? kBlue : 0x636C7E));
    }
}

}  // namespace

// Both stick pairs are centred at 128, the hat is 8 and the battery state is Unknown. Everything
// else stays zero from value-initialisation.
engine::ControllerSnapshot neutral_snapshot() {
    engine::ControllerSnapshot s{};
    s.raw_sticks = {128, 128, 128, 128};
    s.sticks = {128, 128, 128, 128};
    s.hat = 8;
    s.battery_state = protocol::BatteryState::Unknown;
    return s;
}

// The same fitting as icon_grid for a 430 × 228 box. An 860 × 600 rect gives s = min(2, 2.63) = 2
// and an offset of y + (600 − 456) / 2 = y + 72.
IllustrationLayout fit_illustration(const gui::Rect& b) {
    const float w = std::max(b.width, 1.0f), h = std::max(b.height, 1.0f);
    const float s = std::min(w / 430.0f, h / 228.0f);
    return {b.x + (w - 430.0f * s) / 2, b.y + (h - 228.0f * s) / 2, s};
}

// Each table command becomes one builder call. dy is added to every y, control points included, so
// the outline shifts without changing shape.
void append_outline_commands(PathBuilder& b, const IllustrationLayout& l, OutlineTable table, float dy) {
    for (const OutlineCommand& c : table) {
        switch (c.kind) {
            case OutlineCommandKind::MoveTo: b.move_to(l.artwork(c.x0, c.y0 + dy)); break;
            case OutlineCommandKind::LineTo: b.line_to(l.artwork(c.x0, c.y0 + dy)); break;
            case OutlineCommandKind::CubicTo:
                b.cubic_to(l.artwork(c.x0, c.y0 + dy), l.artwork(c.x1, c.y1 + dy), l.artwork(c.x2, c.y2 + dy));
                break;
            case OutlineCommandKind::Close: b.close(); break;
        }
    }
}

// Circles are mapped in artwork units. add_design_rounded_rect maps design units instead, which
// the trigger bars use.
void add_outline_circle(PathBuilder& b, const IllustrationLayout& l, float cx, float cy, float r) {
    detail::append_circle(b, [&l](float x, float y) { return l.artwork(x, y); }, cx, cy, r);
}

void add_design_rounded_rect(PathBuilder& b, const IllustrationLayout& l, float x, float y, float w, float h, float r) {
    detail::append_rounded_rect(b, [&l](float px, float py) { return l.design(px, py); }, x, y, w, h, r);
}

// Only x varies between pads; y, size and radius are fixed here in artwork units.
void add_edge_pad_outline(PathBuilder& b, const IllustrationLayout& l, float x) {
    detail::append_rounded_rect(b, [&l](float px, float py) { return l.artwork(px, py); }, x, 502, 39, 14, 5);
}

// The two stops sit at positions 0 and 1 of the gradient.
gui::LinearGradient gradient_between(float angle, std::uint32_t stop0, std::uint32_t stop1) {
    return {angle, Rgba::hex(stop0), Rgba::hex(stop1), 0, 1};
}

// Lets code with only a painter and a layout use Canvas's gradient fill. The fill spans the
// outline's own bounds.
void fill_outline_gradient(gui::Painter& painter, const gui::LinearGradient& gradient, const IllustrationLayout& layout,
                           OutlineTable table, float dy) {
    const Canvas c{painter, layout};
    c.fill(c.table(table, dy), gradient);
}

// dy is added to cy before the circle is built.
void fill_circle_gradient(gui::Painter& painter, const gui::LinearGradient& gradient, const IllustrationLayout& layout,
                          float cx, float cy, float dy, float r) {
    const Canvas c{painter, layout};
    c.fill(c.circle(cx, cy + dy, r), gradient);
}

// Radius 27.5 is the inner dish that paint_stick_cap fills.
void stroke_stick_dish(gui::Painter& painter, float width, Rgba colour, const IllustrationLayout& layout, float cx,
                       float cy) {
    const Canvas c{painter, layout};
    c.stroke(c.circle(cx, cy, 27.5f), width, colour);
}

// The two lightbar strips, mirrored about artwork x = 453 (249.5 + 656.5 = 906), each a line down
// and then a cubic curving inward. Both are stroked in one call, so the glow and the core are each
// a single stroke.
void stroke_controller_part(gui::Painter& painter, float width, Rgba colour, const IllustrationLayout& layout) {
    const Canvas c{painter, layout};
    PathBuilder b;
    b.move_to(c.a(249.5f, 166)).line_to(c.a(275, 296)).cubic_to(c.a(279, 314), c.a(291, 324), c.a(310, 326.5f));
    b.move_to(c.a(656.5f, 166)).line_to(c.a(631, 296)).cubic_to(c.a(627, 314), c.a(615, 324), c.a(596, 326.5f));
    c.stroke(b, width, colour);
}

// Side 0 is the left bar at design x 20; any other value is the right bar at 398.
float trigger_bar_x(int side) { return side == 0 ? 20.0f : 398.0f; }

// The track runs from design y 34 to 182. The five ticks are 34 units apart, just right of the
// left track (x 34 to 37, past its edge at 32) and just left of the right track (x 393 to 396).
void paint_trigger_track(gui::Painter& painter, const IllustrationLayout& l, int side, bool highlighted) {
    const Canvas c{painter, l};
    const float x = trigger_bar_x(side);
    PathBuilder track;
    add_design_rounded_rect(track, l, x, 34, 12, 148, 5);
    c.fill(track, Rgba::hex(kInset));
    c.stroke(track, highlighted ? 1.4f : 1.0f, Rgba::hex(highlighted ? kBlue : kStrongBorder));
    PathBuilder ticks;
    const float tx = side == 0 ? 34.0f : 393.0f;
    for (float y : {40.0f, 74.0f, 108.0f, 142.0f, 176.0f}) ticks.move_to(l.design(tx, y)).line_to(l.design(tx + 3, y));
    c.stroke(ticks, 0.9f, Rgba::hex(kStrongBorder));
}

// The fill grows up from y 180: pull 255 spans 36 to 180, and pull 128 starts near 107.7. Below 1%
// nothing is drawn, and any drawn fill is at least 3 units tall.
void paint_trigger_fill(gui::Painter& painter, const IllustrationLayout& l, int side, std::uint8_t pull) {
    const Canvas c{painter, l};
    const float n = std::min(static_cast<float>(pull) / 255.0f, 1.0f);
    if (n > 0.01f) {
        PathBuilder fill;
        add_design_rounded_rect(fill, l, trigger_bar_x(side) + 2, 180 - 144 * n, 8, std::max(144 * n, 3.0f), 3);
        c.fill(fill, Rgba::hex(kBlue));
    }
}

// Pull k from 0 to 1 lowers the trigger by up to 15 units and raises each channel of the two stops
// and the outline by its own amount. At k = 1 the top stop is rgb_of(88, 152, 250).
void paint_trigger(gui::Painter& painter, const IllustrationLayout& l, OutlineTable table, std::uint8_t pull,
                   bool highlighted) {
    const Canvas c{painter, l};
    const float k = std::min(static_cast<float>(pull) / 255.0f, 1.0f);
    const float dy = 15 * k;
    fill_outline_gradient(painter,
                          {180, Rgba::hex(rgb_of(54 + 34 * k, 60 + 92 * k, 72 + 178 * k)),
                           Rgba::hex(rgb_of(24 + 14 * k, 27 + 76 * k, 34 + 178 * k)), 0, 1},
                          l, table, dy);
    // Highlighted, the pull-tinted outline is replaced by a thicker blue one.
    if (highlighted) {
        c.stroke(c.table(table, dy), 1.04f, Rgba::hex(kBlue));
    } else {
        c.stroke(c.table(table, dy), 0.715f, Rgba::hex(rgb_of(78 + 10 * k, 86 + 66 * k, 102 + 148 * k)));
    }
}

// Pressed lowers the bumper 4 units and fills it blue. Pressed or highlighted both give the
// thicker blue outline.
void paint_bumper(gui::Painter& painter, const IllustrationLayout& l, OutlineTable table, bool pressed, bool highlighted) {
    const Canvas c{painter, l};
    const float dy = pressed ? 4.0f : 0.0f;
    fill_outline_gradient(painter, pressed ? gradient_between(180, kBlue, kAccent) : gradient_between(180, 0x2F3440, 0x161920),
                          l, table, dy);
    const bool blue = pressed || highlighted;
    c.stroke(c.table(table, dy), blue ? 0.91f : 0.65f, Rgba::hex(blue ? kBlue : 0x4A5262));
}

// Pressed moves the centre down 1.6 and leaves out both the shadow and the top highlight arc.
// Unpressed, it keeps a shadow disc 2.8 below. Every later shape uses the adjusted cy, so the ring
// and symbol move with the button.
void paint_face_button(gui::Painter& painter, const IllustrationLayout& l, float cx, float cy, bool pressed,
                       bool connected, FaceSymbol symbol) {
    const Canvas c{painter, l};
    const Palette& pal = connected ? kConnected : kDisconnected;
    constexpr float r = 26.2f;
    if (pressed) {
        cy += 1.6f;
    } else {
        c.fill(c.circle(cx, cy + 2.8f, r), alpha255(0x000000, 38));
    }
    fill_circle_gradient(painter, pressed ? gradient_between(165, kBlue, kAccent) : gradient_between(160, pal.face0, pal.face1),
                         l, cx, cy, 0, r);
    if (!pressed) {
        PathBuilder arc;
        add_arc(arc, c, cx - 14.5f, cy - 15.5f, cx - 6, cy - 23, cx + 6, cy - 23, cx + 14.5f, cy - 15.5f);
        c.stroke(arc, 0.585f, alpha255(0xFFFFFF, 133));
    }
    c.stroke(c.circle(cx, cy, r), 0.6825f, Rgba::hex(pressed ? kBlue : pal.face_outline));
    PathBuilder sym;
    // Symbols are stroked, not filled. The cross is two open strokes and the other three are
    // closed outlines.
    switch (symbol) {
        case FaceSymbol::Triangle:
            sym.move_to(c.a(cx, cy - 11.2f)).line_to(c.a(cx + 11, cy + 8.4f)).line_to(c.a(cx - 11, cy + 8.4f)).close();
            break;
        case FaceSymbol::Circle: add_outline_circle(sym, l, cx, cy, 10.2f); break;
        case FaceSymbol::Cross:
            sym.move_to(c.a(cx - 9.2f, cy - 9.2f)).line_to(c.a(cx + 9.2f, cy + 9.2f));
            sym.move_to(c.a(cx + 9.2f, cy - 9.2f)).line_to(c.a(cx - 9.2f, cy + 9.2f));
            break;
        case FaceSymbol::Square:
            sym.move_to(c.a(cx - 8.8f, cy - 8.8f))
                .line_to(c.a(cx + 8.8f, cy - 8.8f))
                .line_to(c.a(cx + 8.8f, cy + 8.8f))
                .line_to(c.a(cx - 8.8f, cy + 8.8f))
                .close();
            break;
    }
    c.stroke(sym, 1.1375f, Rgba::hex(pressed ? kOnAccent : pal.symbol));
}

// Each axis is mapped around 128 to about −1..1. A vector longer than 1 is scaled back to length 1
// so corners stay on the circle, and the result reaches at most 20 units. (255, 128) gives (19.92,
// 0). (255, 255) has length about 1.41 and becomes about (14.1, 14.1).
gui::Point stick_deflection(std::uint8_t axis_x, std::uint8_t axis_y) {
    float vx = (static_cast<float>(axis_x) - 128.0f) / 127.5f;
    float vy = (static_cast<float>(axis_y) - 128.0f) / 127.5f;
    const float len = std::sqrt(vx * vx + vy * vy);
    const float scale = std::max(len, 1.0f);
    vx /= scale;
    vy /= scale;
    return {20.0f * vx, 20.0f * vy};
}

namespace {

constexpr float kStickWellY = 420.0f;
constexpr float kStickWellRadius = 59.5f;

// Moved means more than 2.2 units off centre, about 11% of the 20-unit reach.
bool stick_moved(gui::Point d) { return std::sqrt(d.x * d.x + d.y * d.y) > 2.2f; }

// The well does not move with the stick: it can be kept as an image.
void paint_stick_well(gui::Painter& painter, const IllustrationLayout& l, float well_cx, bool moved, bool highlighted) {
    const Canvas c{painter, l};
    c.fill(c.circle(well_cx, kStickWellY, kStickWellRadius), Rgba::hex(0x0B0D11));
    // Highlighted wins over moved for the outer ring; moved only changes the ring colour when the
    // well is not highlighted. The inner ring at radius 51 is always drawn.
    if (highlighted) {
        c.stroke(c.circle(well_cx, kStickWellY, kStickWellRadius), 1.17f, Rgba::hex(kBlue));
    } else {
        c.stroke(c.circle(well_cx, kStickWellY, kStickWellRadius), 0.78f, Rgba::hex(moved ? kSecondary : 0x333946));
    }
    c.stroke(c.circle(well_cx, kStickWellY, 51), 0.585f, Rgba::hex(0x1D212A));
}

// The cap, its shadow and its dish, `d` off the well's centre.
void paint_stick_cap(gui::Painter& painter, const IllustrationLayout& l, float well_cx, gui::Point d, bool pressed,
                     bool highlighted) {
    // Draws the shadow offset by (2, 6), then the cap gradient, outer ring, dish fill and dish
    // ring, then the top arc when not pressed. The outer ring is blue when the stick is pressed,
    // moved or highlighted.
    const Canvas c{painter, l};
    const float cx = well_cx + d.x, cy = kStickWellY + d.y;
    const bool moved = stick_moved(d);
    c.fill(c.circle(cx + 2, cy + 6, 42.5f), alpha255(0x000000, 133));
    const gui::LinearGradient cap = pressed ? gradient_between(165, kBlue, kAccent)
                                    : moved ? gradient_between(165, 0x454D5E, 0x20252F)
                                            : gradient_between(165, 0x3D4352, 0x1B1F27);
    fill_circle_gradient(painter, cap, l, cx, cy, 0, 42.5f);
    c.stroke(c.circle(cx, cy, 42.5f), 0.78f, Rgba::hex(pressed || moved || highlighted ? kBlue : 0x596274));
    fill_circle_gradient(painter, pressed ? gradient_between(165, kAccent, kBlue) : gradient_between(165, 0x1D2129, 0x323847),
                         l, cx, cy, 0, 27.5f);
    stroke_stick_dish(painter, 0.65f, Rgba::hex(pressed ? 0x8BB8FF : 0x181B22), l, cx, cy);
    if (!pressed) {
        PathBuilder arc;
        add_arc(arc, c, cx - 22, cy - 28, cx - 9, cy - 38, cx + 9, cy - 38, cx + 22, cy - 28);
        c.stroke(arc, 0.585f, alpha255(0xFFFFFF, 54));
    }
}

}  // namespace

// Draws the well and then the cap on every call. IllustrationCache::paint_stick does the same but
// keeps the well as an image.
void paint_stick(gui::Painter& painter, const IllustrationLayout& l, float well_cx, std::uint8_t axis_x,
                 std::uint8_t axis_y, bool pressed, bool highlighted) {
    const gui::Point d = stick_deflection(axis_x, axis_y);
    paint_stick_well(painter, l, well_cx, stick_moved(d), highlighted);
    paint_stick_cap(painter, l, well_cx, d, pressed, highlighted);
}

namespace {

// The drawing in four layers: two that change only with the settings, the page and held buttons
// (kept as images), each followed by the parts that move with the controller's state.

// Trigger bar tracks and the body's drop shadow, under the triggers.
void paint_under_triggers(gui::Painter& painter, const IllustrationLayout& l, const IllustrationState& s) {
    const Canvas c{painter, l};
    const bool triggers_zone = s.zone == IllustrationZone::Triggers;
    // 1. Trigger pull bars (their fills move).
    paint_trigger_track(painter, l, 0, triggers_zone);
    paint_trigger_track(painter, l, 1, triggers_zone);
    // 2. Drop shadow, the farthest copy the faintest.
    const std::pair<float, int> shadows[] = {{26, 10}, {18, 16}, {11, 23}, {5, 30}};
    for (const auto& [dy, alpha] : shadows) c.fill(c.table(BODY_OUTLINE, dy), alpha255(0x000000, alpha));
}

// The body and everything on it but the sticks and touches. The rumble arcs, touches and sticks
// are painted after it: nothing here lies over them.
void draw_body(gui::Painter& painter, const IllustrationLayout& l, const IllustrationState& s) {
    // Each value this reads (zone, any_controller, is_edge, player LEDs under the override, the
    // lightbar colour, the button bits in kBodyButtons and the hat) is in body_key, which is what
    // lets the cache reuse the image. A new read here needs a matching field in BodyKey.
    const Canvas c{painter, l};
    const engine::ControllerSnapshot& snap = s.snapshot;
    const Palette& pal = s.any_controller ? kConnected : kDisconnected;
    // 5, 6. Body and centre panel.
    c.fill(c.table(BODY_OUTLINE), Rgba::hex(0x111419));
    fill_outline_gradient(painter, gradient_between(180, 0x252933, 0x13161C), l, CENTRE_PANEL_OUTLINE, 0);
    c.stroke(c.table(CENTRE_PANEL_OUTLINE), 0.585f, Rgba::hex(0x2D333F));
    // 7 to 9. Wings, their highlights and outlines.
    fill_outline_gradient(painter, gradient_between(165, pal.wing0, pal.wing1), l, LEFT_WING_OUTLINE, 0);
    fill_outline_gradient(painter, gradient_between(195, pal.wing0, pal.wing1), l, RIGHT_WING_OUTLINE, 0);
    PathBuilder highlights;
    add_arc(highlights, c, 104, 179, 140, 172, 180, 165, 218, 162);
    add_arc(highlights, c, 694, 162, 732, 165, 772, 172, 808, 179);
    c.stroke(highlights, 0.715f, alpha255(0xFFFFFF, pal.wing_highlight_alpha));
    PathBuilder wings = c.table(LEFT_WING_OUTLINE);
    append_outline_commands(wings, l, RIGHT_WING_OUTLINE, 0);
    c.stroke(wings, 0.65f, Rgba::hex(pal.wing_outline));
    // 11 to 13.
    paint_lightbar(c, s, pal);
    paint_touchpad(c, s, pal);
    // 15. Player LEDs.
    const std::uint8_t pattern = s.override_lightbar ? s.player_leds : 4;
    for (int i = 0; i < 5; ++i) {
        const bool lit = (pattern >> i) & 1;
        const float x = 405.5f + 25.0f * static_cast<float>(i);
        c.fill(c.circle(x, 337, lit ? 4.2f : 3.1f), lit ? alpha255(kPrimary, pal.led_alpha) : Rgba::hex(0x3A414F));
    }
    // 16. Speaker grille.
    PathBuilder grille;
    // Five holes at y 357 and four at y 371, shifted half a step (10 units) so the rows
    // interleave, filled and outlined as one path.
    for (int i = 0; i < 5; ++i) add_outline_circle(grille, l, 415.5f + 20.0f * static_cast<float>(i), 357, 3.2f);
    for (int i = 0; i < 4; ++i) add_outline_circle(grille, l, 425.5f + 20.0f * static_cast<float>(i), 371, 3.2f);
    c.fill(grille, Rgba::hex(0x0A0C10));
    c.stroke(grille, 0.39f, Rgba::hex(0x323846));
    // 17 to 22.
    paint_small_buttons(c, s, pal);
    paint_dpad(c, s, pal);
    // On the Buttons page a second blue ring of radius 90 circles the face buttons.
    if (s.zone == IllustrationZone::Buttons) c.stroke(c.circle(751.6f, 293.6f, 90), 1.04f, alpha255(kBlue, 149));
    struct Face {
        float x, y;
        int bit;
        FaceSymbol symbol;
    };
    // The four buttons sit at the compass points around (751.5, 293.7); bits 0 to 3 drive Square,
    // Cross, Circle and Triangle.
    const Face faces[] = {{751.5f, 234.5f, 3, FaceSymbol::Triangle},
                          {813.8f, 293.7f, 2, FaceSymbol::Circle},
                          {751.5f, 352.6f, 1, FaceSymbol::Cross},
                          {689.5f, 293.7f, 0, FaceSymbol::Square}};
    for (const Face& f : faces) paint_face_button(painter, l, f.x, f.y, bit(snap.buttons, f.bit), s.any_controller, f.symbol);
    // 24. Edge pads.
    if (snap.is_edge) paint_edge_pads(c, snap.buttons);
    // 25. PS button.
    const bool ps = bit(snap.buttons, 12);
    // A pressed PS button draws a faint blue halo and turns every emblem part blue.
    if (ps) c.fill(c.circle(455.5f, 417, 24), alpha255(kBlue, 38));
    for (OutlineTable part : PS_EMBLEM_OUTLINES) c.fill(c.table(part), Rgba::hex(ps ? kBlue : 0x7A8394));
    // 26. Mute button.
    const bool mute = bit(snap.buttons, 14);
    c.fill(c.table(MUTE_BUTTON_OUTLINE), Rgba::hex(mute ? kAmber : 0x333946));
    c.stroke(c.table(MUTE_BUTTON_OUTLINE), 0.585f, Rgba::hex(mute ? kAmber : 0x525A6B));
}

// 10. Rumble arcs while a motor runs, beside the body.
void paint_rumble(gui::Painter& painter, const IllustrationLayout& l, const IllustrationState& s) {
    // Each motor above 0 draws one amber arc outside the body. Alpha is 225 × level / 255 but
    // never below 70: level 128 gives 113, level 255 gives 225, and small levels show at 70.
    const Canvas c{painter, l};
    const std::pair<std::uint8_t, std::array<float, 8>> arcs[] = {
        {s.snapshot.left_motor, {-14, 440, -20, 535, -12, 622, 6, 680}},
        {s.snapshot.right_motor, {926, 440, 932, 535, 924, 622, 906, 680}},
    };
    for (const auto& [level, p] : arcs) {
        if (level == 0) continue;
        const int alpha = std::max(common::saturate_round<int>(225.0f * static_cast<float>(level) / 255.0f), 70);
        PathBuilder arc;
        add_arc(arc, c, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
        c.stroke(arc, 1.7875f, alpha255(kAmber, alpha));
    }
}

// 23. What one stick (0 left, 1 right) reads.
struct StickInput {
    float well_cx;
    std::uint8_t axis_x, axis_y;
    bool pressed, highlighted;
};

// show_raw_input picks raw_sticks over sticks. Side 0 reads axes 0 and 1 and button bit 10; any
// other side reads axes 2 and 3 and bit 11.
StickInput stick_input(const IllustrationState& s, int side) {
    const engine::ControllerSnapshot& snap = s.snapshot;
    const auto& axes = s.show_raw_input ? snap.raw_sticks : snap.sticks;
    const std::size_t i = side == 0 ? 0 : 2;
    return {side == 0 ? 295.5f : 616.5f, axes[i], axes[i + 1], bit(snap.buttons, side == 0 ? 10 : 11),
            s.zone == IllustrationZone::Sticks};
}

// The buttons the body image shows: a held button is drawn into it.
constexpr std::uint32_t kBodyButtons = 0x7F30Fu;  // face 0-3, Create, Options, PS, pad click, mute, Edge 15-18

// The lightbar colour the body shows, with a bit for "off" (drawn apart).
std::uint32_t shown_lightbar(const IllustrationState& s) {
    // Must pick the colour exactly as paint_lightbar does, or a cached body would keep showing the
    // old lightbar.
    if (!s.override_lightbar) return 0x3B82F6;
    const auto& rgb = s.snapshot.lightbar_lit ? s.snapshot.lightbar : s.lightbar_rgb;
    return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}

// Where a layer's image goes: the fitted design box and a margin for strokes at its edges.
gui::Rect image_area(const IllustrationLayout& l) {
    // For scale 2 in an 860 × 600 rect at the origin this gives (−2, 70, 864, 460).
    const float margin = 2;
    return {l.offset_x - margin, l.offset_y - margin, 430 * l.scale + 2 * margin, 228 * l.scale + 2 * margin};
}

// Where a stick well's image goes: the well and a margin for its ring.
gui::Rect stick_well_area(const IllustrationLayout& l, float well_cx) {
    // The radius in pixels is measured by mapping a point 59.5 artwork units to the right, so no
    // artwork scale is needed here. It then adds 2 px and the highlighted ring's 1.17 design width
    // times the scale.
    const gui::Point centre = l.artwork(well_cx, kStickWellY);
    const float r = l.artwork(well_cx + kStickWellRadius, kStickWellY).x - centre.x + 2 + 1.17f * l.scale;
    return {centre.x - r, centre.y - r, 2 * r, 2 * r};
}

}  // namespace

namespace {

// FNV-1a over the values a part's drawing reads.
class KeyHash {
public:
    // Each value is widened to 64 bits and fed one byte at a time, low byte first, all 8 bytes.
    // The static_assert keeps floats out, since the cast would drop their fraction.
    template <class T>
    KeyHash& add(const T& value) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
        auto v = static_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i, v >>= 8) hash_ = (hash_ ^ (v & 0xFF)) * 0x100000001B3ull;
        return *this;
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// The under layer depends only on the bounds and whether the Triggers page is shown.
IllustrationCache::UnderKey under_key(const gui::Rect& bounds, const IllustrationState& s) {
    return {bounds, s.zone == IllustrationZone::Triggers};
}

IllustrationCache::BodyKey body_key(const gui::Rect& bounds, const IllustrationState& s) {
    return {bounds,
            s.zone,
            s.any_controller,
            s.snapshot.is_edge,
            s.override_lightbar ? s.player_leds : std::uint8_t{4},
            shown_lightbar(s),
            s.snapshot.buttons & kBodyButtons,
            s.snapshot.hat};
}

}  // namespace

// The defaulted equality compares every field, bounds included, so a resize or move makes a new
// image.
bool IllustrationCache::UnderKey::operator==(const UnderKey&) const = default;
bool IllustrationCache::BodyKey::operator==(const BodyKey&) const = default;
bool IllustrationCache::StickWellKey::operator==(const StickWellKey&) const = default;

// Three outcomes. A kept image whose key matches is painted if the painter accepts it. Otherwise a
// new image of area is recorded and painted. If no image can be made or painted, draw runs
// straight into the painter. A new image that fails to paint is dropped, so a later call cannot
// reuse it.
template <class Key, class Draw>
void IllustrationCache::paint_layer(Layer<Key>& layer, const Key& key, gui::Painter& painter, const gui::Rect& area,
                                    Draw&& draw) {
    // The key is compared before paint_image, so an image with an outdated key is never painted.
    if (layer.image && layer.key == key && painter.paint_image(*layer.image)) return;
    // A painter that keeps no images (one that only measures) leaves the kept image as it is.
    auto image = painter.make_image(area, [&](gui::Painter& p) { draw(p); });
    if (image) {
        // images_drawn_ counts each image recorded, once per miss that the painter could serve.
        ++images_drawn_;
        layer.image = std::move(image);
        layer.key = key;
        if (painter.paint_image(*layer.image)) return;
        layer.image.reset();
    }
    draw(painter);
}

void IllustrationCache::paint_under(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& s) {
    const IllustrationLayout l = fit_illustration(bounds);
    // The image covers the fitted design box plus its margin, recomputed from the bounds on each
    // call.
    paint_layer(under_, under_key(bounds, s), painter, image_area(l), [&](gui::Painter& p) { paint_under_triggers(p, l, s); });
}

void IllustrationCache::paint_body(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& s) {
    const IllustrationLayout l = fit_illustration(bounds);
    paint_layer(body_, body_key(bounds, s), painter, image_area(l), [&](gui::Painter& p) { draw_body(p, l, s); });
}

// Only the well is cached, keyed on moved and highlighted rather than on the axes. The cap moves
// with every reading and is painted live over it.
void IllustrationCache::paint_stick(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& s, int side) {
    const IllustrationLayout l = fit_illustration(bounds);
    const StickInput stick = stick_input(s, side);
    const gui::Point d = stick_deflection(stick.axis_x, stick.axis_y);
    const StickWellKey key{bounds, stick_moved(d), stick.highlighted};
    // wells_ holds one layer per side; any side other than 0 uses index 1.
    paint_layer(wells_[side == 0 ? 0 : 1], key, painter, stick_well_area(l, stick.well_cx),
                [&](gui::Painter& p) { paint_stick_well(p, l, stick.well_cx, key.moved, key.highlighted); });
    paint_stick_cap(painter, l, stick.well_cx, d, stick.pressed, stick.highlighted);
}

// All parts are painted in kIllustrationParts order through this cache: Under, Body and the wells
// reuse images and the rest draw live.
void IllustrationCache::paint(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& s) {
    for (IllustrationPart part : kIllustrationParts) paint_illustration_part(painter, bounds, s, part, this);
}

// For each part, this hashes what paint_illustration_part reads for it, but not the bounds. A
// change in any value a part draws from changes what is fed to the hash for that part. The part
// itself is hashed first.
std::uint64_t illustration_part_key(const IllustrationState& s, IllustrationPart part) {
    const engine::ControllerSnapshot& snap = s.snapshot;
    KeyHash h;
    h.add(part);
    switch (part) {
        case IllustrationPart::Under: h.add(s.zone == IllustrationZone::Triggers); break;
        case IllustrationPart::LeftBar: h.add(snap.l2); break;
        case IllustrationPart::RightBar: h.add(snap.r2); break;
        case IllustrationPart::LeftTrigger: h.add(snap.l2).add(bit(snap.buttons, 4)).add(s.zone == IllustrationZone::Triggers); break;
        case IllustrationPart::RightTrigger: h.add(snap.r2).add(bit(snap.buttons, 5)).add(s.zone == IllustrationZone::Triggers); break;
        case IllustrationPart::Body: {
            // body_key is called with empty bounds only to reuse its field list; the bounds field
            // is not hashed.
            const IllustrationCache::BodyKey k = body_key({}, s);
            h.add(k.zone).add(k.any_controller).add(k.edge).add(k.player_leds).add(k.lightbar).add(k.buttons).add(k.hat);
            break;
        }
        case IllustrationPart::Rumble: h.add(snap.left_motor).add(snap.right_motor); break;
        case IllustrationPart::Touches:
            // An inactive touch adds only its flag, so the old coordinates of a lifted finger do
            // not change the key.
            for (const auto& t : snap.touch) {
                h.add(t.active);
                if (t.active) h.add(t.x).add(t.y);
            }
            break;
        case IllustrationPart::LeftStick:
        case IllustrationPart::RightStick: {
            const auto& axes = s.show_raw_input ? snap.raw_sticks : snap.sticks;
            const int side = part == IllustrationPart::LeftStick ? 0 : 1;
            h.add(axes[2 * side]).add(axes[2 * side + 1]).add(bit(snap.buttons, 10 + side)).add(s.zone == IllustrationZone::Sticks);
            break;
        }
    }
    return h.value();
}

void paint_illustration_part(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& s,
                             IllustrationPart part, IllustrationCache* cache) {
    const IllustrationLayout l = fit_illustration(bounds);
    const engine::ControllerSnapshot& snap = s.snapshot;
    const bool triggers_zone = s.zone == IllustrationZone::Triggers;
    switch (part) {
        case IllustrationPart::Under:
            // With a cache the layered parts reuse images. With nullptr the same drawing runs
            // directly.
            if (cache) {
                cache->paint_under(painter, bounds, s);
            } else {
                paint_under_triggers(painter, l, s);
            }
            break;
        case IllustrationPart::LeftBar: paint_trigger_fill(painter, l, 0, snap.l2); break;
        case IllustrationPart::RightBar: paint_trigger_fill(painter, l, 1, snap.r2); break;
        // 3, 4. Triggers and bumpers.
        case IllustrationPart::LeftTrigger:
            paint_trigger(painter, l, L2_OUTLINE, snap.l2, triggers_zone);
            paint_bumper(painter, l, L1_OUTLINE, bit(snap.buttons, 4), triggers_zone);
            break;
        case IllustrationPart::RightTrigger:
            paint_trigger(painter, l, R2_OUTLINE, snap.r2, triggers_zone);
            paint_bumper(painter, l, R1_OUTLINE, bit(snap.buttons, 5), triggers_zone);
            break;
        case IllustrationPart::Body:
            if (cache) {
                cache->paint_body(painter, bounds, s);
            } else {
                draw_body(painter, l, s);
            }
            break;
        case IllustrationPart::Rumble: paint_rumble(painter, l, s); break;
        case IllustrationPart::Touches: paint_touches(Canvas{painter, l}, s); break;
        case IllustrationPart::LeftStick:
        case IllustrationPart::RightStick: {
            const int side = part == IllustrationPart::LeftStick ? 0 : 1;
            if (cache) {
                cache->paint_stick(painter, bounds, s, side);
            } else {
                const StickInput stick = stick_input(s, side);
                paint_stick(painter, l, stick.well_cx, stick.axis_x, stick.axis_y, stick.pressed, stick.highlighted);
            }
            break;
        }
    }
}

// Draws every part directly, in kIllustrationParts order, without a cache.
void paint_controller(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& s) {
    for (IllustrationPart part : kIllustrationParts) paint_illustration_part(painter, bounds, s, part, nullptr);
}

gui::PaintFn paint_controller_canvas(const IllustrationState& state) {
    return [state](const gui::Rect& bounds, gui::Painter& painter) {
        const gui::Rect copy = bounds;
        paint_controller(painter, copy, state);
    };
}

gui::PaintFn paint_illustration_part_canvas(const IllustrationState& state, IllustrationPart part,
                                            std::shared_ptr<IllustrationCache> cache) {
    // The state is copied into the callback. The shared_ptr keeps the cache alive as long as any
    // callback holding it, so several part canvases can share one cache's images.
    return [state, part, cache = std::move(cache)](const gui::Rect& bounds, gui::Painter& painter) {
        const gui::Rect copy = bounds;
        paint_illustration_part(painter, copy, state, part, cache.get());
    };
}

}  // namespace tindrale::ui::widgets
