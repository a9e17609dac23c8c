// The sidebar: heading, device chips, the selected controller's card and the page navigation.

#include <fmt/format.h>

#include "common/version.h"
#include "ui/pages/overview_parts.h"
#include "ui/shell/actions.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/tooltip.h"
#include "ui/shell/page_table.h"
#include "ui/shell/sidebar.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui {

namespace {
using namespace widgets::colour;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;
}  // namespace

// Builds the controller card's strings from the view alone, so they can be checked without
// rendering. The label counts controller_cells, not devices: three cells give "Devices (3)", while
// zero or one gives "Device". When selected_snapshot returns null, every text falls back to the
// offline wording, and connected and charging keep their false defaults.
DeviceCardTexts device_card_texts(const TindraleView& view) {
    const std::size_t n = view.controller_cells.size();
    DeviceCardTexts t;
    t.label = n >= 2 ? fmt::format("Devices ({})", n) : "Device";
    if (const auto* shown = view.selected_snapshot()) {
        t.transport = shown->transport == hid::Transport::Bluetooth ? "BT" : "USB";
        t.model = shown->is_edge ? "DualSense Edge" : "DualSense";
        // For example, battery_percent 80 gives "80% battery · " followed by the name
        // emulation_name returns for the snapshot's emulation mode.
        t.status = fmt::format("{}% battery · {}", shown->battery_percent, emulation_name(shown->emulation));
        t.connected = true;
        // Only the Charging state shows the bolt. Full, Discharging and Unknown leave charging
        // false.
        t.charging = shown->battery_state == protocol::BatteryState::Charging;
    } else {
        t.transport = "Offline";
        t.model = "No controller";
        t.status = "Connect over USB or Bluetooth";
    }
    return t;
}

namespace {

// Renders the texts from device_card_texts as one rounded card. It holds a header row with the
// label and transport, then the model, then the status row. Slot chips are added underneath only
// when there are two or more controller cells.
gui::Element device_card(const TindraleView& view, Cx& cx) {
    const DeviceCardTexts t = device_card_texts(view);
    // The status row takes its colour from connected: secondary while a controller is shown, muted
    // otherwise. The monospace font is applied only when connected. The bolt is added before the
    // text, so it sits on the left.
    auto status = div().flex_row().items_center().gap(px(4)).text_size(rem(0.75)).whitespace_nowrap()
                      .text_color(t.connected ? kSecondary : kMuted);
    if (t.connected) status.font_family(widgets::kMonoFamily);
    if (t.charging) status.child(widgets::icon_box(12, widgets::paint_icon_bolt, {1.6f, kGreen}));
    status.child(text(t.status));
    auto card = div()
                    .flex_col()
                    .w_full()
                    .p(rem(0.75))
                    .rounded(12)
                    .bg(kCard)
                    .border(1, kStrongBorder)
                    .gap(rem(0.75))
                    .child(div()
                               .flex_col()
                               .gap(rem(0.25))
                               .child(div()
                                          .flex_row()
                                          .items_center()
                                          .justify_between()
                                          .child(text(t.label).text_size(rem(0.75)).text_color(kMuted))
                                          .child(text(t.transport).text_size(rem(0.75)).font_family(widgets::kMonoFamily).text_color(kMuted)))
                               .child(text(t.model).text_size(px(15)).font_weight(500).text_color(kPrimary).whitespace_nowrap())
                               .child(std::move(status)));
    // The chips use the same two-cell threshold as the label, so "Devices (n)" and the chips
    // always appear together. Each chip's id uses the zero-based index and its text the one-based
    // one: the third chip is "dev-slot-2" with the text "Pad 3". A chip is selected when its index
    // equals selected_device.
    const std::size_t n = view.controller_cells.size();
    if (n >= 2) {
        auto slots = div().flex_row().flex_wrap().gap(rem(0.5));
        for (std::size_t i = 0; i < n; ++i) {
            slots.child(widgets::chip(fmt::format("dev-slot-{}", i), fmt::format("Pad {}", i + 1), i == view.selected_device)
                            .on_click(cx.listener([i](TindraleView& v, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
                                on_select_device_slot(v, i, vcx);
                            })));
        }
        card.child(std::move(slots));
    }
    return card;
}

}  // namespace

// Stores slot as given and calls notify. The next render reads the new selection through
// selected_snapshot, which also drives the card's texts.
void on_select_device_slot(TindraleView& view, std::size_t slot, Cx& cx) {
    view.selected_device = slot;
    cx.notify();
}

