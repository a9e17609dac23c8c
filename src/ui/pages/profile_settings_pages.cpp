// The Profiles page and its actions.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/utf.h"
#include "config/store.h"
#include "gui/layout.h"
#include "ui/pages/card_grid.h"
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

// Applies the follow-up a profile operation returns: the lightbar colour is resynced before the
// configuration is saved, and a false flag skips its step. Each handler below that changes
// profiles passes its operation's result through here, so the operation itself decides whether a
// save is needed.
void follow_up(TindraleView& view, profiles::Followup next, Cx& cx) {
    if (next.sync_lightbar) view.sync_lightbar_hsv();
    if (next.save) view.save_config(cx);
}

}  // namespace

// Creating, duplicating and activating need no confirmation: the profile_ops operation runs on the
// view's configuration and its follow-up is applied at once, with no notify of their own.
void on_new_profile(TindraleView& view, Cx& cx) { follow_up(view, profiles::create_profile(view.config), cx); }

void on_duplicate_profile(TindraleView& view, const std::string& name, Cx& cx) {
    follow_up(view, profiles::duplicate_profile(view.config, name), cx);
}

void on_activate_profile(TindraleView& view, const std::string& name, Cx& cx) {
    follow_up(view, profiles::activate_profile(view.config, name), cx);
}

// The confirmation key for a card's Reset is the action kind plus the card's index and name, so
// arming Reset on one card never counts as a first click on another card or on its Delete.
// card_arming rebuilds this same key to draw the armed state, so the two must stay in step.
ConfirmTarget reset_target(const ProfileCardRef& card) {
    return ConfirmTarget{ConfirmAction::ResetProfile, card.index, card.name};
}

void on_reset_profile(TindraleView& view, const ProfileCardRef& card, Cx& cx) {
    // A click that confirm_click does not accept leaves the profile untouched and returns without
    // a notify of its own.
    if (!confirm_click(view, reset_target(card), cx)) return;
    // The reset gets the card's index as well as its name, whereas deletion below goes by name
    // alone.
    follow_up(view, profiles::reset_profile_card(view.config, card.index, card.name), cx);
    // Notified after the follow-up, so the redraw shows both the reset settings and any message a
    // save has put up.
    cx.notify();
}

void on_link_profile(TindraleView& view, const std::string& name, const std::string& exe, Cx& cx) {
    follow_up(view, profiles::link_profile(view.config, name, exe), cx);
}

void on_unlink_profile(TindraleView& view, const std::string& name, Cx& cx) {
    follow_up(view, profiles::unlink_profile(view.config, name), cx);
}

// Same key shape as reset_target but with the Delete action, so each of the two buttons arms on
// its own.
ConfirmTarget delete_target(const ProfileCardRef& card) {
    return ConfirmTarget{ConfirmAction::DeleteProfile, card.index, card.name};
}

void on_delete_profile(TindraleView& view, const ProfileCardRef& card, Cx& cx) {
    if (!confirm_click(view, delete_target(card), cx)) return;
    follow_up(view, profiles::delete_profile(view.config, card.name), cx);
    cx.notify();
}

void on_toggle_auto_switch(TindraleView& view, Cx& cx) { follow_up(view, profiles::toggle_auto_switch(view.config), cx); }

// Three clipboard outcomes are told apart: no text, text over config::kMaxProfileTextSize
// (TooLarge), and text. Each early exit shows one message and notifies, and only parsed text
// reaches add_imported_profile.
void on_import_profile(TindraleView& view, Cx& cx) {
    const gui::ClipboardText read = cx.app().read_clipboard_text(config::kMaxProfileTextSize);
    // An empty or blank text is no profile: imported, it would replace the active settings with
    // the defaults.
    if (read.kind == gui::ClipboardText::Kind::NoText ||
        (read.kind == gui::ClipboardText::Kind::Text && common::trim_unicode_white_space(read.text).empty())) {
        view.show_notice("Clipboard has no text to import");
        cx.notify();
        return;
    }
    if (read.kind == gui::ClipboardText::Kind::TooLarge) {
        view.show_error(std::string(config::kProfileTextTooLarge));
        cx.notify();
        return;
    }
    // The existing profiles go in alongside the text. A parse failure shows the error's own text
    // and leaves the configuration as it was.
    auto imported = config::profile_from_toml(read.text, view.config.profiles);
    if (!imported) {
        view.show_error(imported.error().to_string());
        cx.notify();
        return;
    }
    // The name is copied out first because the profile itself is moved into add_imported_profile
    // on the next line.
    const std::string name = imported.value().name;
    follow_up(view, profiles::add_imported_profile(view.config, std::move(imported).value()), cx);
    // A failed save has put its own message up; it stays rather than a success the file lacks.
    if (!view.toast) view.show_notice(fmt::format("Imported profile '{}'", shown_name(name)));
    cx.notify();
}

