/*
 * Builds the gallery's widget pages as element trees, each laid out as a row of flexible columns
 * on the sidebar background. The controls and rows pages show each widget in fixed states, with
 * the hovered look baked in by applying the hover callback to the base style once. The sliders
 * page wraps view-built slider rows with fixed scrollbar samples, a live scrolling list and a hue
 * swatch drawn from the SliderDemo state. The icons page draws every icon painter at three sizes,
 * and the illustration page paints the controller canvas for several sample states. page_name,
 * page_tab_id and page_from_name map between Page values and the names used in tab ids.
 */
#include "gallery_pages.h"

#include <cmath>
#include <utility>
#include <vector>

#include "ui/widgets/colour.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/illustration.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::gui::gallery {

namespace {

namespace w = ui::widgets;
namespace c = ui::widgets::colour;

// Twelve-pixel muted label that stays on one line, so a state name never wraps under a narrow
// control.
Element caption(std::string s) { return text(std::move(s)).text_size(px(12)).text_color(c::kMuted).whitespace_nowrap(); }

// The control as it looks under the pointer: its hover changes applied for good.
Element hovered(Element e) {
    // An element without a hover callback comes back unchanged; otherwise the callback edits the
    // base style in place, so a static render shows the hovered look with no pointer present.
    if (e.node().hover) e.node().hover(e.node().style);
    return e;
}

// A captioned state of a control.
Element state(std::string name, Element control) {
    // Start-aligned column so each caption sits flush left above its control, whatever the
    // control's width.
    return div().flex_col().items_start().gap(px(6)).child(caption(std::move(name))).child(std::move(control));
}

// Rows wrap when the card is narrow, and items_end lines up controls of different heights along
// their bottom edge; the rail items pass kDeepest instead of the card colour.
Element states_row(std::vector<Element> states, std::uint32_t background = c::kCard) {
    return div().flex_row().flex_wrap().items_end().gap(px(20)).p(px(10)).rounded(8).bg(background).children(std::move(states));
}

// The fold over the comma operator pushes in argument order and forwards each argument, so
// temporaries are moved; a braced initializer list would only give const access to its elements.
template <class... E>
std::vector<Element> list(E&&... e) {
    std::vector<Element> out;
    (out.push_back(std::forward<E>(e)), ...);
    return out;
}

// flex_1 with a zero minimum width lets two columns share the page row and shrink below their
// content's width instead of overflowing it.
Element page_column() { return div().flex_col().gap(px(14)).flex_1().min_w(px(0)); }

Element page(std::vector<Element> columns) {
    // A zero minimum height lets the page shrink inside its parent rather than forcing the window
    // taller than its content area.
    return div().flex_row().items_start().gap(px(14)).p(px(16)).flex_1().min_h(px(0)).bg(c::kSidebar).children(std::move(columns));
}

Element rail_icon(w::IconPainter painter, bool selected) {
    // Rail icons are 20 px and nav icons 16 px, both with a 1.6 stroke, primary when selected and
    // muted otherwise.
    return w::icon_box(20, painter, {1.6f, selected ? c::kPrimary : c::kMuted});
}

Element nav_icon(w::IconPainter painter, bool selected) {
    return w::icon_box(16, painter, {1.6f, selected ? c::kPrimary : c::kMuted});
}

}  // namespace

const char* page_name(Page p) {
    switch (p) {
        case Page::Framework: return "framework";
        case Page::Controls: return "controls";
        case Page::Rows: return "rows";
        case Page::Sliders: return "sliders";
        case Page::Icons: return "icons";
        case Page::Illustration: return "illustration";
    }
    // Reached only for a value outside the listed enumerators, for example an integer cast to
    // Page, and then falls back to the first page's name.
    return "framework";
}

// For example Page::Rows gives "gallery-page-rows".
std::string page_tab_id(Page p) { return std::string("gallery-page-") + page_name(p); }

std::optional<Page> page_from_name(std::string_view name) {
    // Linear search over kPages with exact, case-sensitive matching: "icons" yields Page::Icons,
    // while "Icons" or an empty name yields nullopt.
    for (Page p : kPages) {
        if (name == page_name(p)) return p;
    }
    return std::nullopt;
}

