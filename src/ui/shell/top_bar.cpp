// The top bar: active profile, next profile, emulation selector and the cloak switch.

#include <fmt/format.h>

#include "ui/shell/actions.h"
#include "ui/shell/top_bar.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;

// The shared 32 px base for the top bar's square icon buttons. Callers add the hover style, the
// click handler and the icon.
gui::Element square_button(const char* id) {
    return div()
        .id(id)
        .size(px(32))
        .shrink_0()
        .rounded(8)
        .bg(kControl)
        .border(1, kBorder)
        .flex_row()
        .items_center()
        .justify_center()
        .cursor_pointer();
}

}  // namespace

// If the active profile has a linked_exe, the line reads "Auto: " plus shown_name and is
// monospace. Otherwise it counts profiles: "1 profile", "3 profiles", or "0 profiles" when the
// list is empty. Only the first profile whose name matches is considered. An active name that
// matches none gives the count.
ProfileLine profile_line(const config::AppConfig& config) {
    for (const auto& profile : config.profiles) {
        if (profile.name == config.active_profile) {
            if (profile.linked_exe) return {fmt::format("Auto: {}", shown_name(*profile.linked_exe)), true};
            break;
        }
    }
    if (config.profiles.size() == 1) return {"1 profile", false};
    return {fmt::format("{} profiles", config.profiles.size()), false};
}

// Falls back to Xbox360 when there is no active named profile.
config::EmulationMode shown_emulation(const config::AppConfig& config) {
    const config::NamedProfile* named = config.active_named_profile();
    return named ? named->settings.emulation : config::EmulationMode::Xbox360;
}

// Prefers the engine's live cloak state. Without an engine it shows the configured cloak_physical.
bool shown_cloak(const TindraleView& view) {
    return view.engine ? view.engine->cloak_enabled() : view.config.cloak_physical;
}

gui::Element TindraleView::render_top_bar(Cx& cx) {
    auto profile_group = div().flex_row().items_center().gap(rem(0.75)).min_w(px(0));
    // The expand button appears only while the sidebar is collapsed on a page that has one,
    // pairing with on_collapse_sidebar.
    if (!sidebar_open && on_page_with_sidebar()) {
        profile_group.child(widgets::with_tooltip(square_button("drawer-expand")
                                                      .hover([](gui::Style& s) { s.background = gui::Rgba::hex(kRaised); })
                                                      .on_click(click(cx, on_expand_sidebar))
                                                      .child(widgets::panel_icon(kPrimary)),
                                                  "Show sidebar"));
    }
    const ProfileLine line = profile_line(config);
    // truncate combined with min_w(0) on the parents lets long profile texts shrink inside the row
    // instead of widening it.
    auto line_text = text(line.text).text_size(rem(0.75)).text_color(kMuted).truncate();
    if (line.monospace) line_text.font_family(widgets::kMonoFamily);
    profile_group.child(widgets::with_tooltip(
        div()
            .id("topbar-profile-btn")
            .min_w(px(0))
            .flex_row()
            .items_center()
            .gap(rem(0.75))
            .cursor_pointer()
            .on_click(click(cx, on_open_profiles))
            .child(div()
                       .size(px(36))
                       .shrink_0()
                       .rounded(8)
                       .bg(kControl)
                       .border(1, kBorder)
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .child(widgets::gamepad_badge(16, kSecondary)))
            .child(div()
                       .flex_col()
                       .min_w(px(0))
                       .child(text(config.active_profile).text_size(rem(0.875)).font_weight(500).text_color(kPrimary).truncate())
                       .child(std::move(line_text))),
        "Open profiles"));
    // The cycle button is shown only when there are two or more profiles.
    if (config.profiles.size() >= 2) {
        profile_group.child(widgets::with_tooltip(
            square_button("topbar-cycle-profile")
                .hover([](gui::Style& s) {
                    s.background = gui::Rgba::hex(kRaised);
                    s.border_color = gui::Rgba::hex(kStrongBorder);
                })
                .on_click(click(cx, on_cycle_profile))
                .child(widgets::icon_box(16, widgets::paint_icon_swap, {1.6f, kSecondary})),
            "Switch to next profile"));
    }

    // The segment matching shown_emulation is highlighted. All four segments keep their click
    // handlers. The last segment's tooltip wording depends on usbip_installed.
    const config::EmulationMode emulation = shown_emulation(config);
    using Mode = config::EmulationMode;
    auto selector = div()
                        .flex_row()
                        .items_center()
                        .gap(rem(0.25))
                        .p(rem(0.25))
                        .rounded(8)
                        .bg(kInset)
                        .border(1, kBorder)
                        .child(widgets::segment_button("top-emu-none", "Passthrough", emulation == Mode::None)
                                   .on_click(click(cx, on_emulation_passthrough)))
                        .child(widgets::segment_button("top-emu-x360", "Xbox 360", emulation == Mode::Xbox360)
                                   .on_click(click(cx, on_emulation_x360)))
                        .child(widgets::segment_button("top-emu-ds4", "DualShock 4", emulation == Mode::DualShock4)
                                   .on_click(click(cx, on_emulation_ds4)))
                        .child(widgets::with_tooltip(
                            widgets::segment_button("top-emu-ds5", "DualSense", emulation == Mode::DualSense)
                                .on_click(click(cx, on_emulation_dualsense)),
                            usbip_installed ? "Emulate a virtual USB DualSense via usbip-win2"
                                            : "Requires user-installed usbip-win2 driver (Kelbrunt/usbip-win2)"));

    // The label colour and the switch tooltip both follow shown_cloak, so they match the engine's
    // state when there is one.
    const bool cloak = shown_cloak(*this);
    auto cloak_box = div()
                         .flex_row()
                         .h(px(36))
                         .shrink_0()
                         .px(rem(0.75))
                         .items_center()
                         .gap(rem(0.75))
                         .rounded(8)
                         .bg(kInset)
                         .border(1, kBorder)
                         .child(text("Cloak").text_size(px(13)).whitespace_nowrap().text_color(cloak ? kPrimary : kSecondary))
                         .child(widgets::with_tooltip(widgets::toggle_switch("top-cloak-sw", cloak).on_click(click(cx, on_toggle_cloak)),
                                                      cloak ? "Physical DualSense hidden via HidHide — click to uncloak"
                                                            : "Hide physical DualSense via HidHide to prevent double input"));

    // flex_wrap lets the three groups drop onto further lines when the window is too narrow for
    // one row.
    return div()
        .flex_row()
        .w_full()
        .flex_wrap()
        .items_center()
        .justify_between()
        .gap(rem(0.75))
        .py(rem(0.75))
        .px(rem(1))
        .bg(kCard)
        .border(1, kBorder)
        .rounded(12)
        .child(std::move(profile_group))
        .child(std::move(selector))
        .child(std::move(cloak_box));
}

}  // namespace tindrale::ui
