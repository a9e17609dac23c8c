// The root render: title bar, navigation rail, sidebar and the page column with its scrollbar.

#include <fmt/format.h>

#include "gui/window.h"
#include "ui/shell/actions.h"
#include "ui/shell/banners.h"
#include "ui/shell/drags.h"
#include "ui/shell/page_table.h"
#include "ui/shell/view.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/scrollbar.h"
#include "ui/widgets/stage_toggle.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;

constexpr std::uint32_t kWindowBg = 0x171A1C;
constexpr std::uint32_t kCloseHover = 0xC42B1C;
constexpr std::uint32_t kRailIdle = kMuted;

// A 48 px wide, full-height native window control with a 14 px icon; Close gets its own hover
// colour and the other controls use kControl.
gui::Element window_button(const char* id, gui::WindowControl control, widgets::IconPainter icon) {
    const std::uint32_t hover = control == gui::WindowControl::Close ? kCloseHover : kControl;
    return div()
        .id(id)
        .w(px(48))
        .h_full()
        .flex_row()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .window_control(control)
        .hover([hover](gui::Style& s) { s.background = gui::Rgba::hex(hover); })
        .child(div().size(px(14)).shrink_0().child(
            widgets::icon_canvas(icon, {1.9f, kSecondary}).size_full()));
}

// The drag area takes the remaining width with a zero minimum, so a long message pill shrinks it
// rather than pushing the three non-shrinking window buttons out of the bar.
gui::Element title_bar(TindraleView& view) {
    auto drag = div()
                    .id(ids::kTitlebarDrag)
                    .flex_1()
                    .min_w(px(0))
                    .h_full()
                    .px(rem(1))
                    .flex_row()
                    .items_center()
                    .gap(rem(0.75))
                    .window_drag_area()
                    .child(text("Tindrale").text_size(rem(0.875)).font_weight(600).text_color(kPrimary));
    if (auto message = title_message(view)) drag.child(message_pill(*message));
    return div()
        .flex_row()
        .w_full()
        .h(px(40))
        .shrink_0()
        .bg(kDeepest)
        .border_b(1)
        .border_color(kBorder)
        .items_center()
        .justify_between()
        .child(std::move(drag))
        .child(div()
                   .flex_row()
                   .h_full()
                   .items_center()
                   .shrink_0()
                   .child(window_button(ids::kWinMin, gui::WindowControl::Minimize, widgets::paint_icon_minimize))
                   .child(window_button(ids::kWinMax, gui::WindowControl::Maximize, widgets::paint_icon_maximize))
                   .child(window_button(ids::kWinClose, gui::WindowControl::Close, widgets::paint_icon_close)));
}

// Selected rail items draw their icon in the primary colour and idle ones in the muted colour.
gui::Element rail_icon(widgets::IconPainter icon, bool selected) {
    return widgets::icon_canvas(icon, {1.6f, selected ? kPrimary : kRailIdle}).size(px(20)).shrink_0();
}

// The Controller item is lit on every page that allows the sidebar, not just one page. The
// Settings item is wrapped in a relatively positioned box so that the update dot can be placed
// absolutely at its top-right corner.
gui::Element rail(TindraleView& view, Cx& cx) {
    const bool controller = view.on_page_with_sidebar();
    const bool profiles = view.page == Page::Profiles;
    const bool settings = view.page == Page::Settings;
    auto settings_wrap = div().relative().child(
        widgets::rail_item(ids::kRailSettings, rail_icon(widgets::paint_icon_gear, settings), "Settings", settings)
            .on_click(click(cx, on_open_settings)));
    if (view.available_update) {
        settings_wrap.child(div().absolute().top(px(8)).right(px(10)).size(px(7)).rounded(9999).bg(kBlue));
    }
    return div()
        .w(px(78))
        .shrink_0()
        .h_full()
        .bg(kDeepest)
        .border_r(1)
        .border_color(kBorder)
        .py(rem(1))
        .flex_col()
        .items_center()
        .justify_between()
        .child(div()
                   .flex_col()
                   .items_center()
                   .gap(rem(0.5))
                   .child(widgets::rail_item(ids::kRailController,
                                             widgets::gamepad_badge(20, controller ? kPrimary : kRailIdle),
                                             "Controller", controller)
                              .on_click(click(cx, on_rail_controller)))
                   .child(widgets::rail_item(ids::kRailProfiles, rail_icon(widgets::paint_icon_grid, profiles),
                                             "Profiles", profiles)
                              .on_click(click(cx, on_open_profiles)))
                   .child(std::move(settings_wrap)));
}