// Every sample carries its own id, such as "g-chip-on" and "g-chip-on-hover", so the same control
// shown in two states never shares an id.
Element controls_page() {
    Element left = page_column();
    left.child(w::section_card("Chips").child(states_row(list(
        state("selected", w::chip("g-chip-on", "Xbox 360", true)), state("not selected", w::chip("g-chip-off", "DualShock 4", false)),
        state("hovered", hovered(w::chip("g-chip-hover", "DualSense", false))),
        state("selected, hovered", hovered(w::chip("g-chip-on-hover", fmt::format("Pad {}", 1), true)))))));
    left.child(w::section_card("Segment buttons").child(states_row(list(
        state("selected", w::segment_button("g-seg-on", "Processed", true)),
        state("not selected", w::segment_button("g-seg-off", "Raw input", false)),
        state("hovered", hovered(w::segment_button("g-seg-hover", "Raw input", false)))))));
    left.child(w::section_card("Buttons").child(states_row(list(
        state("normal", w::button("g-btn", "Copy TOML")), state("hovered", hovered(w::button("g-btn-hover", "Copy TOML"))),
        state("danger", w::danger_button("g-danger", "Quit Tindrale")),
        state("danger, hovered", hovered(w::danger_button("g-danger-hover", "Quit Tindrale")))))));
    left.child(w::section_card("Switches").child(states_row(list(
        state("on", w::toggle_switch("g-sw-on", true)), state("off", w::toggle_switch("g-sw-off", false)),
        state("on, hovered", hovered(w::toggle_switch("g-sw-on-hover", true))),
        state("off, hovered", hovered(w::toggle_switch("g-sw-off-hover", false)))))));

    Element right = page_column();
    // Rail items sit on the deepest background rather than the card colour; the selected one uses
    // a gamepad badge instead of a painted rail icon.
    right.child(w::section_card("Rail items").child(states_row(
        list(state("selected", w::rail_item("g-rail-on", w::gamepad_badge(20, c::kPrimary), "Controller", true)),
             state("not selected", w::rail_item("g-rail-off", rail_icon(w::paint_icon_grid, false), "Profiles", false)),
             state("hovered", hovered(w::rail_item("g-rail-hover", rail_icon(w::paint_icon_gear, false), "Settings", false)))),
        c::kDeepest)));
    // Navigation items are stacked in a fixed 264 px column with captions between them, rather
    // than in a wrapping states row.
    right.child(w::section_card("Navigation items").child(
        div().flex_col().gap(px(6)).p(px(10)).rounded(8).bg(c::kSidebar).w(px(264)).child(caption("selected"))
            .child(w::nav_item("g-nav-on", nav_icon(w::paint_icon_sliders, true), "Quick settings", true))
            .child(caption("not selected"))
            .child(w::nav_item("g-nav-off", nav_icon(w::paint_icon_target, false), "Sticks", false))
            .child(caption("hovered"))
            .child(hovered(w::nav_item("g-nav-hover", nav_icon(w::paint_icon_pulse, false), "Triggers & haptics", false)))));
    right.child(w::section_card("States").child(
        w::note_box("Selected controls have no hover look, and no control has a disabled state.")));
    return page(list(std::move(left), std::move(right)));
}

