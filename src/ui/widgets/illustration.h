#pragma once
// The controller illustration of the zone map: a shaded vector DualSense drawn from static
// outline tables and short fixed paths, live with the shown controller's state (presses, sticks,
// triggers, touches, rumble, lights) and the open page's zone.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/session/snapshot.h"
#include "gui/element.h"
#include "gui/path.h"

namespace tindrale::ui::widgets {

enum class IllustrationZone : std::uint8_t { None = 0, Sticks = 1, Triggers = 2, Lighting = 3, Buttons = 4 };

struct IllustrationState {
    engine::ControllerSnapshot snapshot;  // the shown controller, or the neutral record
    std::array<std::uint8_t, 3> lightbar_rgb{0, 96, 255};
    std::uint8_t player_leds = 4;
    IllustrationZone zone = IllustrationZone::None;
    bool override_lightbar = false;
    bool show_raw_input = false;
    bool any_controller = false;
};

// The record that stands in when no controller is shown: everything at rest.
engine::ControllerSnapshot neutral_snapshot();

// Design units (a 430 × 228 box) to window pixels.
struct IllustrationLayout {
    float offset_x = 0, offset_y = 0, scale = 1;
    gui::Point design(float x, float y) const { return {offset_x + scale * x, offset_y + scale * y}; }
    // Artwork units: the finer space of the outline tables.
    gui::Point artwork(float x, float y) const {
        return design((x - 456.0f) * 0.325f + 215.0f, (y - 92.0f) * 0.325f + 10.0f);
    }
};

// The design box fitted and centred in the canvas (sizes under 1 px count as 1 px).
IllustrationLayout fit_illustration(const gui::Rect& bounds);

enum class OutlineCommandKind : std::int32_t { MoveTo = 0, LineTo = 1, CubicTo = 2, Close = 3 };

struct OutlineCommand {
    OutlineCommandKind kind;
    float x0, y0, x1, y1, x2, y2;  // artwork units
};

using OutlineTable = std::span<const OutlineCommand>;

extern const OutlineTable BODY_OUTLINE;
extern const OutlineTable CENTRE_PANEL_OUTLINE;
extern const OutlineTable LEFT_WING_OUTLINE;
extern const OutlineTable RIGHT_WING_OUTLINE;
extern const OutlineTable TOUCHPAD_OUTLINE;
extern const OutlineTable MUTE_BUTTON_OUTLINE;
extern const OutlineTable L2_OUTLINE;
extern const OutlineTable R2_OUTLINE;
extern const OutlineTable L1_OUTLINE;
extern const OutlineTable R1_OUTLINE;
extern const OutlineTable DPAD_UP_OUTLINE;
extern const OutlineTable DPAD_DOWN_OUTLINE;
extern const OutlineTable DPAD_LEFT_OUTLINE;
extern const OutlineTable DPAD_RIGHT_OUTLINE;
extern const OutlineTable CREATE_BUTTON_OUTLINE;
extern const OutlineTable OPTIONS_BUTTON_OUTLINE;
// The three filled outlines of the PS emblem.
extern const std::array<OutlineTable, 3> PS_EMBLEM_OUTLINES;

void append_outline_commands(gui::PathBuilder& builder, const IllustrationLayout& layout, OutlineTable table, float dy);
void add_outline_circle(gui::PathBuilder& builder, const IllustrationLayout& layout, float cx, float cy, float r);
void add_design_rounded_rect(gui::PathBuilder& builder, const IllustrationLayout& layout, float x, float y, float w,
                             float h, float r);
void add_edge_pad_outline(gui::PathBuilder& builder, const IllustrationLayout& layout, float x);

gui::LinearGradient gradient_between(float angle_degrees, std::uint32_t stop0, std::uint32_t stop1);
void fill_outline_gradient(gui::Painter& painter, const gui::LinearGradient& gradient, const IllustrationLayout& layout,
                           OutlineTable table, float dy);
void fill_circle_gradient(gui::Painter& painter, const gui::LinearGradient& gradient, const IllustrationLayout& layout,
                          float cx, float cy, float dy, float r);
void stroke_stick_dish(gui::Painter& painter, float width, gui::Rgba colour, const IllustrationLayout& layout, float cx,
                       float cy);
void stroke_controller_part(gui::Painter& painter, float width, gui::Rgba colour, const IllustrationLayout& layout);

void paint_trigger_track(gui::Painter& painter, const IllustrationLayout& layout, int side, bool highlighted);
void paint_trigger_fill(gui::Painter& painter, const IllustrationLayout& layout, int side, std::uint8_t pull);
void paint_trigger(gui::Painter& painter, const IllustrationLayout& layout, OutlineTable table, std::uint8_t pull,
                   bool highlighted);
void paint_bumper(gui::Painter& painter, const IllustrationLayout& layout, OutlineTable table, bool pressed,
                  bool highlighted);
enum class FaceSymbol : std::uint8_t { Triangle = 0, Circle = 1, Cross = 2, Square = 3 };
void paint_face_button(gui::Painter& painter, const IllustrationLayout& layout, float cx, float cy, bool pressed,
                       bool connected, FaceSymbol symbol);
void paint_stick(gui::Painter& painter, const IllustrationLayout& layout, float well_cx, std::uint8_t axis_x,
                 std::uint8_t axis_y, bool pressed, bool highlighted);

// The stick cap's offset from its well centre, in artwork units (at most 20).
gui::Point stick_deflection(std::uint8_t axis_x, std::uint8_t axis_y);

void paint_controller(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& state);

// The drawing's parts in paint order. Under (trigger bar tracks, the body's shadow) and Body (the
// body and all on it but sticks and touches) change only with the settings, the page and held
// buttons; the others move with the controller. Nothing in Body lies over the parts after it.
enum class IllustrationPart : std::uint8_t {
    Under, LeftBar, RightBar, LeftTrigger, RightTrigger, Body, Rumble, Touches, LeftStick, RightStick
};
inline constexpr IllustrationPart kIllustrationParts[] = {
    IllustrationPart::Under,       IllustrationPart::LeftBar, IllustrationPart::RightBar, IllustrationPart::LeftTrigger,
    IllustrationPart::RightTrigger, IllustrationPart::Body,   IllustrationPart::Rumble,   IllustrationPart::Touches,
    IllustrationPart::LeftStick,   IllustrationPart::RightStick};

// Keeps Under, Body and the two stick wells as images, drawn again only when what they show
// changes.
class IllustrationCache {
public:
    void paint_under(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& state);
    void paint_body(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& state);
    // One stick (0 left, 1 right): its kept well, then its cap.
    void paint_stick(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& state, int side);
    // The whole illustration, as paint_controller draws it.
    void paint(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& state);
    // How many images were drawn so far.
    int images_drawn() const { return images_drawn_; }

