// The Device info page: hardware diagnostics with their clipboard copy, Bluetooth power, the
// supported features, and their click actions.

#include <string>

#include <fmt/format.h>

#include "ui/pages/device_actions.h"
#include "ui/pages/device_parts.h"
#include "ui/pages/page_helpers.h"
#include "ui/shell/actions.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;
using pages::with_value;

}  // namespace

gui::Element TindraleView::render_device_info_page(Cx& cx) {
    // An empty snapshot, read in place of one when no controller is selected; being static, it is
    // built only once.
    static const engine::ControllerSnapshot kBlank{};
    const engine::ControllerSnapshot* selected = selected_snapshot();
    // Connected means that any controller cell exists, which is tested separately from whether one
    // is selected.
    const bool connected = !controller_cells.empty();
    const DeviceInfoFields fields = device_info_fields(connected, selected ? *selected : kBlank);
    // The clipboard text comes from the same fields as the tiles, so a copy matches what the page
    // shows.
    std::string clip = device_info_text(fields);

    gui::Element tiles = div().flex_row().flex_wrap().gap(rem(0.75));
    for (const InfoField& f : fields) tiles.child(widgets::info_field_row(std::string(f.label), f.value, f.mono));
    gui::Element diagnostics =
        widgets::card_with_header("Hardware diagnostics",
                                  widgets::button("di-copy-btn", "Copy info")
                                      .on_click(cx.listener([clip = std::move(clip)](TindraleView& v, const gui::MouseEvent&,
                                                                                     gui::EventContext&, Cx& vcx) {
                                          on_copy_device_info(v, clip, vcx);
                                      })))
            .child(std::move(tiles));

    gui::Element chips = div().flex_row().flex_wrap().gap(rem(0.5));
    // One chip per idle-disconnect choice. The chip equal to the stored minutes is drawn selected,
    // and a click stores its value.
    for (const auto& c : kBtIdleChips) {
        chips.child(widgets::chip(fmt::format("di-bt-idle-{}", c.value), std::string(c.label),
                                  config.bt_idle_disconnect_mins == c.value)
                        .on_click(with_value(cx, c.value, on_set_bt_idle_disconnect)));
    }
    gui::Element power_controls = div().flex_row().flex_wrap().items_center().gap(rem(0.5)).child(std::move(chips));
    // Disconnect Now appears only when disconnect_address yields an address for the selected
    // snapshot, which may be null.
    if (const auto mac = disconnect_address(selected)) {
        power_controls.child(widgets::button("di-bt-disc-now", "Disconnect Now").on_click(with_value(cx, *mac, on_disconnect_bluetooth_now)));
    }
    gui::Element power = widgets::section_card("Bluetooth power")
                             .child(widgets::setting_row("Bluetooth auto-disconnect",
                                                         "Drop Bluetooth after inactivity so the controller powers off",
                                                         std::move(power_controls)));

    gui::Element features = div().flex_row().flex_wrap().gap(rem(0.5));
    for (const std::string_view name : kSupportedFeatures) {
        features.child(div()
                           .flex_row()
                           .items_center()
                           .gap(rem(0.5))
                           .py(rem(0.5))
                           .px(rem(0.75))
                           .rounded(8)
                           .bg(kInset)
                           .border(1, kBorder)
                           .child(connected ? widgets::check_icon(16, kGreen, 1.6f) : widgets::info_icon(kMuted))
                           .child(text(std::string(name)).text_size(px(13)).font_weight(400).text_color(connected ? kSecondary : kMuted)));
    }

    return div()
        .id("di-page")
        .flex_col()
        .gap(rem(1))
        .child(div()
                   .flex_col()
                   .gap(rem(0.25))
                   .child(text("Device info").text_size(px(22)).font_weight(500).text_color(kPrimary))
                   .child(text("Live DualSense firmware, hardware identifiers, and capability status")
                              .text_size(rem(0.875))
                              .text_color(kMuted)))
        .child(std::move(diagnostics))
        .child(std::move(power))
        .child(widgets::section_card("Supported device features").child(std::move(features)));
}

// Reports success as a notice and failure as an error carrying the clipboard's message, then
// redraws; it saves nothing.
void on_copy_device_info(TindraleView& view, const std::string& text, Cx& cx) {
    if (auto written = cx.app().write_clipboard(text); written) {
        view.show_notice(texts::kInfoCopied);
    } else {
        view.show_error(fmt::format(fmt::runtime(texts::kCopyFailed), written.error().to_string()));
    }
    cx.notify();
}

// Stored on the whole configuration rather than on a profile, and saved at once.
void on_set_bt_idle_disconnect(TindraleView& view, std::uint16_t minutes, Cx& cx) {
    view.config.bt_idle_disconnect_mins = minutes;
    view.save_config(cx);
}

void on_disconnect_bluetooth_now(TindraleView& view, std::uint64_t mac, Cx& cx) {
    // Does nothing without an engine, even though the disconnect itself goes through
    // view.services.
    if (!view.engine) return;
    // Either outcome is shown as a notice or an error, and the view is redrawn; nothing is saved.
    if (auto dropped = view.services->disconnect_bluetooth(mac); dropped) {
        view.show_notice(texts::kBtDisconnected);
    } else {
        view.show_error(fmt::format(fmt::runtime(texts::kBtDisconnectFailed), dropped.error().to_string()));
    }
    cx.notify();
}

}  // namespace tindrale::ui