// Lays out a fixed 264 px column. The top group stacks the heading with the collapse button, the
// device card and the page list. justify_between pushes the version footer to the bottom edge. Nav
// items follow the order of kPages.
gui::Element TindraleView::render_sidebar(Cx& cx) {
    auto nav = div().flex_col().gap(rem(0.25));
    for (const PageFacts& entry : kPages) {
        // Table entries with no nav_id get no item in the list.
        if (entry.nav_id == nullptr) continue;
        const bool selected = page == entry.page;
        const std::uint32_t colour = selected ? kPrimary : kMuted;
        // An entry without its own icon falls back to the info icon. Either icon takes the same
        // colour: primary when that page is the open one, muted otherwise.
        gui::Element icon = entry.icon ? widgets::icon_box(16, entry.icon, {1.6f, colour}) : widgets::info_icon(colour);
        nav.child(widgets::nav_item(entry.nav_id, std::move(icon), entry.title, selected)
                      .on_click(nav_click(cx, entry.page)));
    }
    auto footer_group = div().flex_row().items_center().gap(rem(0.5)).child(
        text(fmt::format("Tindrale v{}", kAppVersion)).text_size(rem(0.75)).text_color(kMuted));
    // The update pill appears only while available_update holds a release. Clicking it goes
    // through on_open_settings.
    if (available_update) {
        footer_group.child(div()
                               .id("drawer-update-pill")
                               .px(px(6))
                               .py(px(1))
                               .rounded(4)
                               .bg(kControl)
                               .border(1, kStrongBorder)
                               .text_size(px(11))
                               .font_weight(500)
                               .text_color(kBlue)
                               .cursor_pointer()
                               .hover([](gui::Style& s) { s.background = gui::Rgba::hex(kRaised); })
                               .on_click(click(cx, on_open_settings))
                               .child(text(fmt::format("v{} ready", available_update->version))));
    }
    // The top group and the footer are the only two children, so justify_between places one at
    // each end of the full-height column.
    return div()
        .flex_col()
        .w(px(264))
        .shrink_0()
        .h_full()
        .bg(kSidebar)
        .border_r(1)
        .border_color(kBorder)
        .p(rem(1))
        .justify_between()
        .child(div()
                   .flex_col()
                   .child(div()
                              .flex_row()
                              .items_center()
                              .justify_between()
                              .mb(rem(1))
                              .child(text("Tindrale").text_size(rem(1)).font_weight(500).text_color(kPrimary))
                              .child(widgets::with_tooltip(div()
                                                               .id("drawer-collapse")
                                                               .size(px(28))
                                                               .rounded(6)
                                                               .flex_row()
                                                               .items_center()
                                                               .justify_center()
                                                               .cursor_pointer()
                                                               .hover([](gui::Style& s) { s.background = gui::Rgba::hex(kControl); })
                                                               .on_click(click(cx, on_collapse_sidebar))
                                                               .child(widgets::panel_icon(kMuted)),
                                                           "Collapse sidebar")))
                   .child(device_card(*this, cx))
                   .child(div()
                              .flex_col()
                              .pt(rem(1.5))
                              .child(div().px(rem(0.75)).pb(rem(0.5)).child(
                                  text("Controller").text_size(rem(0.75)).font_weight(400).text_color(kMuted)))
                              .child(std::move(nav))))
        .child(div()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .pt(rem(0.75))
                   .px(rem(0.25))
                   .border_t(1)
                   .border_color(kBorder)
                   .child(std::move(footer_group)));
}

}  // namespace tindrale::ui

namespace tindrale::ui {

// open_page runs first and notify second, so the next render of the sidebar and the content sees
// the new page.
void on_nav(TindraleView& view, Page page, Cx& cx) {
    view.open_page(page);
    cx.notify();
}

// page is captured by value, so each nav item's listener opens its own page. The mouse event and
// event context are ignored.
gui::MouseListener nav_click(Cx& cx, Page page) {
    return cx.listener([page](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
        on_nav(view, page, vcx);
    });
}

// Only clears sidebar_open. render_top_bar then offers the "Show sidebar" button whenever
// on_page_with_sidebar holds.
void on_collapse_sidebar(TindraleView& view, Cx& cx) {
    view.sidebar_open = false;
    cx.notify();
}

}  // namespace tindrale::ui