gui::Element content_column(TindraleView& view, Cx& cx) {
    // min_h(0) lets this flex child shrink below its content so that it scrolls; track_scroll
    // writes the offset into page_scroll, which the overlay scrollbar below paints from.
    auto scroll = div()
                      .id(ids::kMainScroll)
                      .flex_col()
                      .flex_1()
                      .min_h(px(0))
                      .overflow_y_scroll()
                      .track_scroll(view.page_scroll)
                      .py(rem(1))
                      .px(rem(1.5))
                      .gap(rem(1));
    // kPages is indexed by page, and the static_assert in page_table.h checks that order. Sections
    // follow the page's facts in a fixed order: profile bar, update banner, zone map, then the
    // page itself.
    const PageFacts& facts = page_facts(view.page);
    if (facts.top_bar) scroll.child(view.render_top_bar(cx));
    if (auto banner = view.render_update_banner(cx)) scroll.child(std::move(*banner));
    if (facts.zone_map != ZoneMap::None) scroll.child(view.render_zone_map(facts.zone_map == ZoneMap::Compact, cx));
    // Calls the page's render member through the table's member-function pointer.
    scroll.child((view.*facts.render)(cx));
    return div()
        .relative()
        .flex_col()
        .flex_1()
        .min_w(px(0))
        .h_full()
        .bg(kWindowBg)
        .child(std::move(scroll))
        .child(div().absolute().top(px(6)).bottom(px(6)).right(px(4)).w(px(6)).child(
            gui::canvas(nullptr, widgets::scrollbar_paint(view.page_scroll)).size_full()));
}

}  // namespace

gui::Element TindraleView::render(gui::Window& window, Cx& cx) {
    // Engine state and the device list are refreshed on every render rather than only on events.
    refresh_from_engine();
    reload_devices();
    // While the window is visible, at least one controller is live and a sidebar page is shown,
    // another frame is requested on each render, so the live readings keep redrawing without
    // input.
    if (!window_hidden->load() && !controller_cells.empty() && on_page_with_sidebar()) window.request_animation_frame();

    auto body = div().flex_row().flex_1().min_h(px(0)).w_full().child(rail(*this, cx));
    // The sidebar needs both the user's open flag and a page that allows it.
    if (sidebar_open && on_page_with_sidebar()) body.child(render_sidebar(cx));
    body.child(content_column(*this, cx));

    return div()
        .flex_col()
        .size_full()
        .bg(kWindowBg)
        .font_family(widgets::kTextFamily)
        .text_color(kPrimary)
        .on_mouse_move(cx.listener(on_root_mouse_move))
        .on_mouse_up(gui::MouseButton::Left, cx.listener(on_root_mouse_up))
        .on_mouse_up_out(gui::MouseButton::Left, cx.listener(on_root_mouse_up_out))
        .child(title_bar(*this))
        .child(std::move(body));
}

gui::Element TindraleView::render_sticks_page(Cx& cx) {
    const config::ControllerProfile* profile = active_profile();
    // Without an active profile both sticks show default tuning and the swap chip shows off.
    const config::StickTuning left = profile ? profile->left_stick : config::StickTuning{};
    const config::StickTuning right = profile ? profile->right_stick : config::StickTuning{};
    const bool swapped = profile && profile->swap_sticks;
    // 128 is the neutral position on every axis; it is shown when no controller snapshot is
    // selected.
    std::array<std::uint8_t, 4> raw{128, 128, 128, 128};
    std::array<std::uint8_t, 4> out{128, 128, 128, 128};
    if (const auto* snapshot = selected_snapshot()) {
        raw = snapshot->raw_sticks;
        out = snapshot->sticks;
    }
    // Live only while at least one controller cell exists.
    const bool live = !controller_cells.empty();

    auto header = div()
                      .flex_row()
                      .flex_wrap()
                      .items_center()
                      .justify_between()
                      .gap(rem(0.5))
                      .child(text("Sticks & response curves").text_size(px(20)).font_weight(500).text_color(kPrimary))
                      .child(div()
                                 .flex_row()
                                 .flex_wrap()
                                 .items_center()
                                 .gap(rem(0.75))
                                 .child(text("Blue: deadzone · Silver: anti-deadzone").text_size(px(13)).text_color(kMuted))
                                 .child(widgets::chip("st-swap-sticks", "Swap L/R sticks", swapped)
                                            .on_click(click(cx, on_swap_sticks)))
                                 .child(widgets::stage_toggle(*this, cx)));
    // The first two stick bytes go to the left card and the last two to the right, for both the
    // raw and the processed values.
    const StickCardArgs left_card{"Left thumbstick", "ls", left, {raw[0], raw[1]}, {out[0], out[1]}, live, true};
    const StickCardArgs right_card{"Right thumbstick", "rs", right, {raw[2], raw[3]}, {out[2], out[3]}, live, false};
    return div()
        .flex_col()
        .gap(rem(1))
        .child(std::move(header))
        .child(div()
                   .flex_row()
                   .gap(rem(1))
                   .child(render_stick_card(left_card, cx))
                   .child(render_stick_card(right_card, cx)));
}

}  // namespace tindrale::ui