// Serialising and writing are tried in turn, and exactly one message results: the serialiser's
// error, the clipboard's error, or the success notice with the profile's shown name.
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

// Clicks made while a clipboard read held the window waited behind it and are handled after it:
// they asked for the read that has just ended, and start no other.
gui::MouseListener import_click(Cx& cx) {
    return cx.listener([](TindraleView& view, const gui::MouseEvent& event, gui::EventContext&, Cx& vcx) {
        // Compares the click's time with when the last clipboard read ended. A click from before
        // that end returns without starting a second read.
        if (vcx.app().arrived_before_clipboard_read_end(event.time)) return;
        on_import_profile(view, vcx);
    });
}

// A listener that hands a copy of `value`, captured now, to `action`.
template <class T>
gui::MouseListener on_profile(Cx& cx, T value, void (*action)(TindraleView&, const T&, Cx&)) {
    // The value is moved into the closure, so every click passes that same copy however the
    // configuration changes after this render. action is a plain function pointer, so T must match
    // its parameter type exactly. For Copy TOML, T is config::NamedProfile and the listener holds
    // the whole profile.
    return cx.listener([value = std::move(value), action](TindraleView& view, const gui::MouseEvent&, gui::EventContext&,
                                                          Cx& vcx) { action(view, value, vcx); });
}

gui::Element icon_canvas(widgets::IconPainter painter, std::uint32_t colour) {
    return widgets::icon_box(16, painter, widgets::IconStyle{1.6f, colour});
}

// A small rounded label on the inset colour, used for the card's emulation, curve and remap tags.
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

// The titles sit on the left, and a right-hand group holds the auto-switch toggle, the import
// button and New profile. flex_wrap lets that group drop under the titles in a narrow window.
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
                   .child(widgets::button("prof-import-btn", "Import clipboard").on_click(import_click(cx)))
                   .child(std::move(create)));
}

// Bundles the two strings a Link needs, since on_profile carries a single captured value to its
// action.
struct LinkArgs {
    std::string name;
    std::string exe;
};

void link_with(TindraleView& view, const LinkArgs& args, Cx& cx) { on_link_profile(view, args.name, args.exe, cx); }

// A long executable name is cut with "…" (the whole of it in the tooltip), so that the button keeps
// inside the card.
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
                                     .min_w(px(0))
                                     .child(icon_canvas(widgets::paint_icon_link, kSecondary))
                                     .child(gui::div()
                                                .min_w(px(0))
                                                .text_size(px(widgets::kLabelPx))
                                                .text_color(kSecondary)
                                                .truncate()
                                                .child(gui::text(fmt::format("Link {}", exe))))
                                     .on_click(on_profile(cx, LinkArgs{profile.name, exe}, &link_with)),
                                 fmt::format("Auto-switch when {} is focused", shown_name(exe)));
}

// Which of a card's two-click buttons waits for its second click.
struct CardArming {
    bool reset = false;
    bool remove = false;
};

// Reads both armed states with the same keys that reset_target and delete_target give the
// handlers, so what the card draws matches what its handlers check.
CardArming card_arming(const TindraleView& view, std::size_t index, const std::string& name) {
    const ProfileCardRef card{index, name};
    return CardArming{is_armed(view, reset_target(card)), is_armed(view, delete_target(card))};
}

// The armed flag goes both to the button, for its look, and to two_click_control, which also
// receives both tooltip texts.
gui::Element reset_button(std::size_t index, const std::string& name, bool armed, Cx& cx) {
    return two_click_control(widgets::two_click_button(fmt::format("pc-rst-{}", index), "Reset", armed)
                                 .on_click(on_profile(cx, ProfileCardRef{index, name}, &on_reset_profile)),
                             armed, "Reset profile settings to defaults", "Click again to reset profile settings", cx);
}

// When armed, the resting background, border and icon colour switch to the danger set. Hover shows
// the danger colours either way, so pointing at an unarmed button previews that look.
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
                                 .on_click(on_profile(cx, ProfileCardRef{index, name}, &on_delete_profile)),
                             armed, "Delete profile", "Click again to delete", cx);
}

