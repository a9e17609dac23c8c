/*
 * Tests the controller illustration in four layers. First come the static outline tables: command
 * counts, first point, end-point boxes, the L2/R2 mirror and the emblem's extent. Next come the
 * fitting of the 430 × 228 design box and the stick deflection, then the paint operations
 * paint_controller records for one state change at a time, and then pixels from real
 * rasterisation. Last, IllustrationCache is driven through a chain of states, each built on the
 * one before; every step checks how many kept images it redraws and that the frame matches direct
 * painting within 2 levels per channel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ui/widgets/illustration.h"
#include "widget_harness.h"

namespace tindrale::ui::widgets {
namespace {

using test::RecordingPainter;
using test::Solid;
using test::solid;

// ---- outline tables -----------------------------------------------------------------------

struct TableShape {
    const char* name;
    const OutlineTable* table;
    // Expected numbers of MoveTo, LineTo, CubicTo and Close commands, in that order.
    int moves, lines, cubics, closes;
    float x0, x1, y0, y1;  // box of the end points
    gui::Point first;
};

class OutlineTables : public ::testing::TestWithParam<TableShape> {};

TEST_P(OutlineTables, HaveTheirKindsFirstPointAndBox) {
    const TableShape& t = GetParam();
    int count[4] = {};
    // Starts inverted so that the first end point sets all four bounds.
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const OutlineCommand& c : *t.table) {
        // Indexes by the enum's integer value, so slots 0 to 3 are compared with moves, lines,
        // cubics and closes; reordering OutlineCommandKind would mismatch them.
        count[static_cast<int>(c.kind)]++;
        if (c.kind == OutlineCommandKind::Close) continue;
        // A cubic's end point is its third point (x2, y2); moves and lines carry theirs in (x0,
        // y0). Control points may therefore lie outside the checked box.
        const float x = c.kind == OutlineCommandKind::CubicTo ? c.x2 : c.x0;
        const float y = c.kind == OutlineCommandKind::CubicTo ? c.y2 : c.y0;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    EXPECT_EQ(count[0], t.moves);
    EXPECT_EQ(count[1], t.lines);
    EXPECT_EQ(count[2], t.cubics);
    EXPECT_EQ(count[3], t.closes);
    ASSERT_FALSE(t.table->empty());
    const OutlineCommand& first = t.table->front();
    EXPECT_EQ(first.kind, OutlineCommandKind::MoveTo);
    EXPECT_FLOAT_EQ(first.x0, t.first.x);
    EXPECT_FLOAT_EQ(first.y0, t.first.y);
    // The expected values have two decimals; 0.011 accepts a difference of one hundredth.
    EXPECT_NEAR(x0, t.x0, 0.011);
    EXPECT_NEAR(x1, t.x1, 0.011);
    EXPECT_NEAR(y0, t.y0, 0.011);
    EXPECT_NEAR(y1, t.y1, 0.011);
    // Only the first row moves; a closed table ends with its close.
    for (std::size_t i = 1; i < t.table->size(); ++i) EXPECT_NE((*t.table)[i].kind, OutlineCommandKind::MoveTo) << i;
    if (t.closes) {
        EXPECT_EQ(t.table->back().kind, OutlineCommandKind::Close);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Illustration, OutlineTables,
    ::testing::Values(
        TableShape{"body", &BODY_OUTLINE, 1, 20, 66, 0, 3.08f, 908.33f, 148.84f, 731.12f, {804.61f, 172.5f}},
        TableShape{"centre", &CENTRE_PANEL_OUTLINE, 1, 8, 24, 1, 73.04f, 837.23f, 308.82f, 725.62f, {804.28f, 725.31f}},
        TableShape{"left_wing", &LEFT_WING_OUTLINE, 1, 3, 13, 1, 8.57f, 266.84f, 159.18f, 711.34f, {63.74f, 711.34f}},
        TableShape{"right_wing", &RIGHT_WING_OUTLINE, 1, 2, 10, 1, 640.69f, 902.84f, 159.02f, 712.08f, {902.84f, 602.66f}},
        TableShape{"touchpad", &TOUCHPAD_OUTLINE, 1, 1, 16, 1, 259.43f, 647.74f, 145.93f, 328.53f, {452.27f, 328.53f}},
        TableShape{"mute", &MUTE_BUTTON_OUTLINE, 1, 1, 11, 1, 431.96f, 477.59f, 468.70f, 477.47f, {454.47f, 468.70f}},
        TableShape{"l2", &L2_OUTLINE, 1, 4, 11, 1, 108.73f, 209.18f, 99.99f, 156.01f, {208.41f, 148.78f}},
        TableShape{"r2", &R2_OUTLINE, 1, 4, 11, 1, 701.11f, 801.56f, 99.99f, 156.01f, {800.14f, 155.14f}},
        TableShape{"l1", &L1_OUTLINE, 1, 0, 5, 1, 103.33f, 226.89f, 137.18f, 173.11f, {226.89f, 153.84f}},
        TableShape{"r1", &R1_OUTLINE, 1, 0, 5, 1, 682.54f, 805.80f, 137.84f, 173.73f, {805.80f, 173.73f}},
        TableShape{"dpad_up", &DPAD_UP_OUTLINE, 1, 5, 7, 1, 137.45f, 179.96f, 230.74f, 277.81f, {179.96f, 241.41f}},
        TableShape{"dpad_down", &DPAD_DOWN_OUTLINE, 1, 5, 8, 1, 137.45f, 179.96f, 311.67f, 360.35f, {177.40f, 357.17f}},
        TableShape{"dpad_left", &DPAD_LEFT_OUTLINE, 1, 5, 8, 1, 93.90f, 140.97f, 274.25f, 316.80f, {140.97f, 299.45f}},
        TableShape{"dpad_right", &DPAD_RIGHT_OUTLINE, 1, 5, 7, 1, 176.44f, 223.51f, 274.29f, 316.80f, {223.51f, 284.09f}},
        TableShape{"create", &CREATE_BUTTON_OUTLINE, 1, 2, 6, 1, 218.75f, 236.88f, 191.20f, 223.18f, {224.03f, 191.39f}},
        TableShape{"options", &OPTIONS_BUTTON_OUTLINE, 1, 2, 6, 1, 673.45f, 691.58f, 190.49f, 222.47f, {691.58f, 199.27f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Illustration, R2IsTheMirrorImageOfL2) {
    // Every end point of R2 mirrored by x ↦ 910.29 − x is an end point of L2.
    for (const OutlineCommand& r : R2_OUTLINE) {
        if (r.kind == OutlineCommandKind::Close) continue;
        // Worked: R2's right edge 801.56 maps to 910.29 − 801.56 = 108.73, which is L2's left
        // edge, and 701.11 maps to 209.18, L2's right edge.
        const float x = 910.29f - (r.kind == OutlineCommandKind::CubicTo ? r.x2 : r.x0);
        const float y = r.kind == OutlineCommandKind::CubicTo ? r.y2 : r.y0;
        bool found = false;
        for (const OutlineCommand& l : L2_OUTLINE) {
            const float lx = l.kind == OutlineCommandKind::CubicTo ? l.x2 : l.x0;
            const float ly = l.kind == OutlineCommandKind::CubicTo ? l.y2 : l.y0;
            // found is never reset inside the loop, so any one L2 end point within 0.011 on both
            // axes suffices.
            if (l.kind != OutlineCommandKind::Close && std::abs(lx - x) < 0.011f && std::abs(ly - y) < 0.011f) found = true;
        }
        EXPECT_TRUE(found) << x << "," << y;
    }
}

TEST(Illustration, EmblemIsThreeClosedOutlinesAroundThePsButton) {
    // Commands per emblem part, each running from a MoveTo to a Close.
    const std::size_t sizes[] = {10, 9, 10};
    for (std::size_t i = 0; i < 3; ++i) {
        const OutlineTable part = PS_EMBLEM_OUTLINES[i];
        ASSERT_EQ(part.size(), sizes[i]);
        EXPECT_EQ(part.front().kind, OutlineCommandKind::MoveTo);
        EXPECT_EQ(part.back().kind, OutlineCommandKind::Close);
        for (const OutlineCommand& c : part) {
            // Unlike the box test above, control points are bounded too: all three for a cubic,
            // none for a close.
            const int points = c.kind == OutlineCommandKind::CubicTo ? 3 : c.kind == OutlineCommandKind::Close ? 0 : 1;
            const float xs[] = {c.x0, c.x1, c.x2}, ys[] = {c.y0, c.y1, c.y2};
            for (int k = 0; k < points; ++k) {
                EXPECT_GE(xs[k], 430.7f);
                EXPECT_LE(xs[k], 478.7f);
                EXPECT_GE(ys[k], 399.5f);
                EXPECT_LE(ys[k], 433.0f);
            }
        }
    }
}

// ---- fitting ------------------------------------------------------------------------------

TEST(Illustration, FitsTheDesignBoxCentred) {
    struct Case {
        gui::Rect bounds;
        IllustrationLayout want;
    };
    // Scale is the smaller of width/430 and height/228, and the spare room is split evenly. 860 ×
    // 228 gives scale 1 and x = 10 + (860 − 430)/2 = 225; 430 × 456 gives y = (456 − 228)/2 = 114.
    // A 0 × 0 box is treated as 1 × 1, giving scale 1/430.
    const Case cases[] = {
        {{0, 0, 430, 228}, {0, 0, 1}},
        {{10, 20, 860, 228}, {225, 20, 1}},    // wider: centred horizontally
        {{0, 0, 430, 456}, {0, 114, 1}},       // taller: centred vertically
        {{5, 6, 0, 0}, {5 + (1 - 430.0f / 430) / 2, 6 + (1 - 228.0f / 430) / 2, 1.0f / 430}},  // 0 counts as 1
    };
    for (const Case& c : cases) {
        const IllustrationLayout l = fit_illustration(c.bounds);
        EXPECT_FLOAT_EQ(l.offset_x, c.want.offset_x);
        EXPECT_FLOAT_EQ(l.offset_y, c.want.offset_y);
        EXPECT_FLOAT_EQ(l.scale, c.want.scale);
    }
    // Artwork (456, 92) is design (215, 10).
    const gui::Point p = IllustrationLayout{0, 0, 2}.artwork(456, 92);
    EXPECT_FLOAT_EQ(p.x, 430);
    EXPECT_FLOAT_EQ(p.y, 20);
}

TEST(Illustration, StickDeflectionStaysInsideTheReach) {
    // Full deflection on both axes is held on the reach circle: about (14.1, −14.2), length 20. A
    // raw value of 0 gives a negative offset.
    const gui::Point d = stick_deflection(255, 0);
    EXPECT_NEAR(d.x, 14.1f, 0.05f);
    EXPECT_NEAR(d.y, -14.2f, 0.05f);
    EXPECT_NEAR(std::hypot(d.x, d.y), 20.0f, 1e-4f);
    EXPECT_EQ(stick_deflection(128, 128).x, 0.0f);
    // 14 from the centre on one axis stays under the 2.2 threshold.
    EXPECT_LT(std::abs(stick_deflection(142, 128).x), 2.2f);
    EXPECT_GT(std::abs(stick_deflection(143, 128).x), 2.2f);
}

// ---- live rules, recorded -------------------------------------------------------------------

// Painted at 430 × 228, so design units are pixels.
std::vector<RecordingPainter::Op> record(const IllustrationState& s) {
    RecordingPainter p;
    paint_controller(p, {0, 0, 430, 228}, s);
    return p.ops;
}

// A neutral snapshot with a controller present; every live case starts from this.
IllustrationState connected() {
    IllustrationState s;
    s.snapshot = neutral_snapshot();
    s.any_controller = true;
    return s;
}

// Artwork to design units.
float ax(float x) { return (x - 456) * 0.325f + 215; }
// Worked: ax(455.5) = −0.5 × 0.325 + 215 = 214.8375, and ay(337) = 245 × 0.325 + 10 = 89.625.
float ay(float y) { return (y - 92) * 0.325f + 10; }

using Ops = std::vector<RecordingPainter::Op>;
using OpTest = std::function<bool(const RecordingPainter::Op&)>;

// Counts the recorded ops the predicate accepts. The checks below use exact counts, so an extra
// matching op fails as surely as a missing one.
int count(const Ops& ops, const OpTest& test) {
    int n = 0;
    for (const auto& op : ops) n += test(op) ? 1 : 0;
    return n;
}

OpTest stroke_of(std::uint32_t rgb, int alpha, float width) {
    return [=](const RecordingPainter::Op& op) {
        // Expected widths below 0.75 are compared as 0.75, the floor strokes are held to.
        // stroke_of(…, 0.65f) therefore matches a 0.75 wide stroke, and so does 0.585.
        return op.stroke && solid(op.paint) == Solid{rgb, alpha} && std::abs(op.width - std::max(width, 0.75f)) < 1e-4f;
    };
}
OpTest fill_of(std::uint32_t rgb, int alpha) {
    return [=](const RecordingPainter::Op& op) { return !op.stroke && solid(op.paint) == Solid{rgb, alpha}; };
}
OpTest gradient_fill_from(std::uint32_t rgb) {
    return [=](const RecordingPainter::Op& op) {
        // Matches only a fill painted with a PointGradient whose from stop is rgb at full alpha;
        // the to stop is not checked.
        if (op.stroke || !std::holds_alternative<gui::PointGradient>(op.paint)) return false;
        return solid(std::get<gui::PointGradient>(op.paint).from) == Solid{rgb, 255};
    };
}
// Also requires the path's centre to lie near a design point.
OpTest at(OpTest test, float x, float y, float tolerance = 0.3f) {
    // Compares the centre of the op's bounds, so a path of any size centred on the point passes.
    // The tolerance is in design units, which are pixels in record().
    return [=](const RecordingPainter::Op& op) {
        return test(op) && std::abs(op.bounds.x + op.bounds.width / 2 - x) < tolerance &&
               std::abs(op.bounds.y + op.bounds.height / 2 - y) < tolerance;
    };
}

// name becomes the gtest case name, set edits the state and check inspects the recorded ops.
struct LiveCase {
    const char* name;
    std::function<void(IllustrationState&)> set;
    std::function<void(const Ops&)> check;
};

class LiveRules : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LiveRules, ChangeTheirLayers) {
    // Each case starts from a fresh connected state, so no case sees another's changes.
    IllustrationState s = connected();
    GetParam().set(s);
    GetParam().check(record(s));
}

// The highlight colour for zones and pressed inputs in the cases below.
constexpr std::uint32_t kBlue = 0x5898FA;

const LiveCase kLiveCases[] = {
    {"rest", [](IllustrationState&) {},
     [](const Ops& ops) {
         // The rest state records between 89 and 117 ops; "everything_live" must stay in the same
         // range.
         EXPECT_GE(ops.size(), 89u);
         EXPECT_LE(ops.size(), 117u);
         EXPECT_EQ(count(ops, fill_of(kBlue, 255)), 0);             // no bar fill, nothing pressed
         EXPECT_EQ(count(ops, stroke_of(0x3B82F6, 200, 3.25f)), 1);  // lightbar glow
         EXPECT_EQ(count(ops, stroke_of(0x3B82F6, 255, 1.56f)), 1);  // and core
         EXPECT_EQ(count(ops, fill_of(0xF0F2F5, 255)), 1);           // the middle LED
         EXPECT_EQ(count(ops, at(fill_of(0xF0F2F5, 255), ax(455.5f), ay(337))), 1);
         EXPECT_EQ(count(ops, stroke_of(0x8D97AA, 255, 0.65f)), 1);  // wing outlines
         EXPECT_EQ(count(ops, fill_of(0x000000, 38)), 4);            // face-button shadows
         EXPECT_EQ(count(ops, fill_of(0x000000, 36)), 4);            // d-pad shadows
         EXPECT_EQ(count(ops, stroke_of(0x333946, 255, 0.78f)), 2);  // well rings at rest
         EXPECT_EQ(count(ops, fill_of(0x475266, 29)), 1);            // touchpad texture
         EXPECT_EQ(count(ops, fill_of(0x7A8394, 255)), 3);           // PS emblem
         EXPECT_EQ(count(ops, stroke_of(0xE5A83B, 0, 0) ), 0);
     }},
    {"not_connected",
     [](IllustrationState& s) { s.any_controller = false; },
     [](const Ops& ops) {
         // With no controller, the body uses lighter fills and gradients, and the lightbar keeps
         // its colour at lower alpha: 152 and 216 instead of 200 and 255.
         EXPECT_EQ(count(ops, fill_of(0xF0F2F5, 204)), 1);
         EXPECT_EQ(count(ops, stroke_of(0x818B9E, 255, 0.65f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0xFFFFFF, 74, 0.715f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0x3B82F6, 152, 3.25f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0x3B82F6, 216, 1.56f)), 1);
         EXPECT_EQ(count(ops, gradient_fill_from(0xD8DFE9)), 2);  // wings
         EXPECT_EQ(count(ops, gradient_fill_from(0xD7DEE8)), 1);  // touchpad
         EXPECT_EQ(count(ops, gradient_fill_from(0xE3E8F1)), 4);  // face buttons
         EXPECT_EQ(count(ops, stroke_of(0x525B6C, 255, 1.1375f)), 4);
     }},
    {"zone_sticks", [](IllustrationState& s) { s.zone = IllustrationZone::Sticks; },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 1.17f)), 2);
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 0.78f)), 2);  // cap outlines
     }},
    {"zone_triggers", [](IllustrationState& s) { s.zone = IllustrationZone::Triggers; },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 1.4f)), 2);
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 1.04f)), 2);
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 0.91f)), 2);
     }},
    {"zone_lighting", [](IllustrationState& s) { s.zone = IllustrationZone::Lighting; },
     [](const Ops& ops) { EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 1.04f)), 1); }},
    {"zone_buttons", [](IllustrationState& s) { s.zone = IllustrationZone::Buttons; },
     [](const Ops& ops) {
         // The Buttons zone outlines the d-pad and face-button clusters at alpha 149, each found
         // at its artwork centre.
         EXPECT_EQ(count(ops, at(stroke_of(kBlue, 149, 1.04f), ax(158.7f), ay(295.5f))), 1);
         EXPECT_EQ(count(ops, at(stroke_of(kBlue, 149, 1.04f), ax(751.6f), ay(293.6f))), 1);
     }},
    {"pull_2_no_fill", [](IllustrationState& s) { s.snapshot.l2 = 2; },
     [](const Ops& ops) { EXPECT_EQ(count(ops, fill_of(kBlue, 255)), 0); }},
    {"pull_3_min_height",
     [](IllustrationState& s) { s.snapshot.l2 = 3; },
     [](const Ops& ops) {
         // L2 at 2 draws no bar (previous case); 3 is the first value that does.
         ASSERT_EQ(count(ops, fill_of(kBlue, 255)), 1);
         for (const auto& op : ops) {
             if (!(fill_of(kBlue, 255))(op)) continue;
             // The proportional height would be 144 × 3 / 255 ≈ 1.69; the bar is drawn 3 tall from
             // that top, y ≈ 178.31.
             EXPECT_NEAR(op.bounds.y, 180 - 144 * 3 / 255.0f, 1e-3);
             EXPECT_NEAR(op.bounds.height, 3, 1e-3);
             EXPECT_NEAR(op.bounds.x, 22, 1e-3);
         }
     }},
    {"pull_full",
     [](IllustrationState& s) { s.snapshot.r2 = 255; },
     [](const Ops& ops) {
         // Right bar full, R2 shaded blue and moved down by 15 artwork units.
         ASSERT_EQ(count(ops, fill_of(kBlue, 255)), 1);
         for (const auto& op : ops) {
             if ((fill_of(kBlue, 255))(op)) {
                 // A full pull puts the bar's top at 180 − 144 = 36.
                 EXPECT_NEAR(op.bounds.y, 36, 1e-3);
             }
         }
         EXPECT_EQ(count(ops, gradient_fill_from(0x5898FA)), 1);
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 0.715f)), 1);
     }},
    {"bumper_press",
     [](IllustrationState& s) { s.snapshot.buttons = 1u << 4; },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 0.91f)), 1);
         EXPECT_EQ(count(ops, gradient_fill_from(kBlue)), 1);
     }},
    {"face_press",
     [](IllustrationState& s) { s.snapshot.buttons = 1u << 1; },  // Cross
     [](const Ops& ops) {
         // Cross (bit 1) pressed drops its shadow, leaving 3 of 4, and its blue ring is found 1.6
         // artwork units lower than the cap's rest centre.
         EXPECT_EQ(count(ops, fill_of(0x000000, 38)), 3);
         EXPECT_EQ(count(ops, stroke_of(0xFFFFFF, 255, 1.1375f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0xFFFFFF, 133, 0.585f)), 3);
         EXPECT_EQ(count(ops, at(stroke_of(kBlue, 255, 0.6825f), ax(751.5f), ay(352.6f + 1.6f))), 1);
     }},
    {"small_buttons_ps_mute",
     [](IllustrationState& s) { s.snapshot.buttons = (1u << 8) | (1u << 9) | (1u << 12) | (1u << 14); },
     [](const Ops& ops) {
         // Four bits at once give two blue outlines at the 0.75 floor, a translucent blue fill at
         // the emblem centre, the three emblem parts in blue, and one fill and one outline in
         // 0xE5A83B.
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 0.65f)), 2);
         EXPECT_EQ(count(ops, at(fill_of(kBlue, 38), ax(455.5f), ay(417))), 1);
         EXPECT_EQ(count(ops, fill_of(kBlue, 255)), 3);  // the emblem
         EXPECT_EQ(count(ops, fill_of(0xE5A83B, 255)), 1);
         EXPECT_EQ(count(ops, stroke_of(0xE5A83B, 255, 0.585f)), 1);
     }},
    {"hat_up_right",
     [](IllustrationState& s) { s.snapshot.hat = 1; },
     [](const Ops& ops) {
         // Hat 1 lights two arrows white and drops their two shadows, leaving 2 of 4.
         EXPECT_EQ(count(ops, fill_of(0xFFFFFF, 255)), 2);
         EXPECT_EQ(count(ops, fill_of(0x000000, 36)), 2);
         EXPECT_EQ(count(ops, at(fill_of(0xFFFFFF, 255), ax(158.7f), ay(248.9f + 1.8f), 0.2f)), 1);
     }},
    {"hat_9_none", [](IllustrationState& s) { s.snapshot.hat = 9; },
     [](const Ops& ops) { EXPECT_EQ(count(ops, fill_of(0xFFFFFF, 255)), 0); }},
    {"touchpad_click",
     [](IllustrationState& s) { s.snapshot.buttons = 1u << 13; },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 1.04f)), 1);
         EXPECT_EQ(count(ops, gradient_fill_from(0xD3DDF0)), 1);
     }},
    {"stick_deflected_raw",
     [](IllustrationState& s) {
         // Raw sticks are drawn only with show_raw_input set; the next case sets raw values
         // without it and gets no lit ring.
         s.show_raw_input = true;
         s.snapshot.raw_sticks = {255, 0, 128, 128};
         s.snapshot.buttons = 1u << 11;  // R3
     },
     [](const Ops& ops) {
         // Left: moved, ring lit, cap outline blue at the deflected centre.
         EXPECT_EQ(count(ops, stroke_of(0xA8B0BC, 255, 0.78f)), 1);
         const gui::Point d = stick_deflection(255, 0);
         // The left cap outline is found at its rest centre (295.5, 420) plus the deflection, in
         // artwork units.
         EXPECT_EQ(count(ops, at(stroke_of(kBlue, 255, 0.78f), ax(295.5f + d.x), ay(420 + d.y))), 1);
         // Right: pressed, dish outline light blue, no highlight arcs.
         EXPECT_EQ(count(ops, stroke_of(0x8BB8FF, 255, 0.65f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0xFFFFFF, 54, 0.585f)), 1);
     }},
    {"processed_sticks_ignore_raw",
     [](IllustrationState& s) { s.snapshot.raw_sticks = {255, 0, 0, 255}; },
     [](const Ops& ops) { EXPECT_EQ(count(ops, stroke_of(0xA8B0BC, 255, 0.78f)), 0); }},
    {"touches",
     [](IllustrationState& s) {
         // Touch x 0 lands at artwork 286 and x 1920 at 622; 4095 also lands at 622, so x beyond
         // 1920 is held at the edge. y 0 lands at 166 and y 1080 at 310.
         s.snapshot.touch[0] = {1920, 0, 1, true};
         s.snapshot.touch[1] = {4095, 1080, 2, true};
     },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, at(fill_of(kBlue, 255), ax(622), ay(166))), 1);
         EXPECT_EQ(count(ops, at(fill_of(kBlue, 255), ax(622), ay(310))), 1);
         EXPECT_EQ(count(ops, stroke_of(kBlue, 255, 1.04f)), 2);
     }},
    {"second_touch_only",
     [](IllustrationState& s) { s.snapshot.touch[1] = {0, 0, 2, true}; },
     [](const Ops& ops) { EXPECT_EQ(count(ops, at(fill_of(kBlue, 255), ax(286), ay(166))), 1); }},
    {"leds_all",
     [](IllustrationState& s) {
         s.override_lightbar = true;
         // Five low bits light all five LEDs. 0x20 sets only bit 5, which leaves all five drawn
         // dark.
         s.player_leds = 0x1F;
     },
     [](const Ops& ops) { EXPECT_EQ(count(ops, fill_of(0xF0F2F5, 255)), 5); }},
    {"leds_high_bits_ignored",
     [](IllustrationState& s) {
         s.override_lightbar = true;
         s.player_leds = 0x20;
     },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, fill_of(0xF0F2F5, 255)), 0);
         EXPECT_EQ(count(ops, fill_of(0x3A414F, 255)), 5);
     }},
    {"motors",
     [](IllustrationState& s) {
         // Rumble shows as a stroke whose alpha follows the motor value: 1 gives 70 and 255 gives
         // 225.
         s.snapshot.left_motor = 1;
         s.snapshot.right_motor = 255;
     },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, stroke_of(0xE5A83B, 70, 1.7875f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0xE5A83B, 225, 1.7875f)), 1);
     }},
    {"lightbar_override_reported_colour",
     [](IllustrationState& s) {
         s.override_lightbar = true;
         // With lightbar_lit set, the snapshot's colour is drawn. In the next case lightbar_lit is
         // left as neutral_snapshot set it, and lightbar_rgb is drawn instead of the snapshot's
         // colour.
         s.snapshot.lightbar_lit = true;
         s.snapshot.lightbar = {0x12, 0x34, 0x56};
     },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, stroke_of(0x123456, 200, 3.25f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0x123456, 255, 1.56f)), 1);
     }},
    {"lightbar_override_profile_colour",
     [](IllustrationState& s) {
         s.override_lightbar = true;
         s.lightbar_rgb = {0xAB, 0xCD, 0xEF};
         s.snapshot.lightbar = {1, 2, 3};
     },
     [](const Ops& ops) { EXPECT_EQ(count(ops, stroke_of(0xABCDEF, 255, 1.56f)), 1); }},
    {"lightbar_off",
     [](IllustrationState& s) {
         s.override_lightbar = true;
         // An all-zero profile colour draws the unlit bar and no glow, even though the snapshot
         // reports 9, 9, 9.
         s.lightbar_rgb = {0, 0, 0};
         s.snapshot.lightbar = {9, 9, 9};
     },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, stroke_of(0x363D4A, 255, 1.625f)), 1);
         EXPECT_EQ(count(ops, stroke_of(0x090909, 200, 3.25f)), 0);
     }},
    {"everything_live",
     [](IllustrationState& s) {
         s.zone = IllustrationZone::Buttons;
         s.snapshot.is_edge = true;
         // 0x7FFFF sets bits 0 to 18, with every other input at its extreme as well.
         s.snapshot.buttons = 0x7FFFF;
         s.snapshot.hat = 1;
         s.snapshot.l2 = s.snapshot.r2 = 255;
         s.snapshot.left_motor = s.snapshot.right_motor = 255;
         s.snapshot.touch[0] = {10, 10, 1, true};
         s.snapshot.touch[1] = {900, 500, 2, true};
     },
     [](const Ops& ops) {
         EXPECT_GE(ops.size(), 89u);
         EXPECT_LE(ops.size(), 117u);
     }},
    {"edge_model",
     [](IllustrationState& s) {
         s.snapshot.is_edge = true;
         // is_edge changes the body gradient and adds parts. With bit 17 set, the part at (295.5,
         // 509) is outlined blue while the one at (616.5, 509) stays 0x636C7E.
         s.snapshot.buttons = 1u << 17;
     },
     [](const Ops& ops) {
         EXPECT_EQ(count(ops, gradient_fill_from(0x282D38)), 1);
         EXPECT_EQ(count(ops, fill_of(0xB8C4DA, 38)), 1);
         EXPECT_EQ(count(ops, at(stroke_of(kBlue, 255, 0.585f), ax(295.5f), ay(509))), 1);
         EXPECT_EQ(count(ops, at(stroke_of(0x636C7E, 255, 0.585f), ax(616.5f), ay(509))), 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Illustration, LiveRules, ::testing::ValuesIn(kLiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Illustration, StrokesNeverGetThinnerThanThreeQuartersOfAPixel) {
    RecordingPainter p;
    IllustrationState s = connected();
    // Width 164 × 430 / 228 ≈ 309.3 gives a scale of about 0.72, at which unclamped thin strokes
    // would fall below 0.75.
    paint_controller(p, {0, 0, 164 * 430 / 228.0f, 164}, s);
    for (const auto& op : p.ops) {
        if (op.stroke) {
            EXPECT_GE(op.width, 0.75f);
        }
    }
}

// ---- rendered -------------------------------------------------------------------------------

TEST(Illustration, RendersAtBothZoneMapSizes) {
    IllustrationState s = connected();
    s.snapshot.sticks = {200, 90, 128, 128};
    s.snapshot.l2 = 170;
    s.snapshot.buttons = (1u << 1) | (1u << 5);
    s.snapshot.touch[0] = {700, 400, 1, true};
    s.snapshot.left_motor = 200;
    s.zone = IllustrationZone::Sticks;
    for (float h : {288.0f, 164.0f}) {
        // Widths keep the 430:228 ratio: 288 gives 543 and 164 gives 309.
        const float w = std::round(h * 430 / 228);
        const gui::Image image = gui::backends::render_image({w, h}, nullptr, [&](gui::Painter& p) {
            paint_controller(p, {0, 0, w, h}, s);
        });
        gui::backends::write_png(image, test::out_dir() / ("illustration-" + std::to_string(static_cast<int>(h)) + ".png"));
        // Design-to-pixel scale; probe truncates to whole pixels.
        const float sx = w / 430, sy = h / 228;
        // Touchpad light, centre panel dark, background black around the drawing.
        const auto probe = [&](float x, float y) {
            return test::pixel(image, static_cast<int>(x * sx), static_cast<int>(y * sy));
        };
        // Only the red channel is read: above 180 on the touchpad, below 60 on the centre panel.
        EXPECT_GT(probe(ax(540), ay(200))[0], 180);
        EXPECT_LT(probe(ax(455), ay(500))[0], 60);
        EXPECT_EQ(probe(2, 2), (test::Pixel{0, 0, 0, 255}));
    }
}

// ---- kept images -----------------------------------------------------------------------------

int worst_difference(const gui::Image& a, const gui::Image& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
    // A size mismatch returns 255, which fails any tolerance used here.
    return a.rgba.size() == b.rgba.size() ? worst : 255;
}

// One cache paints a run of states; each frame must look as the direct drawing does, and only a
// change of what the kept images show draws them again.
TEST(IllustrationCache, PaintsAsTheDirectDrawingAndRedrawsOnlyOnAKeyChange) {
    struct Step {
        const char* name;
        std::function<void(IllustrationState&, gui::Rect&)> change;
        // Counted as the change in images_drawn() across this step's paint alone.
        int images_drawn;  // by this step
    };
    // A half-pixel move or a resize redraws all four images; state changes redraw from 0 to 4,
    // depending on which images show them.
    const Step steps[] = {
        {"first frame", [](IllustrationState&, gui::Rect&) {}, 4},
        {"same state", [](IllustrationState&, gui::Rect&) {}, 0},
        {"sticks leave the centre: both wells light their rings",
         [](IllustrationState& s, gui::Rect&) { s.snapshot.sticks = {200, 40, 90, 230}; }, 2},
        {"sticks, triggers, bumper, touch, rumble move",
         [](IllustrationState& s, gui::Rect&) {
             s.snapshot.sticks = {10, 128, 128, 250};
             s.snapshot.l2 = 170;
             s.snapshot.r2 = 40;
             s.snapshot.buttons = 1u << 5;
             s.snapshot.touch[0] = {700, 400, 1, true};
             s.snapshot.left_motor = 200;
         },
         0},
        {"left stick pressed", [](IllustrationState& s, gui::Rect&) { s.snapshot.buttons |= 1u << 10; }, 0},
        {"right stick back within the centre", [](IllustrationState& s, gui::Rect&) { s.snapshot.sticks[3] = 140; }, 1},
        {"raw input shown, centred", [](IllustrationState& s, gui::Rect&) { s.show_raw_input = true; }, 1},
        {"stick zone", [](IllustrationState& s, gui::Rect&) { s.zone = IllustrationZone::Sticks; }, 3},
        {"cross held", [](IllustrationState& s, gui::Rect&) { s.snapshot.buttons |= 1u << 1; }, 1},
        {"d-pad held", [](IllustrationState& s, gui::Rect&) { s.snapshot.hat = 2; }, 1},
        {"touchpad clicked", [](IllustrationState& s, gui::Rect&) { s.snapshot.buttons |= 1u << 13; }, 1},
        {"trigger zone", [](IllustrationState& s, gui::Rect&) { s.zone = IllustrationZone::Triggers; }, 4},
        {"lightbar colour", [](IllustrationState& s, gui::Rect&) {
             s.override_lightbar = true;
             s.lightbar_rgb = {255, 0, 0};
         }, 1},
        {"player LEDs", [](IllustrationState& s, gui::Rect&) { s.player_leds = 0x1F; }, 1},
        {"Edge", [](IllustrationState& s, gui::Rect&) { s.snapshot.is_edge = true; }, 1},
        {"no controller", [](IllustrationState& s, gui::Rect&) { s.any_controller = false; }, 1},
        {"moved on the window", [](IllustrationState&, gui::Rect& b) { b.x += 0.5f; }, 4},
        {"smaller", [](IllustrationState&, gui::Rect& b) { b.height = 164, b.width = 309; }, 4},
    };
    // Changes accumulate: each step edits the state and bounds left by the one before.
    IllustrationState s = connected();
    // 543 × 288 is the larger zone-map size, placed at (6, 4) inside the 560 × 300 canvas; the
    // "smaller" step makes it 309 × 164.
    gui::Rect bounds{6, 4, 543, 288};
    IllustrationCache cache;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(s, bounds);
        const int before = cache.images_drawn();
        const gui::Size size{560, 300};
        // Both renders use the same canvas size, so worst_difference compares byte for byte.
        const gui::Image kept = gui::backends::render_image(size, nullptr, [&](gui::Painter& p) { cache.paint(p, bounds, s); });
        EXPECT_EQ(cache.images_drawn() - before, step.images_drawn);
        const gui::Image direct =
            gui::backends::render_image(size, nullptr, [&](gui::Painter& p) { paint_controller(p, bounds, s); });
        // Kept images may differ from direct painting by at most 2 levels per channel.
        EXPECT_LE(worst_difference(kept, direct), 2);
    }
}

// A painter that keeps no images gets the whole drawing, as from paint_controller.
TEST(IllustrationCache, DrawsDirectlyOnAPainterWithoutImages) {
    IllustrationState s = connected();
    s.snapshot.l2 = 100;
    IllustrationCache cache;
    RecordingPainter kept, direct;
    // RecordingPainter keeps no images, so the cache paints straight through and draws none.
    cache.paint(kept, {0, 0, 430, 228}, s);
    paint_controller(direct, {0, 0, 430, 228}, s);
    EXPECT_EQ(cache.images_drawn(), 0);
    ASSERT_EQ(kept.ops.size(), direct.ops.size());
    // Ops must match in number and order, but only their bounds are compared.
    for (std::size_t i = 0; i < kept.ops.size(); ++i) EXPECT_EQ(kept.ops[i].bounds, direct.ops[i].bounds) << i;
}

}  // namespace
}  // namespace tindrale::ui::widgets