Element rows_page() {
    Element left = page_column();
    // The two cards' header rows show the override row in its off and its on state, each with a
    // matching switch.
    left.child(w::card_with_header("Adaptive triggers", w::override_title_row(false, w::toggle_switch("g-ovr-off", false)))
                   .child(w::level_meter("L2 pull", 56, 0, c::kBlue))
                   .child(w::level_meter("R2 pull", 56, 128, c::kBlue))
                   .child(w::level_meter("Large motor", 88, 255, c::kAmber)));
    left.child(w::card_with_header("Lightbar", w::override_title_row(true, w::toggle_switch("g-ovr-on", true)))
                   .child(w::level_meter("Speaker output", 88, 64, c::kBlue))
                   .child(w::level_meter("Microphone input", 88, 200, c::kGreen))
                   .child(w::level_meter("Haptics output", 88, 32, c::kAmber)));
    left.child(w::section_card("Tooltip").child(
        div().flex_row().items_center().gap(px(16))
            .child(w::with_tooltip(w::button("g-tip", "Hover me"), "Switch to next profile"))
            .child(w::text_tooltip_element("Auto-switch when game.exe is focused"))));

    Element right = page_column();
    right.child(w::section_card("Settings")
                    .child(w::setting_row("Work in background", "Keep running in the tray when the window is closed.",
                                          w::toggle_switch("g-row-sw", true)))
                    .child(w::setting_row("Emulation", "How games see the controller.",
                                          div().flex_row().gap(px(8)).child(w::chip("g-row-a", "Passthrough", true))
                                              .child(w::chip("g-row-b", "Xbox 360", false)))));
    right.child(w::section_card("Device info")
                    .child(div().flex_row().gap(px(8))
                               .child(w::info_field_row("Model", "DualSense Edge", false))
                               .child(w::info_field_row("Firmware", "0x0110", true)))
                    .child(div().flex_row().w(px(300)).child(w::info_field_row("Connection", "Bluetooth", false))
                               .child(w::info_field_row("Battery", "80 %", true)))
                    .child(w::note_box("Tiles share a row and never get narrower than 180 px."))
                    .child(w::status_line("ViGEmBus is installed", true))
                    .child(w::status_line("HidHide is not installed", false)));
    return page(list(std::move(left), std::move(right)));
}

// Seeds three sliders; every other kind keeps the zero that values{} gives it. The hue is stored
// as a fraction, 216/360 = 0.6, which the page multiplies back to 216 degrees.
SliderDemo::SliderDemo() {
    set(w::SliderKind::LeftDeadzone, 0.3f);
    set(w::SliderKind::RumbleStrength, 0.75f);
    set(w::SliderKind::Hue, 216.0f / 360.0f);
}

// The kind is used directly as an array index, so it must be below kSliderKindCount.
void SliderDemo::set(w::SliderKind kind, float fraction) { values[static_cast<std::size_t>(kind)] = fraction; }

Element slider_page_frame(Element sliders, Element toggle, const SliderDemo& demo) {
    // Fixed scroll states beside a live list.
    Element bars = div().flex_row().gap(px(18)).items_end();
    struct Sample {
        const char* name;
        float largest, offset;
    };
    // Each largest value is paired with an offset: middle is half of it (-300 of 600), end equals
    // it (-600), long is a quarter (-5000 of 20000), and none has a largest of 1.
    for (const Sample& s : {Sample{"top", 600, 0}, Sample{"middle", 600, -300}, Sample{"end", 600, -600},
                            Sample{"long", 20000, -5000}, Sample{"none", 1, 0}}) {
        // A fresh handle per sample makes each bar a frozen state that no scrolling can move.
        ScrollHandle handle;
        handle.set_geometry({0, 0, 100, 600}, {0, s.largest});
        handle.set_offset({0, s.offset});
        bars.child(div().flex_col().items_center().gap(px(6)).child(caption(s.name))
                       .child(div().w(px(6)).h(px(196)).child(canvas(nullptr, w::scrollbar_paint(handle)).size_full())));
    }
    // track_scroll binds the list to the demo's handle, the same handle the overlay bar below
    // paints from, so that bar follows the list as it scrolls.
    Element rows = div().id("gallery-slider-scroll").flex_col().gap(px(4)).h(px(222)).w(px(220)).p(px(6)).rounded(8)
                       .bg(c::kInset).overflow_y_scroll().track_scroll(demo.scroll);
    // Twenty 26 px rows with 4 px gaps take 20·26 + 19·4 = 596 px, far more than the 210 px left
    // inside the 222 px box after padding, so the list always scrolls.
    for (int i = 1; i <= 20; ++i) {
        // shrink_0 keeps each row at 26 px instead of letting the fixed-height column squeeze them
        // to fit; odd rows take the card colour and even rows the sidebar colour.
        rows.child(div().h(px(26)).shrink_0().flex_row().items_center().px(px(8)).rounded(6).bg(i % 2 ? c::kCard : c::kSidebar)
                       .child(text(fmt::format("Row {}", i)).text_size(px(13)).text_color(c::kSecondary)));
    }
    // The relative wrapper lets the bar be placed absolutely over the list's right edge, inset 6
    // px at top and bottom to match the list's padding.
    Element scroller = div().relative().child(std::move(rows)).child(
        div().absolute().top(px(6)).right(px(4)).bottom(px(6)).w(px(6)).child(canvas(nullptr, w::scrollbar_paint(demo.scroll)).size_full()));

    // The stored fraction is turned back into degrees and converted at full saturation and value,
    // so the default 0.6 gives a 216 degree hue; the packed value is shown as six hex digits.
    const std::uint32_t hue = w::packed_to_hex(w::hsv_to_rgb(demo.value(w::SliderKind::Hue) * 360.0f, 1, 1));
    return page(list(
        w::section_card("Slider rows").child(std::move(sliders)),
        page_column()
            .child(w::section_card("Stage toggle").child(std::move(toggle))
                       .child(caption(demo.show_raw_input ? "Raw input selected" : "Processed selected")))
            .child(w::section_card("Hue").child(div().flex_row().items_center().gap(px(10))
                                                   .child(div().size(px(28)).rounded(6).bg(hue).border(1, c::kStrongBorder))
                                                   .child(caption(fmt::format("#{:06X}", hue)))))
            .child(w::section_card("Scrollbar").child(div().flex_row().gap(px(24)).items_start().child(std::move(bars))
                                                          .child(std::move(scroller))))));
}

