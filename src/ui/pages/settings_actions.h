/*
 * Declares the Settings page's click handlers, which the page binds to its controls. Each takes
 * the view and the event context and returns nothing, which lets the page pass them as plain
 * function pointers.
 */
#pragma once
// The click actions of the Settings page.

#include "drivers/installer.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

void on_toggle_work_in_background(TindraleView& view, Cx& cx);
void on_toggle_start_minimized(TindraleView& view, Cx& cx);
void on_toggle_launch_at_startup(TindraleView& view, Cx& cx);
void on_open_config_folder(TindraleView& view, Cx& cx);
void on_hide_to_tray(TindraleView& view, Cx& cx);
void on_quit(TindraleView& view, Cx& cx);
void on_recheck_drivers(TindraleView& view, Cx& cx);
void on_reload_config(TindraleView& view, Cx& cx);
void on_reset_all_settings(TindraleView& view, Cx& cx);

void on_check_updates(TindraleView& view, Cx& cx);
void on_toggle_auto_check_updates(TindraleView& view, Cx& cx);
void on_toggle_notifications(TindraleView& view, Cx& cx);
void on_toggle_connect_alerts(TindraleView& view, Cx& cx);
void on_toggle_low_battery_alerts(TindraleView& view, Cx& cx);
void on_toggle_dsu(TindraleView& view, Cx& cx);
void on_toggle_dsx_udp(TindraleView& view, Cx& cx);
void on_reset_dsx_override(TindraleView& view, Cx& cx);

// The one handler that takes a value, the driver to install, which the page passes through
// pages::with_value.
void on_install_driver(TindraleView& view, drivers::DriverKind kind, Cx& cx);

}  // namespace tindrale::ui
