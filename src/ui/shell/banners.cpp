/*
 * Builds the title bar's message pill and the update banner from the view's state. title_message
 * picks one message by priority: the engine error, then the toast, then the low-battery notice.
 * message_pill colours that message by its tone. The banner always offers release notes. Before an
 * install it also shows install and Later buttons, and once an install exists it shows a pill with
 * the install's progress instead. Banner clicks go to the view's services and to
 * start_update_install.
 */
#include "ui/shell/banners.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/clip.h"
#include "common/version.h"
#include "ui/shell/actions.h"
#include "ui/shell/page_table.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;

// Text, border and background colours for one pill tone.
struct ToneColours {
    std::uint32_t text, border, background;
};

// Only Red picks the danger palette; every other tone gets the amber set.
ToneColours tone_colours(MessageTone tone) {
    return tone == MessageTone::Red ? ToneColours{kDanger, kDangerBorder, kDangerBg} : ToneColours{kAmber, 0x4D4026, 0x272219};
}

// Gives a notice only when a controller is selected and cells exist, alerts are on, the battery is
// discharging and its percent is at or below the threshold. Without an active profile the defaults
// apply: alerts on, at 20%. A profile's threshold is clamped to 5..50, so a stored 2 alerts at 5%
// and a stored 80 at 50%.
std::optional<std::string> low_battery_notice(const TindraleView& view) {
    const auto* snapshot = view.selected_snapshot();
    if (!snapshot || view.controller_cells.empty()) return std::nullopt;
    std::uint8_t threshold = 20;
    bool alert = true;
    if (const auto* profile = view.active_profile()) {
        threshold = std::clamp<std::uint8_t>(profile->low_battery_threshold, 5, 50);
        alert = profile->low_battery_alert;
    }
    if (!alert || snapshot->battery_state != protocol::BatteryState::Discharging ||
        snapshot->battery_percent > threshold) {
        return std::nullopt;
    }
    return fmt::format("Low battery: {}%", snapshot->battery_percent);
}

}  // namespace

std::optional<BannerMessage> title_message(const TindraleView& view) {
    // Taken every frame: a message of any length costs the same and stays on one line.
    if (view.engine_error) return BannerMessage{common::clip_line(*view.engine_error, kMostMessageCharacters), MessageTone::Red};
    if (view.toast) return BannerMessage{common::clip_line(*view.toast, kMostMessageCharacters), MessageTone::Amber};
    // The battery notice is short and built here, so unlike the two texts above it needs no
    // clipping.
    if (auto notice = low_battery_notice(view)) return BannerMessage{std::move(*notice), MessageTone::Amber};
    return std::nullopt;
}

// A zero minimum width lets the row shrink the pill below its text's width, and that shrinking is
// what gives truncate something to cut.
gui::Element message_pill(const BannerMessage& message) {
    const ToneColours c = tone_colours(message.tone);
    // Any message fits the title bar: one that does not is cut with "…" at its end.
    return div()
        .flex_row()
        .h(px(28))
        .min_w(px(0))
        .px(rem(0.75))
        .mr(rem(0.75))
        .rounded(6)
        .border(1, c.border)
        .bg(c.background)
        .items_center()
        .child(text(message.text).text_size(px(13)).text_color(c.text).truncate());
}

// A state outside the listed ones gives an empty string rather than no text at all.
const char* install_progress_text(const updater::UpdateProgress& progress) {
    using State = updater::UpdateProgress::State;
    switch (progress.state) {
        case State::Downloading: return "Downloading…";
        case State::Verifying: return "Verifying…";
        case State::Extracting: return "Extracting…";
        case State::Ready: return "Restarting…";
        case State::Failed: return "Failed";
    }
    return "";
}

// Only a failure redraws, showing the error in the pill; opening the notes successfully changes no
// view state.
void on_open_release_notes(TindraleView& view, const std::string& url, Cx& cx) {
    if (auto opened = view.services->open_release_notes(url); !opened) {
        view.show_error(opened.error().to_string());
        cx.notify();
    }
}

void on_install_update(TindraleView& view, Cx& cx) { view.start_update_install(cx); }

// Absent when the page does not host the banner, the banner was dismissed, or no update is known.
// The Release notes button stays in both states, while the install and Later buttons give way to a
// read-only progress pill once update_install exists.
std::optional<gui::Element> TindraleView::render_update_banner(Cx& cx) {
    if (!page_facts(page).update_banner || update_banner_dismissed || !available_update) return std::nullopt;
    auto actions = div().flex_row().items_center().gap(rem(0.5)).shrink_0();
    actions.child(widgets::button("upd-banner-notes", "Release notes")
                      .on_click(cx.listener([url = available_update->page_url](TindraleView& view, const gui::MouseEvent&,
                                                                                 gui::EventContext&, Cx& vcx) {
                          on_open_release_notes(view, url, vcx);
                      })));
    if (!update_install) {
        actions.child(div()
                          .id("upd-banner-install")
                          .flex_row()
                          .h(px(32))
                          .px(rem(0.75))
                          .rounded(8)
                          .bg(kAccent)
                          .border(1, kAccent)
                          .items_center()
                          .justify_center()
                          .cursor_pointer()
                          .hover([](gui::Style& s) {
                              // Background and border start out equal, and hover changes both
                              // together so they stay equal.
                              s.background = gui::Rgba::hex(kAccentHover);
                              s.border_color = gui::Rgba::hex(kAccentHover);
                          })
                          .on_click(click(cx, on_install_update))
                          .child(text("Update & restart").text_size(px(13)).font_weight(500).text_color(kOnAccent).whitespace_nowrap()));
        actions.child(widgets::button("upd-banner-later", "Later").on_click(click(cx, on_dismiss_update_banner)));
    } else {
        // Progress is read on every render, so the pill's text follows the install as frames are
        // redrawn.
        const auto progress = update_install->progress->read();
        actions.child(div()
                          .flex_row()
                          .h(px(32))
                          .px(rem(0.75))
                          .rounded(8)
                          .bg(kControl)
                          .border(1, kStrongBorder)
                          .items_center()
                          .child(text(install_progress_text(progress)).text_size(px(13)).font_weight(500).text_color(kBlue).whitespace_nowrap()));
    }
    return div()
        .flex_row()
        .py(rem(0.75))
        .px(rem(1))
        .rounded(10)
        .bg(kCard)
        .border(1, kStrongBorder)
        .items_center()
        .justify_between()
        .gap(rem(1))
        .child(div()
                   .flex_row()
                   .items_center()
                   .gap(rem(0.75))
                   .min_w(px(0))
                   .child(div().size(px(8)).rounded(9999).bg(kBlue).shrink_0())
                   .child(div()
                              .flex_col()
                              .gap(px(2))
                              .child(text(fmt::format("Tindrale v{} is available", available_update->version))
                                         .text_size(rem(0.875))
                                         .font_weight(500)
                                         .text_color(kPrimary))
                              .child(text(fmt::format("Installed: v{} · Verified via GitHub Releases SHA-256", kAppVersion))
                                         .text_size(rem(0.75))
                                         .text_color(kMuted))))
        .child(std::move(actions));
}

}  // namespace tindrale::ui