// The table holds 21 painters, and each one is drawn at 16, 24 and 48 px with the same stroke and
// colour.
Element icons_page() {
    struct Named {
        const char* name;
        w::IconPainter painter;
    };
    const Named icons[] = {
        {"check", w::paint_icon_check},     {"close_small", w::paint_icon_close_small}, {"close", w::paint_icon_close},
        {"minimize", w::paint_icon_minimize}, {"maximize", w::paint_icon_maximize},     {"plus", w::paint_icon_plus},
        {"trash", w::paint_icon_trash},     {"link", w::paint_icon_link},               {"swap", w::paint_icon_swap},
        {"gamepad", w::paint_icon_gamepad}, {"grid", w::paint_icon_grid},               {"gear", w::paint_icon_gear},
        {"sliders", w::paint_icon_sliders}, {"target", w::paint_icon_target},           {"pulse", w::paint_icon_pulse},
        {"speaker", w::paint_icon_speaker}, {"sun", w::paint_icon_sun},                 {"orbit", w::paint_icon_orbit},
        {"info", w::paint_icon_info},       {"bolt", w::paint_icon_bolt},               {"panel", w::paint_icon_panel},
    };
    Element grid = div().flex_row().flex_wrap().gap(px(10));
    for (const Named& icon : icons) {
        // A fixed 112 px tile width keeps the wrapping grid's columns aligned, and items_end sets
        // the three sizes on a common baseline.
        grid.child(div().flex_col().items_center().gap(px(6)).w(px(112)).py(px(10)).rounded(8).bg(c::kInset).border(1, c::kBorder)
                       .child(div().flex_row().items_end().gap(px(8))
                                  .child(w::icon_box(16, icon.painter, {1.6f, c::kPrimary}))
                                  .child(w::icon_box(24, icon.painter, {1.6f, c::kPrimary}))
                                  .child(w::icon_box(48, icon.painter, {1.6f, c::kPrimary})))
                       .child(caption(icon.name)));
    }
    // Prebuilt icon elements and the placements the window itself uses: the title-bar buttons at
    // 14 px and the charging bolt at 12 px.
    Element elements = states_row(list(
        state("check_icon 12", div().p(px(6)).rounded(9999).bg(c::kAccent).child(w::check_icon(12, c::kOnAccent, 1.9f))),
        state("cross_icon 11", w::cross_icon(11, c::kMuted, 1.9f)), state("gamepad_badge 20", w::gamepad_badge(20, c::kPrimary)),
        state("panel_icon", w::panel_icon(c::kPrimary)), state("info_icon", w::info_icon(c::kMuted)),
        state("status check", w::check_icon(16, c::kGreen, 1.6f)), state("title bar", div().flex_row().gap(px(14))
            .child(w::icon_box(14, w::paint_icon_minimize, {1.9f, c::kSecondary}))
            .child(w::icon_box(14, w::paint_icon_maximize, {1.9f, c::kSecondary}))
            .child(w::icon_box(14, w::paint_icon_close, {1.9f, c::kSecondary}))),
        state("charging", w::icon_box(12, w::paint_icon_bolt, {1.6f, c::kGreen}))));
    return page(list(page_column().child(w::section_card("Icon set at 16, 24 and 48 px").child(std::move(grid)))
                         .child(w::section_card("Icon elements and placements").child(std::move(elements)))));
}

