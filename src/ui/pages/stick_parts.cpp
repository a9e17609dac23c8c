/*
 * Turns two stick positions (raw and processed bytes) and a stick tuning into what the stick card
 * shows: a 128 px ring of absolutely placed marks, a percentage readout and a response chart.
 * stick_offsets feeds stick_magnitude, which stick_dot_origin, stick_percent and
 * stick_preview_params build on. stick_ring_marks decides which zone marks a tuning gets, and
 * stick_ring turns them into child elements. stick_preview_layers samples stick_response into
 * paths, and paint_stick_preview draws those layers in order. No function here keeps state between
 * calls.
 */
#include "ui/pages/stick_parts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/saturate.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui {

namespace {

using gui::px;
using gui::Rgba;
using namespace widgets::colour;
using widgets::alpha255;

// Side of the square ring in pixels. Zone diameters are shares of it, so a share of 1.0 fills the
// ring edge to edge.
constexpr float kRing = 128.0f;

struct Offsets {
    float x, y;
};
// Centres each byte on 128 and divides by 127.5, so 128 gives 0, 255 gives about 0.996 and 0 gives
// about -1.004. The range is slightly lopsided.
Offsets stick_offsets(StickXY xy) {
    return {(static_cast<float>(xy[0]) - 128.0f) / 127.5f, (static_cast<float>(xy[1]) - 128.0f) / 127.5f};
}

// A setting taken as 0 when negative or NaN, then capped.
float capped(float value, float cap) { return std::min(cap, std::max(0.0f, value)); }

// Centres a d × d circle in the ring with a 1 px border on every edge. For example, d = 64 gives
// left = top = (128 - 64) / 2 = 32.
RingMark circle(RingMark::Kind kind, float d, std::optional<Rgba> fill, Rgba border) {
    const float at = (kRing - d) / 2.0f;
    return {kind, at, at, d, d, fill, {1, 1, 1, 1}, border, true};
}

// A 10 × 10 round dot at the stick's position. The caller picks the border width so the raw and
// processed dots can look different.
RingMark dot(RingMark::Kind kind, StickXY xy, Rgba fill, float border_width, Rgba border) {
    const gui::Point at = stick_dot_origin(xy);
    const float w = border_width;
    return {kind, at.x, at.y, 10, 10, fill, {w, w, w, w}, border, true};
}

}  // namespace

// Euclidean length of the offsets. It is 0 at rest, about 1 on an axis and up to about 1.41 at a
// corner, because each axis is scaled on its own.
float stick_magnitude(StickXY xy) {
    const Offsets o = stick_offsets(xy);
    return std::sqrt(o.x * o.x + o.y * o.y);
}

// Divides by the magnitude only when it exceeds 1, so diagonal corners are pulled back onto the
// unit circle. Positions inside it are kept as they are. The 56 px reach is then applied, and 5 is
// subtracted to turn the centre into the dot's top-left corner. Example: {255, 128} gives left ≈
// 64 + 55.8 - 5 = 114.8 and top = 59. {255, 255} has magnitude 1.41, so left ≈ 64 + 39.6 - 5 =
// 98.6.
gui::Point stick_dot_origin(StickXY xy) {
    const Offsets o = stick_offsets(xy);
    const float scale = std::max(stick_magnitude(xy), 1.0f);
    return {64.0f + 56.0f * (o.x / scale) - 5.0f, 64.0f + 56.0f * (o.y / scale) - 5.0f};
}

// Deflection past full reads as 100, so a corner never shows more. For example, {255, 128} gives
// 0.996 × 100, which rounds to 100.
std::uint32_t stick_percent(StickXY xy) {
    return common::saturate_round<std::uint32_t>(std::min(stick_magnitude(xy), 1.0f) * 100.0f);
}

// The "In" value comes from the raw bytes and the "Out" value from the processed bytes.
std::string stick_readout(StickXY raw, StickXY out, bool live) {
    if (!live) return "Move stick to test";
    return fmt::format("In {}% · Out {}%", stick_percent(raw), stick_percent(out));
}

