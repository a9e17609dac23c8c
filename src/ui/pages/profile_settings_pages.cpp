// The Profiles page and its actions.

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "config/store.h"
#include "ui/pages/confirm_click.h"
#include "ui/pages/page_helpers.h"
#include "ui/pages/profile_actions.h"
#include "ui/pages/profile_ops.h"
#include "ui/shell/actions.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {

namespace {

using gui::px;
using gui::rem;
using namespace widgets::colour;

void follow_up(TindraleView& view, profiles::Followup next, Cx& cx) {
    if (next.sync_lightbar) view.sync_lightbar_hsv();
    if (next.save) view.save_config(cx);
}

}  // namespace

void on_new_profile(TindraleView& view, Cx& cx) { follow_up(view, profiles::create_profile(view.config), cx); }

void on_duplicate_profile(TindraleView& view, const std::string& name, Cx& cx) {
    follow_up(view, profiles::duplicate_profile(view.config, name), cx);
}

void on_activate_profile(TindraleView& view, const std::string& name, Cx& cx) {
    follow_up(view, profiles::activate_profile(view.config, name), cx);
}

void on_reset_profile(TindraleView& view, const std::string& name, Cx& cx) {
    follow_up(view, profiles::reset_profile(view.config, name), cx);
}

void on_link_profile(TindraleView& view, const std::string& name, const std::string& exe, Cx& cx) {
    follow_up(view, profiles::link_profile(view.config, name, exe), cx);
}

void on_unlink_profile(TindraleView& view, const std::string& name, Cx& cx) {
    follow_up(view, profiles::unlink_profile(view.config, name), cx);
}

ConfirmTarget delete_target(const std::string& name) { return ConfirmTarget{ConfirmAction::DeleteProfile, name}; }

void on_delete_profile(TindraleView& view, const std::string& name, Cx& cx) {
    if (!confirm_click(view, delete_target(name), cx)) return;
    follow_up(view, profiles::delete_profile(view.config, name), cx);
    cx.notify();
}

void on_toggle_auto_switch(TindraleView& view, Cx& cx) { follow_up(view, profiles::toggle_auto_switch(view.config), cx); }

void on_import_profile(TindraleView& view, Cx& cx) {
    const std::optional<std::string> text = cx.app().read_clipboard();
    if (!text) {
        view.show_notice("Clipboard has no text to import");
        cx.notify();
        return;
    }
    auto imported = config::profile_from_toml(*text, view.config.profiles);
    if (!imported) {
        view.show_error(imported.error().to_string());
        cx.notify();
        return;
    }
    const std::string name = imported.value().name;
    follow_up(view, profiles::add_imported_profile(view.config, std::move(imported).value()), cx);
    // A failed save has put its own message up; it stays rather than a success the file lacks.
    if (!view.toast) view.show_notice(fmt::format("Imported profile '{}'", shown_name(name)));
    cx.notify();
}

void on_copy_profile_toml(TindraleView& view, const config::NamedProfile& profile, Cx& cx) {
    auto text = config::profile_to_toml(profile);
    if (!text) {
        view.show_error(fmt::format("Export failed: {}", text.error().to_string()));
    } else if (auto written = cx.app().write_clipboard(text.value()); !written) {
        // Nothing reached the clipboard: say so instead of claiming the copy.
        view.show_error(fmt::format("Export failed: {}", written.error().to_string()));
    } else {
        view.show_notice(fmt::format("Copied '{}' TOML to clipboard", shown_name(profile.name)));
    }
    cx.notify();
}