// The linked executable on one line, cut with "…" when it is longer than the room left of Unlink
// (the whole name in its tooltip), so that Unlink always stays inside the card.
gui::Element linked_row(std::size_t index, const config::NamedProfile& profile, Cx& cx) {
    // Dereferences linked_exe without a check. Callers must pass a linked profile, as profile_card
    // does, calling this only when linked_exe has a value.
    const std::string& exe = *profile.linked_exe;
    return gui::div()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .px(rem(0.75f))
        .py(rem(0.5f))
        .rounded(8)
        .bg(kInset)
        .border(1, kBorder)
        .child(widgets::with_tooltip(gui::div()
                                         .id(fmt::format("pc-exe-{}", index))
                                         .min_w(px(0))
                                         .font_family(widgets::kMonoFamily)
                                         .text_size(px(widgets::kLabelPx))
                                         .text_color(kGreen)
                                         .truncate()
                                         .child(gui::text(exe)),
                                     exe))
        .child(widgets::button(fmt::format("pc-unlink-{}", index), "Unlink")
                   .on_click(on_profile(cx, profile.name, &on_unlink_profile)));
}

// A card is a header (badge, name with a full-name tooltip, Active mark), a tag row, a linked row
// when linked, and a footer. Active cards get the stronger border and 'Currently active' in place
// of the Activate button. Link appears only when offers_link allows it, and Delete only when
// deletable. Every id carries the index, so each card's elements are told apart from every other
// card's.
gui::Element profile_card(std::size_t index, const config::NamedProfile& profile, bool active,
                          const std::optional<std::string>& foreground, bool deletable, CardArming armed, Cx& cx) {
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
            .min_w(px(0))
            .items_center()
            .gap(rem(0.5f))
            .child(widgets::with_tooltip(widgets::button(fmt::format("pc-dup-{}", index), "Duplicate")
                                             .on_click(on_profile(cx, profile.name, &on_duplicate_profile)),
                                         "Duplicate profile"))
            .child(widgets::with_tooltip(widgets::button(fmt::format("pc-copy-{}", index), "Copy TOML")
                                             .on_click(on_profile(cx, profile, &on_copy_profile_toml)),
                                         "Copy profile TOML to clipboard"))
            .child(reset_button(index, profile.name, armed.reset, cx));
    // link_button is handed *foreground, so this line depends on offers_link returning false
    // whenever foreground is empty.
    if (profiles::offers_link(foreground, profile.linked_exe)) actions.child(link_button(index, profile, *foreground, cx));
    if (deletable) actions.child(delete_button(index, profile.name, armed.remove, cx));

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
    if (profile.linked_exe) card.child(linked_row(index, profile, cx));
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

// The heights of the cards, learnt by laying out one card of each kind the page shows. A card's
// height follows from what it holds: the footer from whether it is active, offers a Link and can be
// deleted, the linked row from whether it is linked (its name takes one line), and the tags from
// their texts. The tag row is measured apart, as the difference it makes to a plain card.
class CardHeights {
public:
    // foreground_ is kept as a reference, so the optional passed in must outlive this object;
    // card_grid keeps both within one call.
    CardHeights(const std::optional<std::string>& foreground, bool deletable, gui::TextSystem& text, Cx& cx)
        : foreground_(foreground), deletable_(deletable), text_(&text), cx_(&cx) {}

    float of(const config::NamedProfile& profile, bool active) {
        const bool linked = profile.linked_exe.has_value();
        const bool offered = profiles::offers_link(foreground_, profile.linked_exe);
        std::optional<float>& shape = shapes_[(active ? 1 : 0) | (linked ? 2 : 0) | (offered ? 4 : 0)];
        // Measured with this card's active flag and the real foreground, so the footer has the
        // same buttons as the real card; only the settings are defaults.
        if (!shape) shape = measure(stand_in(linked, offered), active, foreground_);
        const config::ControllerProfile& s = profile.settings;
        // Profiles that share emulation, stick curve and remap count share one measurement. The
        // remap tag's height is thereby taken to follow from the count alone.
        const TagKey key{static_cast<int>(s.emulation), static_cast<int>(s.left_stick.curve),
                         profiles::remap_count(s.button_map)};
        auto found = tag_rows_.find(key);
        if (found == tag_rows_.end()) {
            // Measured unlinked, inactive and with no foreground, then plain() is subtracted. The
            // two cards differ only in settings and both use deletable_, so what is left is the
            // height these tags add.
            const config::NamedProfile tags{"Profile", std::nullopt, s};
            found = tag_rows_.emplace(key, measure(tags, false, std::nullopt) - plain()).first;
        }
        return *shape + found->second;
    }

private:
    using TagKey = std::tuple<int, int, std::size_t>;

    // A card with default settings that is linked and offers a Link as asked.
    config::NamedProfile stand_in(bool linked, bool offered) const {
        std::optional<std::string> exe;
        // Offered: a name the foreground differs from; not offered: the foreground itself.
        if (linked) exe = foreground_ ? (offered ? *foreground_ + "_" : *foreground_) : std::string("game.exe");
        return config::NamedProfile{"Profile", std::move(exe), {}};
    }

    // The plain card with default settings, measured once and shared by every tag-row difference.
    float plain() {
        if (!plain_) plain_ = measure(stand_in(false, false), false, std::nullopt);
        return *plain_;
    }

    // Lays the card out alone at kCardWidth with a height bound of 1e6 so nothing is cut, then
    // reads the card's height from the root's first child. Every measurement uses index 0 and an
    // unarmed CardArming.
    float measure(const config::NamedProfile& profile, bool active, const std::optional<std::string>& foreground) {
        // The text the page inherits from the window's root.
        gui::Element root = gui::div().font_family(widgets::kTextFamily).child(
            profile_card(0, profile, active, foreground, deletable_, CardArming{}, *cx_));
        gui::layout_tree(root, {pages::kCardWidth, 1e6f}, *text_, gui::LayoutOptions{});
        return root.child_elements().front().bounds().height;
    }

    const std::optional<std::string>& foreground_;
    bool deletable_;
    gui::TextSystem* text_;
    Cx* cx_;
    // One slot per combination of the three flags (2 × 2 × 2 = 8), empty until that shape is first
    // needed.
    std::array<std::optional<float>, 8> shapes_;
    std::optional<float> plain_;
    // Keyed by TagKey; each value is a height difference against plain() and may be zero.
    std::map<TagKey, float> tag_rows_;
};

// The card grid with only the rows near the viewport built (see card_grid.h). Where the grid lies
// comes from its last layout; a layout that puts it elsewhere (the viewport shows rows not built,
// the columns differ, or the grid has moved from where its card in view was taken) has the window
// render the frame again before it is shown. A grid that changed its columns or moved scrolls the
// page so that the card in view keeps its place.
gui::Element card_grid(TindraleView& view, const std::optional<std::string>& foreground, Cx& cx) {
    const std::vector<config::NamedProfile>& profiles = view.config.profiles;
    const std::size_t count = profiles.size();
    const gui::Rect viewport = view.page_scroll.bounds();
    const gui::Size window = cx.window() ? cx.window()->size() : gui::Size{};
    // Created on the first render and shared with the layout check below, which writes laid_out
    // and anchor for the next frame to read.
    if (!view.profile_grid) view.profile_grid = std::make_shared<pages::GridPlace>();
    pages::GridPlace& place = *view.profile_grid;
    const gui::Rect placed = place.laid_out;
    // Before the page is first laid out: the grid taken as wide as the viewport (else the window)
    // and starting at its top.
    const float view_height = viewport.height > 0 ? viewport.height : window.height;
    // Once a layout has run, its recorded width and top are used; a width of 0 marks a grid never
    // laid out.
    const float width = placed.width > 0 ? placed.width : (viewport.width > 0 ? viewport.width : window.width);
    const float top = placed.width > 0 ? placed.y : viewport.y;
    const std::size_t columns = pages::card_columns(width);

    // Delete is offered only while at least two profiles exist. The same count >= 2 is passed when
    // cards are built below, so measured footers and built footers agree.
    CardHeights heights(foreground, count >= 2, cx.app().text_system(), cx);
    // Rows are ceil(count / columns): 7 profiles in 3 columns give (7 + 2) / 3 = 3 rows, each as
    // tall as its tallest card.
    std::vector<float> rows((count + columns - 1) / columns, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const config::NamedProfile& p = profiles[i];
        float& row = rows[i / columns];
        row = std::max(row, heights.of(p, p.name == view.config.active_profile));
    }
    // The page's offset as its layout will hold it, unless the page changes its height.
    float scrolled = std::clamp(view.page_scroll.offset().y, -view.page_scroll.max_offset().height, 0.0f);
    // An anchor recorded under a different column count or grid top means the layout has shifted.
    // anchored_offset then finds the scroll that keeps the anchored card where it was in view; if
    // it finds none, the anchor is dropped.
    if (place.anchor && !place.anchor->taken_in(columns, top)) {
        const std::optional<double> offset =
            pages::anchored_offset(*place.anchor, rows, pages::kCardGap, columns, top, viewport.y, scrolled);
        if (offset) {
            scrolled = static_cast<float>(*offset);
            view.page_scroll.set_offset({0, scrolled});
            // Now taken in this grid: a layout that cannot scroll this far does not move the page again.
            place.anchor->columns = columns;
            place.anchor->grid_top = top;
            place.anchor->offset = *offset;
        } else {
            place.anchor.reset();
        }
    }
    // Grid pixels shown, with half a viewport (at least 300 px) built on either side.
    const double shown_from = static_cast<double>(viewport.y) - (top + scrolled);
    // A 500 px viewport gets 300 px of margin, since half would be only 250; a 900 px viewport
    // gets 450.
    const double margin = std::max(view_height / 2, 300.0f);
    const pages::RowWindow built =
        pages::row_window(rows, pages::kCardGap, shown_from - margin, shown_from + view_height + margin);

    gui::Element cards = gui::div().flex_row().flex_wrap().gap(rem(1));
    // Only rows first to end are built, with the last partial row clipped to count: 3 columns,
    // rows 2 to 4 and 10 profiles build indices 6 to 9.
    for (std::size_t i = built.first * columns; i < std::min(count, built.end * columns); ++i) {
        const config::NamedProfile& p = profiles[i];
        // Each card keeps its index in the whole list, so its ids and confirmation keys stay the
        // same whichever rows are built.
        cards.child(profile_card(i, p, p.name == view.config.active_profile, foreground, count >= 2,
                                 card_arming(view, i, p.name), cx)
                        .id(fmt::format("pc-card-{}", i)));
    }

    // Runs after layout with the bounds of the zero-height canvas, which sits at the grid's top.
    // It records the grid's unscrolled place, then tests three things: the column count still
    // matches, the visible slice lies within the built rows (with 1 px of slack), and any anchor
    // was taken in this layout. If all hold, it takes a new anchor at the viewport's top and
    // stops; otherwise it asks the window for another render.
    auto check = [cell = view.profile_grid, scroll = view.page_scroll, columns, built, rows = std::move(rows),
                  window = cx.window() ? cx.window()->handle() : gui::WindowHandle{}](const gui::Rect& bounds) {
        // offset().y is non-positive, so subtracting it gives the grid's top as if unscrolled, in
        // the same frame as placed.y above.
        const double grid_top = static_cast<double>(bounds.y) - scroll.offset().y;
        cell->laid_out = {bounds.x, static_cast<float>(grid_top), bounds.width, bounds.height};
        const gui::Rect v = scroll.bounds();
        const double from = std::max(0.0, static_cast<double>(v.y) - bounds.y);
        const double to = std::min(built.total, static_cast<double>(v.y) + v.height - bounds.y);
        // from >= to means no part of the grid is in view, which needs no rows built.
        const bool shown_built = from >= to || (from >= built.above - 1 && to <= built.total - built.below + 1);
        const bool anchored = !cell->anchor || cell->anchor->taken_in(columns, grid_top);
        if (pages::card_columns(bounds.width) == columns && shown_built && anchored) {
            cell->anchor = pages::anchor_at(rows, pages::kCardGap, columns, static_cast<double>(v.y) - bounds.y,
                                            grid_top, scroll.offset().y);
            return;
        }
        // The handle is locked first; a window that is already gone gets no request.
        if (auto w = window.lock()) w->render_again();
    };
    gui::Element grid = gui::div().id("prof-grid").flex_col().child(
        gui::canvas(std::move(check), [](const gui::Rect&, gui::Painter&) {}).paint_key(0).w_full().h(px(0)));
    // Spacers with the unbuilt rows' height keep the grid's total height, and so the scroll range,
    // as if every row were built.
    if (built.above > 0) grid.child(gui::div().h(px(static_cast<float>(built.above))));
    grid.child(std::move(cards));
    if (built.below > 0) grid.child(gui::div().h(px(static_cast<float>(built.below))));
    return grid;
}

}  // namespace

// The foreground name is the engine's last detected executable, or nullopt with no engine. It
// feeds both the hint line and each card's Link offer.
gui::Element TindraleView::render_profiles_page(Cx& cx) {
    const std::optional<std::string> foreground = engine ? engine->last_foreground_exe() : std::nullopt;
    gui::Element hint = foreground ? widgets::status_line(
                                         fmt::format("Last detected foreground app: {}", shown_name(*foreground)),
                                         config.auto_switch_profiles)
                                   : widgets::note_box(
                                         "Focus any game or application window, then return here to link it to a profile");
    return gui::div()
        .flex_col()
        .gap(rem(1))
        .child(page_header(config.auto_switch_profiles, cx))
        .child(std::move(hint))
        .child(card_grid(*this, foreground, cx));
}


}  // namespace tindrale::ui
