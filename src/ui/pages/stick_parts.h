#pragma once
// The stick card's drawing without a view: the live stick ring (dot positions, the tuning's zones
// around them), the readout, and the response chart with the curve the sessions apply.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/model.h"
#include "gui/element.h"
#include "gui/painter.h"
#include "gui/path.h"

namespace tindrale::ui {

using StickXY = std::array<std::uint8_t, 2>;  // X then Y, 128 at rest, Y growing downward

// What the chart paints, copied into its canvas.
struct StickPreviewParams {
    float band_deadzone = 0;
    float live_input = 0;  // raw deflection 0..1
    float deadzone = 0;
    float anti_deadzone = 0;
    float outer_deadzone = 0;
    std::uint8_t curve = 0;  // ResponseCurve
    std::uint8_t shape = 0;  // DeadzoneShape
    bool operator==(const StickPreviewParams&) const = default;
};

// √(x² + y²) with x and y the bytes' offsets from 128 over 127.5 (up to about 1.41 on a diagonal).
float stick_magnitude(StickXY xy);
// Left and top of the 10 px dot inside the 128 px ring (centre held within 56 px of the middle).
gui::Point stick_dot_origin(StickXY xy);
// round(min(m, 1) × 100).
std::uint32_t stick_percent(StickXY xy);
// "In {}% · Out {}%" while live, else "Move stick to test".
std::string stick_readout(StickXY raw, StickXY out, bool live);

StickPreviewParams stick_preview_params(const config::StickTuning& tuning, StickXY raw);

// One absolutely placed mark inside the stick ring, in ring pixels.
struct RingMark {
    enum class Kind : std::uint8_t {
        InnerRing,
        VerticalAxis,
        HorizontalAxis,
        OuterDeadzone,
        AntiDeadzone,
        DeadzoneVerticalBand,
        DeadzoneHorizontalBand,
        DeadzoneCircle,
        RawDot,
        ProcessedDot,
    };
    Kind kind;
    float left, top, width, height;
    std::optional<gui::Rgba> fill;
    gui::Edges border;  // widths
    gui::Rgba border_colour;
    bool round;
};
// The ring's children in paint order for a tuning and the two positions.
std::vector<RingMark> stick_ring_marks(const config::StickTuning& tuning, StickXY raw, StickXY out);
// The 128 px ring holding those marks.
gui::Element stick_ring(const config::StickTuning& tuning, StickXY raw, StickXY out);

// The chart's output for an input magnitude: deadzone, span, anti-deadzone and curve exponent
// as the sessions shape a stick.
float stick_response(const StickPreviewParams& params, float x);

// Appends a closed circle of four cubic arcs, starting at the top and running clockwise.
void stick_dot_path(float cx, float cy, gui::PathBuilder& builder, float radius);

// One painted layer of the chart.
struct ChartLayer {
    bool stroke = false;
    float width = 0;  // of a stroke
    gui::Rgba colour;
    Result<gui::Path, gui::PathError> path;
};
// The chart's layers in paint order for a canvas at `bounds`.
std::vector<ChartLayer> stick_preview_layers(const StickPreviewParams& params, const gui::Rect& bounds);
// The canvas paint callback; a layer whose path fails to build is skipped.
void paint_stick_preview(const StickPreviewParams& params, const gui::Rect& bounds, gui::Painter& painter);

inline constexpr std::array<const char*, 4> kResponseCurveNames{"Linear", "Quadratic", "Cubic", "Aggressive"};
inline constexpr std::array<const char*, 3> kDeadzoneShapeNames{"Radial", "Axial", "Passthrough"};

}  // namespace tindrale::ui