StickPreviewParams stick_preview_params(const config::StickTuning& tuning, StickXY raw) {
    return StickPreviewParams{
        .band_deadzone = tuning.deadzone,
        .live_input = std::min(1.0f, std::max(0.0f, stick_magnitude(raw))),
        .deadzone = tuning.deadzone,
        .anti_deadzone = tuning.anti_deadzone,
        .outer_deadzone = tuning.outer_deadzone,
        .curve = static_cast<std::uint8_t>(tuning.curve),
        .shape = static_cast<std::uint8_t>(tuning.shape),
    };
}

// Marks are pushed in paint order: later ones draw on top, and the processed dot comes last.
// Passthrough gets no zone marks at all. Outer and anti-deadzone circles appear only above tiny
// thresholds, and the deadzone mark appears only for Axial (two bands) or Radial (one circle).
std::vector<RingMark> stick_ring_marks(const config::StickTuning& t, StickXY raw, StickXY out) {
    using K = RingMark::Kind;
    std::vector<RingMark> marks;
    marks.push_back(circle(K::InnerRing, 64, std::nullopt, alpha255(kStrongBorder, 85)));
    // A 1 px line at x = 64 running from y = 8 to 120, i.e. 112 px centred in the ring. It has no
    // border and square corners.
    marks.push_back({K::VerticalAxis, 64, 8, 1, 112, alpha255(kStrongBorder, 112), {}, {}, false});
    marks.push_back({K::HorizontalAxis, 8, 64, 112, 1, alpha255(kStrongBorder, 112), {}, {}, false});
    const bool zones = t.shape != config::DeadzoneShape::Passthrough;
    if (zones && t.outer_deadzone > 0.005f) {
        // The outer deadzone is capped at 0.4 and the diameter is the remaining share of the ring.
        // For example, outer = 0.1 gives d = 0.9 × 128 = 115.2.
        const float d = std::clamp(1.0f - std::min(t.outer_deadzone, 0.4f), 0.4f, 1.0f) * kRing;
        marks.push_back(circle(K::OuterDeadzone, d, std::nullopt, alpha255(kGreen, 112)));
    }
    if (zones && t.anti_deadzone > 0.001f) {
        // Capped at 0.45 of the ring, with a 6 px minimum so a small setting stays visible. For
        // example, anti = 0.2 gives d = 25.6.
        const float d = std::max(6.0f, std::min(t.anti_deadzone, 0.45f) * kRing);
        marks.push_back(circle(K::AntiDeadzone, d, alpha255(0x94A0B4, 36), Rgba::hex(0x94A0B4)));
    }
    // The deadzone mark size is shared by the bands and the circle: capped at 0.49 and at least 6
    // px. For example, deadzone = 0.1 gives z = 12.8.
    const float z = std::max(6.0f, std::min(t.deadzone, 0.49f) * kRing);
    if (t.shape == config::DeadzoneShape::Axial && t.deadzone > 0.001f) {
        const Rgba fill = alpha255(kBlue, 24);
        const Rgba edge = alpha255(kBlue, 128);
        // Each band is z wide and spans the whole ring, centred on its axis. With z = 12.8 the
        // vertical band starts at x = 57.6. The two bands take complementary border edges, and the
        // ring's clipping trims their ends.
        marks.push_back({K::DeadzoneVerticalBand, (kRing - z) / 2.0f, 0, z, kRing, fill, {0, 1, 0, 1}, edge, false});
        marks.push_back({K::DeadzoneHorizontalBand, 0, (kRing - z) / 2.0f, kRing, z, fill, {1, 0, 1, 0}, edge, false});
    }
    if (t.shape == config::DeadzoneShape::Radial && t.deadzone > 0.001f) {
        marks.push_back(circle(K::DeadzoneCircle, z, alpha255(kBlue, 30), Rgba::hex(kBlue)));
    }
    marks.push_back(dot(K::RawDot, raw, Rgba::hex(kInset), 2, Rgba::hex(kSecondary)));
    marks.push_back(dot(K::ProcessedDot, out, Rgba::hex(kBlue), 1, Rgba::hex(kInset)));
    return marks;
}