namespace {

// A listener that hands a copy of `value`, captured now, to `action`.
template <class T>
gui::MouseListener on_profile(Cx& cx, T value, void (*action)(TindraleView&, const T&, Cx&)) {
    return cx.listener([value = std::move(value), action](TindraleView& view, const gui::MouseEvent&, gui::EventContext&,
                                                          Cx& vcx) { action(view, value, vcx); });
}

gui::Element icon_canvas(widgets::IconPainter painter, std::uint32_t colour) {
    return widgets::icon_box(16, painter, widgets::IconStyle{1.6f, colour});
}

gui::Element tag(std::string_view label) {
    return gui::div()
        .px(rem(0.5f))
        .py(rem(0.25f))
        .rounded(6)
        .bg(kInset)
        .text_size(rem(0.75f))
        .text_color(kSecondary)
        .child(gui::text(std::string(label)));
}

gui::Element page_header(bool auto_switch, Cx& cx) {
    gui::Element titles = gui::div()
                              .flex_col()
                              .gap(rem(0.25f))
                              .child(gui::text("My profiles").text_size(px(22)).font_weight(500).text_color(kPrimary))
                              .child(gui::text("Create per-game configurations and link them to foreground executables")
                                         .text_size(rem(0.875f))
                                         .text_color(kMuted));
    gui::Element auto_box = gui::div()
                                .flex_row()
                                .items_center()
                                .h(px(36))
                                .gap(rem(0.75f))
                                .px(rem(0.75f))
                                .rounded(8)
                                .bg(kCard)
                                .border(1, kBorder)
                                .child(gui::text("Auto-switch").text_size(px(widgets::kLabelPx)).text_color(kSecondary))
                                .child(widgets::toggle_switch("prof-auto-sw", auto_switch)
                                           .on_click(click(cx, &on_toggle_auto_switch)));
    gui::Element create = gui::div()
                              .id("prof-create-btn")
                              .flex_row()
                              .items_center()
                              .justify_center()
                              .h(px(36))
                              .gap(rem(0.5f))
                              .px(rem(1))
                              .rounded(8)
                              .bg(kAccent)
                              .border(1, kAccent)
                              .text_size(rem(0.875f))
                              .font_weight(600)
                              .text_color(kOnAccent)
                              .whitespace_nowrap()
                              .shrink_0()
                              .cursor_pointer()
                              .hover(&pages::accent_hover)
                              .child(icon_canvas(widgets::paint_icon_plus, kOnAccent))
                              .child(gui::text("New profile"))
                              .on_click(click(cx, &on_new_profile));
    return gui::div()
        .flex_row()
        .flex_wrap()
        .items_center()
        .justify_between()
        .gap(rem(0.75f))
        .child(std::move(titles))
        .child(gui::div()
                   .flex_row()
                   .items_center()
                   .gap(rem(0.75f))
                   .child(std::move(auto_box))
                   .child(widgets::button("prof-import-btn", "Import clipboard").on_click(click(cx, &on_import_profile)))
                   .child(std::move(create)));
}

struct LinkArgs {
    std::string name;
    std::string exe;
};

void link_with(TindraleView& view, const LinkArgs& args, Cx& cx) { on_link_profile(view, args.name, args.exe, cx); }

gui::Element link_button(std::size_t index, const config::NamedProfile& profile, const std::string& exe, Cx& cx) {
    return widgets::with_tooltip(gui::div()
                                     .id(fmt::format("pc-link-{}", index))
                                     .flex_row()
                                     .items_center()
                                     .h(px(32))
                                     .gap(rem(0.5f))
                                     .px(rem(0.75f))
                                     .rounded(8)
                                     .bg(kControl)
                                     .border(1, kBorder)
                                     .cursor_pointer()
                                     .hover([](gui::Style& s) {
                                         s.background = gui::Rgba::hex(kRaised);
                                         s.border_color = gui::Rgba::hex(kStrongBorder);
                                     })
                                     .child(icon_canvas(widgets::paint_icon_link, kSecondary))
                                     .child(gui::text(fmt::format("Link {}", exe))
                                                .text_size(px(widgets::kLabelPx))
                                                .text_color(kSecondary))
                                     .on_click(on_profile(cx, LinkArgs{profile.name, exe}, &link_with)),
                                 fmt::format("Auto-switch when {} is focused", exe));
}

gui::Element delete_button(std::size_t index, const std::string& name, bool armed, Cx& cx) {
    const std::uint32_t bg = armed ? kDangerBg : kControl;
    const std::uint32_t edge = armed ? kDangerBorder : kBorder;
    return two_click_control(gui::div()
                                 .id(fmt::format("pc-del-{}", index))
                                 .flex_row()
                                 .items_center()
                                 .justify_center()
                                 .w(px(32))
                                 .h(px(32))
                                 .rounded(8)
                                 .bg(bg)
                                 .border(1, edge)
                                 .cursor_pointer()
                                 .hover([](gui::Style& s) {
                                     s.background = gui::Rgba::hex(kDangerBg);
                                     s.border_color = gui::Rgba::hex(kDangerBorder);
                                 })
                                 .child(icon_canvas(widgets::paint_icon_trash, armed ? kDanger : kSecondary))
                                 .on_click(on_profile(cx, name, &on_delete_profile)),
                             armed, "Delete profile", "Click again to delete", cx);
}

gui::Element profile_card(std::size_t index, const config::NamedProfile& profile, bool active,
                          const std::optional<std::string>& foreground, bool deletable, bool delete_armed, Cx& cx) {
    const std::uint32_t border = active ? kStrongBorder : kBorder;
    gui::Element badge = gui::div()
                             .flex_row()
                             .items_center()
                             .justify_center()
                             .w(px(36))
                             .h(px(36))
                             .shrink_0()
                             .rounded(8)
                             .bg(kControl)
                             .border(1, border)
                             .child(widgets::gamepad_badge(16, active ? kPrimary : kMuted));
    gui::Element mark = active ? gui::div()
                                     .flex_row()
                                     .items_center()
                                     .gap(rem(0.25f))
                                     .child(widgets::check_icon(16, kBlue, 1.6f))
                                     .child(gui::text("Active").text_size(rem(0.75f)).font_weight(500).text_color(kBlue))
                               : gui::div();
    gui::Element header = gui::div()
                              .flex_row()
                              .items_center()
                              .justify_between()
                              .gap(rem(0.5f))
                              .child(gui::div()
                                         .flex_row()
                                         .items_center()
                                         .gap(rem(0.75f))
                                         .min_w(px(0))
                                         .child(std::move(badge))
                                         .child(widgets::with_tooltip(gui::div()
                                                                          .id(fmt::format("pc-name-{}", index))
                                                                          .min_w(px(0))
                                                                          .text_size(rem(1))
                                                                          .font_weight(500)
                                                                          .text_color(kPrimary)
                                                                          .truncate()
                                                                          .child(gui::text(profile.name)),
                                                                      profile.name)))
                              .child(std::move(mark));
    gui::Element tags = gui::div()
                            .flex_row()
                            .flex_wrap()
                            .gap(rem(0.5f))
                            .child(tag(profiles::emulation_label(profile.settings.emulation)))
                            .child(tag(profiles::curve_label(profile.settings.left_stick.curve)))
                            .child(tag(profiles::remap_tag(profile.settings.button_map)));

    gui::Element first = active ? gui::div()
                                      .flex_row()
                                      .items_center()
                                      .h(px(32))
                                      .shrink_0()
                                      .whitespace_nowrap()
                                      .child(pages::small_text("Currently active", kMuted))
                                : widgets::button(fmt::format("pc-activate-{}", index), "Activate")
                                      .on_click(on_profile(cx, profile.name, &on_activate_profile));
    gui::Element actions =
        gui::div()
            .flex_row()
            .flex_wrap()
            .items_center()
            .gap(rem(0.5f))
            .child(widgets::with_tooltip(widgets::button(fmt::format("pc-dup-{}", index), "Duplicate")
                                             .on_click(on_profile(cx, profile.name, &on_duplicate_profile)),
                                         "Duplicate profile"))
            .child(widgets::with_tooltip(widgets::button(fmt::format("pc-copy-{}", index), "Copy TOML")
                                             .on_click(on_profile(cx, profile, &on_copy_profile_toml)),
                                         "Copy profile TOML to clipboard"))
            .child(widgets::with_tooltip(widgets::button(fmt::format("pc-rst-{}", index), "Reset")
                                             .on_click(on_profile(cx, profile.name, &on_reset_profile)),
                                         "Reset profile settings to defaults"));
    if (profiles::offers_link(foreground, profile.linked_exe)) actions.child(link_button(index, profile, *foreground, cx));
    if (deletable) actions.child(delete_button(index, profile.name, delete_armed, cx));

    gui::Element card = gui::div()
                            .flex_col()
                            .w(px(360))
                            .p(rem(1.25f))
                            .rounded(12)
                            .bg(kCard)
                            .border(1, border)
                            .gap(rem(1))
                            .child(std::move(header))
                            .child(std::move(tags));
    if (profile.linked_exe) {
        card.child(gui::div()
                       .flex_row()
                       .items_center()
                       .justify_between()
                       .gap(rem(0.5f))
                       .px(rem(0.75f))
                       .py(rem(0.5f))
                       .rounded(8)
                       .bg(kInset)
                       .border(1, kBorder)
                       .child(gui::text(*profile.linked_exe)
                                  .font_family(widgets::kMonoFamily)
                                  .text_size(px(widgets::kLabelPx))
                                  .text_color(kGreen))
                       .child(widgets::button(fmt::format("pc-unlink-{}", index), "Unlink")
                                  .on_click(on_profile(cx, profile.name, &on_unlink_profile))));
    }
    card.child(gui::div()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .gap(rem(0.5f))
                   .pt(rem(0.75f))
                   .border_t(1)
                   .border_color(kBorder)
                   .child(std::move(first))
                   .child(std::move(actions)));
    return card;
}

}  // namespace

gui::Element TindraleView::render_profiles_page(Cx& cx) {
    const std::size_t count = config.profiles.size();
    const std::optional<std::string> foreground = engine ? engine->last_foreground_exe() : std::nullopt;
    gui::Element hint = foreground ? widgets::status_line(
                                         fmt::format("Last detected foreground app: {}", shown_name(*foreground)),
                                         config.auto_switch_profiles)
                                   : widgets::note_box(
                                         "Focus any game or application window, then return here to link it to a profile");
    gui::Element grid = gui::div().flex_row().flex_wrap().gap(rem(1));
    for (std::size_t i = 0; i < count; ++i) {
        const config::NamedProfile& p = config.profiles[i];
        grid.child(profile_card(i, p, p.name == config.active_profile, foreground, count >= 2,
                                is_armed(*this, delete_target(p.name)), cx));
    }
    return gui::div()
        .flex_col()
        .gap(rem(1))
        .child(page_header(config.auto_switch_profiles, cx))
        .child(std::move(hint))
        .child(std::move(grid));
}


}  // namespace tindrale::ui