    struct UnderKey {
        gui::Rect bounds;
        bool triggers_zone = false;
        bool operator==(const UnderKey&) const;
    };
    struct BodyKey {
        gui::Rect bounds;
        IllustrationZone zone = IllustrationZone::None;
        bool any_controller = false;
        bool edge = false;
        std::uint8_t player_leds = 0;
        std::uint32_t lightbar = 0;
        std::uint32_t buttons = 0;
        std::uint8_t hat = 0;
        bool operator==(const BodyKey&) const;
    };
    struct StickWellKey {
        gui::Rect bounds;
        bool moved = false;
        bool highlighted = false;
        bool operator==(const StickWellKey&) const;
    };

private:
    template <class Key>
    struct Layer {
        Key key;
        std::shared_ptr<gui::PaintImage> image;
    };
    template <class Key, class Draw>
    void paint_layer(Layer<Key>& layer, const Key& key, gui::Painter& painter, const gui::Rect& area, Draw&& draw);

    Layer<UnderKey> under_;
    Layer<BodyKey> body_;
    std::array<Layer<StickWellKey>, 2> wells_;
    int images_drawn_ = 0;
};

// A hash of what one part's drawing reads of the state (not the bounds): equal keys draw alike.
std::uint64_t illustration_part_key(const IllustrationState& state, IllustrationPart part);
// One part; with a cache, Under, Body and the stick wells come from its images.
void paint_illustration_part(gui::Painter& painter, const gui::Rect& bounds, const IllustrationState& state,
                             IllustrationPart part, IllustrationCache* cache);

// A canvas callback for the whole drawing, owning its copy of the record.
gui::PaintFn paint_controller_canvas(const IllustrationState& state);
// A canvas callback for one part, so that each part is repainted only when it changes.
gui::PaintFn paint_illustration_part_canvas(const IllustrationState& state, IllustrationPart part,
                                            std::shared_ptr<IllustrationCache> cache);

}  // namespace tindrale::ui::widgets