namespace {

// The width keeps a 430:228 aspect and is rounded to whole pixels: a height of 288 gives 543 px
// and a height of 164 gives 309 px.
Element zone_map(float height, const w::IllustrationState& state, std::string name) {
    return div().flex_col().items_center().gap(px(8))
        .child(div().w(px(std::round(height * 430 / 228))).h(px(height)).child(
            canvas(nullptr, w::paint_controller_canvas(state)).size_full()))
        .child(caption(std::move(name)));
}

}  // namespace

w::IllustrationState sample_live_state() {
    w::IllustrationState live;
    // Starts from the neutral snapshot so every field the code below leaves alone is at rest.
    live.snapshot = w::neutral_snapshot();
    live.any_controller = true;
    live.zone = w::IllustrationZone::Sticks;
    live.snapshot.sticks = {200, 80, 128, 170};
    live.snapshot.l2 = 180;
    live.snapshot.r2 = 40;
    live.snapshot.buttons = (1u << 1) | (1u << 5);  // Cross, R1
    live.snapshot.touch[0] = {640, 420, 1, true};
    live.snapshot.left_motor = 160;
    return live;
}

Element illustration_page() {
    // Five states are shown: the live sample and four variants made from it or from scratch.
    const w::IllustrationState live = sample_live_state();

    w::IllustrationState none;
    // Only the snapshot is set here; every other field keeps its default.
    none.snapshot = w::neutral_snapshot();

    // Copying live and then replacing the snapshot keeps live's fields outside the snapshot, such
    // as any_controller, while clearing its sticks, triggers, buttons, touch and motor values.
    w::IllustrationState edge = live;
    edge.zone = w::IllustrationZone::Triggers;
    edge.snapshot = w::neutral_snapshot();
    edge.snapshot.is_edge = true;
    edge.snapshot.r2 = 255;
    edge.snapshot.buttons = (1u << 15) | (1u << 13);
    edge.snapshot.right_motor = 255;

    w::IllustrationState lights = live;
    lights.zone = w::IllustrationZone::Buttons;
    lights.snapshot = w::neutral_snapshot();
    lights.override_lightbar = true;
    lights.lightbar_rgb = {0xE5, 0x6B, 0x6F};
    lights.player_leds = 0x15;
    lights.snapshot.hat = 1;
    lights.snapshot.buttons = (1u << 12) | (1u << 14) | (1u << 3);

    w::IllustrationState lighting = live;
    lighting.zone = w::IllustrationZone::Lighting;
    lighting.snapshot = w::neutral_snapshot();
    // The raw-input flag is set together with raw_sticks, so the map draws from the raw values
    // instead of the processed ones.
    lighting.show_raw_input = true;
    lighting.snapshot.raw_sticks = {128, 255, 0, 128};
    lighting.snapshot.buttons = 1u << 10;

    // The live and lighting maps sit side by side at 288 and 164 px and are aligned at their
    // bottoms; the other three share a wrapping row at 164 px.
    return page(list(
        page_column()
            .child(w::section_card("Zone map at 288 and 164 px").child(
                div().flex_row().items_end().justify_around()
                    .child(zone_map(288, live, "Sticks zone · left stick up-right · R1 and Cross held · L2 pulled · touch · left motor"))
                    .child(zone_map(164, lighting, "Lighting zone · raw input · L3"))))
            .child(w::section_card("164 px").child(div().flex_row().flex_wrap().justify_around()
                                                       .child(zone_map(164, none, "No controller"))
                                                       .child(zone_map(164, edge, "Edge · Triggers zone · R2 full"))
                                                       .child(zone_map(164, lights, "Lightbar override · Buttons zone"))))));
}

}  // namespace tindrale::gui::gallery