gui::Element stick_ring(const config::StickTuning& tuning, StickXY raw, StickXY out) {
    // rounded(9999) makes the square a circle, and overflow_hidden clips the full-length deadzone
    // bands to it.
    gui::Element ring =
        gui::div().relative().w(px(kRing)).h(px(kRing)).rounded(9999).bg(kInset).border(1, kStrongBorder).overflow_hidden();
    for (const RingMark& mark : stick_ring_marks(tuning, raw, out)) {
        gui::Element e = gui::div().absolute().left(px(mark.left)).top(px(mark.top)).w(px(mark.width)).h(px(mark.height));
        if (mark.fill) e.bg(*mark.fill);
        // Only marks with non-default border widths get a border, so the axis lines stay plain
        // fills.
        if (mark.border != gui::Edges{}) e.border_widths(mark.border).border_color(mark.border_colour);
        if (mark.round) e.rounded(9999);
        ring.child(std::move(e));
    }
    return ring;
}

// Past the capped deadzone, the input is rescaled over the span left after both deadzones and bent
// by the curve's exponent. It is then lifted so output starts at anti. Example: deadzone 0.1,
// outer 0.1, anti 0.2, Linear, x = 0.5 gives span 0.8, t = 0.5 and output 0.2 + 0.5 × 0.8 = 0.6.
// Input at or below the deadzone gives 0, so output jumps to anti just past it. Input from 1 -
// outer up gives 1.
float stick_response(const StickPreviewParams& p, float x) {
    if (p.shape == static_cast<std::uint8_t>(config::DeadzoneShape::Passthrough)) return capped(x, 1.0f);
    const float dz = capped(p.deadzone, 0.49f);
    const float outer = capped(p.outer_deadzone, 0.40f);
    const float anti = capped(p.anti_deadzone, 0.45f);
    // A floor of 0.05 keeps the divisor positive even when the capped deadzones together reach
    // 0.89.
    const float span = std::max(0.05f, 1.0f - dz - outer);
    if (dz >= x) return 0.0f;
    const float t = capped((x - dz) / span, 1.0f);
    float curved = t;
    // A curve byte that matches no case leaves t unchanged, so it behaves as Linear.
    switch (static_cast<config::ResponseCurve>(p.curve)) {
        case config::ResponseCurve::Quadratic: curved = std::pow(t, 1.5f); break;
        case config::ResponseCurve::Cubic: curved = std::pow(t, 2.2f); break;
        case config::ResponseCurve::Aggressive: curved = std::pow(t, 0.65f); break;
        case config::ResponseCurve::Linear: break;
    }
    return capped(anti + curved * (1.0f - anti), 1.0f);
}

void stick_dot_path(float cx, float cy, gui::PathBuilder& b, float r) {
    // 0.5522847 is the usual Bézier factor for approximating a quarter circle with one cubic. It
    // sets how far each control point lies from its arc's end.
    const float k = 0.5522847f * r;
    b.move_to({cx, cy - r});
    b.cubic_to({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
    b.cubic_to({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
    b.cubic_to({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
    b.cubic_to({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
    b.close();
}

// The plot area is the bounds inset by 12 px on every side, and never narrower or shorter than 10
// px. `at` maps unit input and output to pixels, with output growing upward. Layers come out in
// paint order: grid, identity diagonal, deadzone band, area under the curve, the curve, guide
// lines, then the live marker.
std::vector<ChartLayer> stick_preview_layers(const StickPreviewParams& params, const gui::Rect& bounds) {
    const float left = bounds.x + 12.0f;
    const float top = bounds.y + 12.0f;
    const float w = std::max(bounds.width - 24.0f, 10.0f);
    const float h = std::max(bounds.height - 24.0f, 10.0f);
    const float right = left + w;
    const float bottom = top + h;
    auto at = [&](float x, float y) { return gui::Point{left + x * w, top + (1.0f - y) * h}; };

    std::vector<ChartLayer> layers;
    auto stroke = [&](const gui::PathBuilder& b, float width, Rgba colour) {
        layers.push_back({true, width, colour, b.build()});
    };
    auto fill = [&](const gui::PathBuilder& b, Rgba colour) { layers.push_back({false, 0, colour, b.build()}); };

    gui::PathBuilder grid;
    // Five lines each way, at 0, 0.25, 0.5, 0.75 and 1 of the plot.
    for (int i = 0; i <= 4; ++i) {
        const float f = static_cast<float>(i) * 0.25f;
        grid.move_to({left + f * w, bottom}).line_to({left + f * w, top});
        grid.move_to({left, top + (1.0f - f) * h}).line_to({right, top + (1.0f - f) * h});
    }
    stroke(grid, 1, alpha255(kStrongBorder, 69));

    gui::PathBuilder diagonal;
    diagonal.move_to({left, bottom}).line_to({right, top});
    stroke(diagonal, 1, alpha255(kMuted, 85));

    // Shades the input range the deadzone swallows, capped at 0.9 of the width. It is drawn
    // whatever the shape, including Passthrough.
    const float band = capped(params.band_deadzone, 0.9f);
    if (band > 0.005f) {
        gui::PathBuilder b;
        b.move_to({left, bottom}).line_to({left + band * w, bottom}).line_to({left + band * w, top}).line_to({left, top}).close();
        fill(b, alpha255(kMuted, 26));
    }

    // 41 samples at steps of 0.025 from 0 to 1. The area fill and the curve stroke share the same
    // points.
    std::array<gui::Point, 41> samples{};
    for (int k = 0; k <= 40; ++k) {
        const float x = static_cast<float>(k) / 40.0f;
        samples[static_cast<std::size_t>(k)] = at(x, stick_response(params, x));
    }
    gui::PathBuilder area;
    area.move_to({left, bottom});
    for (const gui::Point& s : samples) area.line_to(s);
    area.line_to({right, bottom}).close();
    fill(area, alpha255(kBlue, 20));

    gui::PathBuilder curve;
    curve.move_to(samples[0]);
    for (std::size_t k = 1; k < samples.size(); ++k) curve.line_to(samples[k]);
    stroke(curve, 2, Rgba::hex(kBlue));

    // The live input is plotted on the curve, with guides dropping to the input axis and running
    // across to the output axis.
    const gui::Point marker = at(params.live_input, stick_response(params, params.live_input));
    gui::PathBuilder guides;
    guides.move_to({marker.x, bottom}).line_to(marker).line_to({left, marker.y});
    stroke(guides, 1, alpha255(kSecondary, 101));

    // A 5 px inset-coloured disc under the 3.6 px dot leaves a ring of background between the dot
    // and the curve line.
    gui::PathBuilder halo;
    stick_dot_path(marker.x, marker.y, halo, 5.0f);
    fill(halo, Rgba::hex(kInset));
    gui::PathBuilder marker_dot;
    stick_dot_path(marker.x, marker.y, marker_dot, 3.6f);
    fill(marker_dot, Rgba::hex(kPrimary));
    return layers;
}

void paint_stick_preview(const StickPreviewParams& params, const gui::Rect& bounds, gui::Painter& painter) {
    // Layers are drawn in vector order, so later ones cover earlier ones.
    for (const ChartLayer& layer : stick_preview_layers(params, bounds)) {
        if (!layer.path.ok()) continue;
        if (layer.stroke) {
            painter.stroke_path(*layer.path, gui::StrokeStyle{layer.width, 4.0f, 0.1f}, layer.colour);
        } else {
            painter.fill_path(*layer.path, layer.colour);
        }
    }
}

}  // namespace tindrale::ui
