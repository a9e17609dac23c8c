// The periodic tick: key recording, the engine's session list, job progress, toast expiry, and
// the controllers' notifications and tray battery.

#include <algorithm>

#include <fmt/format.h>

#include "common/version.h"
#include "engine/session/keyboard.h"
#include "ui/pages/motion_parts.h"
#include "ui/shell/tick_texts.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

namespace {

namespace kb = engine::keyboard;

// The codes a recording looks at: Backspace up to the last OEM key.
constexpr int kFirstRecordable = 0x08;
constexpr int kLastRecordable = 0xDF;

// True when any one of the listed codes is set in the held-key bitset.
bool held(const std::bitset<256>& keys, std::initializer_list<std::uint16_t> codes) {
    return std::any_of(codes.begin(), codes.end(), [&](std::uint16_t code) { return keys[code]; });
}

// Codes that are never a recorded key: the modifiers, Esc, the Win and Apps keys.
bool is_recordable(int vk) {
    if (vk == kb::kVkShift || vk == kb::kVkCtrl || vk == kb::kVkAlt || vk == kb::kVkEscape || vk == kb::kVkLeftWin ||
        vk == kb::kVkRightWin || vk == kb::kVkApps) {
        return false;
    }
    // The side-specific modifier codes from kVkLeftShift through kVkRightAlt are excluded as one
    // range. recorded_key folds them into the modifier bits instead.
    return !(vk >= kb::kVkLeftShift && vk <= kb::kVkRightAlt);
}

const char* model_name(bool is_edge) { return is_edge ? "DualSense Edge" : "DualSense"; }
const char* transport_name(hid::Transport transport) {
    return transport == hid::Transport::Bluetooth ? "Bluetooth" : "USB";
}

// Uses the active profile's threshold clamped to 5..50, so a stored 3 becomes 5 and a stored 70
// becomes 50. Without an active profile the threshold is 20.
std::uint8_t low_battery_threshold(const TindraleView& view) {
    const auto* profile = view.active_profile();
    return profile ? std::clamp<std::uint8_t>(profile->low_battery_threshold, 5, 50) : 20;
}

}  // namespace

// First gathers the modifier bits, each matching either its generic or its side-specific codes.
// Then it scans upward from kFirstRecordable and returns the first held recordable code with those
// bits. Holding Ctrl and one letter gives that letter's code with kModCtrl. When only modifiers
// are held it returns nullopt, so a recording keeps waiting.
std::optional<std::pair<std::uint16_t, std::uint8_t>> recorded_key(const std::bitset<256>& keys) {
    std::uint8_t modifiers = 0;
    if (held(keys, {kb::kVkCtrl, kb::kVkLeftCtrl, kb::kVkRightCtrl})) modifiers |= config::kModCtrl;
    if (held(keys, {kb::kVkShift, kb::kVkLeftShift, kb::kVkRightShift})) modifiers |= config::kModShift;
    if (held(keys, {kb::kVkAlt, kb::kVkLeftAlt, kb::kVkRightAlt})) modifiers |= config::kModAlt;
    if (held(keys, {kb::kVkLeftWin, kb::kVkRightWin})) modifiers |= config::kModWin;
    for (int vk = kFirstRecordable; vk <= kLastRecordable; ++vk) {
        if (is_recordable(vk) && keys[static_cast<std::size_t>(vk)]) return std::pair{static_cast<std::uint16_t>(vk), modifiers};
    }
    return std::nullopt;
}

// Records the keys already down as the ignore set, so a key held when recording starts is not
// taken as the recorded key.
void TindraleView::start_recording(RecordTarget target, std::uint8_t button) {
    recording = target;
    recording_button = button;
    const platform::KeyboardSnapshot now_held = services->read_keyboard();
    recording_ignored = now_held.held;
}

// Returns true when the recording ended or changed something the view shows. false while it is
// still waiting for a key.
bool TindraleView::poll_recording(Cx& cx) {
    if (recording == RecordTarget::None) return false;
    // Read whichever program has the focus: a key pressed after switching to the target
    // application is the one the user means.
    std::bitset<256> keys = services->read_keyboard().held;
    // A recording armed without start_recording takes its ignore set at its first poll.
    if (!recording_ignored) recording_ignored = keys;
    *recording_ignored &= keys;  // released keys count again
    // The AND drops released keys from the ignore set. For example, Enter held at start is
    // ignored. Once released, its bit leaves the set, and pressing it again records it.
    keys &= ~*recording_ignored;

    // Esc is checked before the key scan, so it cancels even while other keys are held.
    if (keys[kb::kVkEscape]) {
        recording = RecordTarget::None;
        recording_ignored.reset();
        show_notice(texts::kRecordingCancelled);
        return true;
    }
    const auto key = recorded_key(keys);
    if (!key) return false;
    const auto [vk, modifiers] = *key;
    // The recording is cleared before the button is validated. An out-of-range button therefore
    // still ends the recording, without binding anything.
    const RecordTarget target = recording;
    recording = RecordTarget::None;
    recording_ignored.reset();
    const std::string text = engine::keyboard::hotkey_text(vk, modifiers);
    const std::uint8_t button = recording_button;
    // recording_button is one-based and indexes action_map as button - 1. Outside 1..18 nothing is
    // bound.
    if (button < 1 || button > 18) return true;
    const std::size_t index = button - 1u;

    const config::ControllerProfile* current = active_profile();
    const config::ButtonAction old = current ? current->action_map[index] : config::ButtonAction{};
    if (target == RecordTarget::Key) {
        // A new key binding keeps the hold flag of a key already bound to that button, otherwise
        // false. A macro previously on the button is replaced.
        const bool hold = old.as_key() ? old.as_key()->hold : false;
        config.active_profile_mut().action_map[index] = config::ButtonAction::Key{vk, modifiers, hold};
        // If saving fails, the change is still reported to tick, but the success notice is
        // skipped.
        if (!save_config(cx)) return true;
        show_notice(fmt::format("Bound {} → {}", button_display_name(pad_button(button)), text));
        return true;
    }
    // Steps are appended to the macro already on the button, or to an empty one. Each new step
    // takes the current macro_step_delay_ms. Once len reaches kMacroSlots, nothing is added.
    config::ButtonAction::Macro macro = old.as_macro() ? *old.as_macro() : config::ButtonAction::Macro{};
    if (macro.len >= config::kMacroSlots) {
        show_error(texts::kMacroFull);
        return true;
    }
    macro.steps[macro.len] = config::MacroStep{vk, modifiers, macro_step_delay_ms};
    ++macro.len;
    config.active_profile_mut().action_map[index] = macro;
    if (!save_config(cx)) return true;
    show_notice(fmt::format("Added macro step {}: {} to {}", macro.len, text, button_display_name(pad_button(button))));
    return true;
}

// True only when a deadline is set and now has reached it. The toast is then cleared.
bool TindraleView::expire_toast() {
    if (!toast_until || now() < *toast_until) return false;
    clear_toast();
    return true;
}

// Reports a change only when the job's state kind differs from the last one shown. Repeated
// Downloading or Running reads therefore cause no redraw. Finished and Failed fall through to
// clear the job, recheck the drivers and report the result.
bool TindraleView::poll_installer() {
    if (installer_kind == kNone8 || !installer_job) return false;
    using Kind = drivers::DriverInstallState::Kind;
    const drivers::DriverInstallState state = installer_job->read();
    if (installer_status && installer_status->kind == state.kind &&
        (state.kind == Kind::Downloading || state.kind == Kind::Running)) {
        return false;
    }
    const auto kind = static_cast<drivers::DriverKind>(installer_kind);
    const std::string name(drivers::driver_name(kind));
    switch (state.kind) {
        case Kind::Downloading:
            installer_status = state;
            show_progress(fmt::format("Downloading {} installer...", name));
            return true;
        case Kind::Running:
            installer_status = state;
            show_progress(fmt::format("Running {} installer...", name));
            return true;
        case Kind::Finished:
        case Kind::Failed: break;
    }
    installer_job.reset();
    installer_kind = kNone8;
    installer_status.reset();
    // Taken before refresh_driver_status, so a driver that was absent before this install can be
    // told apart from one already present.
    const bool vigem_before = vigem_installed;
    const DriverPresence found = refresh_driver_status();
    if (state.kind == Kind::Failed) {
        show_error(fmt::format("{} install failed: {}", name, state.message()));
    } else {
        const bool present = kind == drivers::DriverKind::ViGEmBus  ? found.vigem
                             : kind == drivers::DriverKind::HidHide ? found.hidhide
                                                                    : found.usbip;
        // For the kind that vigem_installed tracks, a fresh install reports through show_error
        // with a restart hint rather than a plain notice.
        if (kind == drivers::DriverKind::ViGEmBus && present && !vigem_before) {
            show_error(fmt::format("{} installed — restart Tindrale to enable Xbox 360 / DS4", name));
        } else if (present) {
            show_notice(fmt::format("{} installed", name));
        } else {
            show_error(fmt::format("{} installer closed — click Recheck or reboot if prompted", name));
        }
    }
    push_tray_state();
    return true;
}

// take yields the result once, and the check is then dropped. The manual flag is consumed on each
// result. Errors and "up to date" are shown only for manual checks, but update_status is always
// refreshed.
bool TindraleView::poll_update_check() {
    if (!update_check) return false;
    std::optional<updater::UpdateCheckResult> result = update_check->take();
    if (!result) return false;
    update_check.reset();
    const bool manual = manual_update_check;
    manual_update_check = false;
    if (!*result) {
        if (manual) {
            const std::string text = result->error().to_string();
            update_status = text;
            show_error(text);
        }
        return true;
    }
    const std::optional<updater::ReleaseInfo>& release = **result;
    if (!release) {
        available_update.reset();
        update_status = "Up to date";
        if (manual) show_notice(fmt::format("Tindrale v{} is up to date", kAppVersion));
        return true;
    }
    // The banner's dismissal is reset only for a version different from the one already known.
    // Rechecking the same version keeps a dismissed banner hidden.
    if (!available_update || available_update->version != release->version) update_banner_dismissed = false;
    available_update = *release;
    update_status = fmt::format("Tindrale v{} is available", release->version);
    if (manual) show_notice(fmt::format("Update available: v{}", release->version));
    return true;
}

// A progress equal to the last one shown returns false, so the 250 ms tick does not redraw for an
// unchanged download. Failed and Ready both drop the install and the remembered progress. Ready
// then hands the staged executable and its hash to apply_staged_update.
bool TindraleView::poll_update_install(Cx& cx) {
    if (!update_install) return false;
    const updater::UpdateProgress progress = update_install->progress->read();
    if (last_update_progress && *last_update_progress == progress) return false;
    const std::string v = update_install->release.version;
    using State = updater::UpdateProgress::State;
    switch (progress.state) {
        case State::Downloading:
            last_update_progress = progress;
            update_status = fmt::format("Downloading Tindrale v{}…", v);
            show_progress(fmt::format("Downloading Tindrale v{}...", v));
            return true;
        case State::Verifying:
            last_update_progress = progress;
            update_status = fmt::format("Verifying SHA-256 checksum for v{}…", v);
            show_progress(fmt::format("Verifying Tindrale v{} checksum...", v));
            return true;
        case State::Extracting:
            last_update_progress = progress;
            update_status = fmt::format("Extracting Tindrale v{}…", v);
            show_progress(fmt::format("Extracting Tindrale v{}...", v));
            return true;
        case State::Failed:
            last_update_progress.reset();
            update_install.reset();
            update_status = progress.message();
            show_error(fmt::format("Update failed: {}", progress.message()));
            return true;
        case State::Ready: break;
    }
    last_update_progress.reset();
    update_install.reset();
    apply_staged_update(progress.staged_exe, progress.staged_sha256, cx);
    return true;
}

// Maps each device with a nonzero id to its snapshot, and returns that map for check_low_battery.
// try_emplace records first_seen only for new ids. announced starts as !wanted, so a device that
// arrives while notifications are off never gets a late "Connected" notice.
std::map<std::uint64_t, engine::ControllerSnapshot> TindraleView::notify_device_changes() {
    std::map<std::uint64_t, engine::ControllerSnapshot> present;
    for (const auto& device : devices) {
        if (device.id != 0) present[device.id] = device;
    }
    const Instant t = now();
    const bool wanted = config.notifications_enabled && config.notify_connect_disconnect;
    const bool can_notify = tray && tray->running();
    for (const auto& [id, snapshot] : present) {
        auto [it, inserted] = known_devices.try_emplace(id, KnownDevice{t, snapshot.is_edge, snapshot.transport, !wanted});
        KnownDevice& known = it->second;
        if (known.announced) continue;
        if (!wanted) {
            known.announced = true;
            continue;
        }
        // The arrival waits up to 3 s for the first battery report.
        if (snapshot.battery_state == protocol::BatteryState::Unknown && t - known.first_seen < std::chrono::seconds(3)) {
            continue;
        }
        // announced is set even when the tray cannot notify, so no notice fires later for this
        // arrival.
        known.announced = true;
        if (can_notify) tray->notify(fmt::format("{} Connected", model_name(snapshot.is_edge)), connected_text(snapshot), 0);
    }
    for (auto it = known_devices.begin(); it != known_devices.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        // Clearing the low-battery mark lets a reconnected controller warn again.
        low_battery_notified.erase(it->first);
        if (it->second.announced && wanted && can_notify) {
            tray->notify(fmt::format("{} Disconnected", model_name(it->second.is_edge)), transport_name(it->second.transport), 0);
        }
        it = known_devices.erase(it);
    }
    return present;
}

// The percent is capped at 100. For example, Bluetooth, Charging and 150 give "Bluetooth · Battery
// 100% (Charging)". Full ignores the percent, and Unknown gives the transport name alone.
std::string connected_text(const engine::ControllerSnapshot& snapshot) {
    const char* transport = transport_name(snapshot.transport);
    const unsigned percent = std::min<unsigned>(snapshot.battery_percent, 100);
    switch (snapshot.battery_state) {
        case protocol::BatteryState::Discharging: return fmt::format("{} · Battery {}%", transport, percent);
        case protocol::BatteryState::Charging: return fmt::format("{} · Battery {}% (Charging)", transport, percent);
        case protocol::BatteryState::Full: return fmt::format("{} · Battery 100% (Full)", transport);
        case protocol::BatteryState::Error: return fmt::format("{} · Battery error", transport);
        case protocol::BatteryState::Unknown: break;
    }
    return transport;
}

// Uses hysteresis per device. With a threshold of 20, a discharging pad notifies once at 20% or
// less. At 22% nothing changes, at 26% the mark clears, and a later 20% notifies again. A 0%
// reading neither notifies nor clears. Any state other than Discharging clears the mark.
void TindraleView::check_low_battery(const std::map<std::uint64_t, engine::ControllerSnapshot>& present) {
    const unsigned threshold = low_battery_threshold(*this);
    for (const auto& [id, snapshot] : present) {
        const unsigned p = snapshot.battery_percent;
        if (snapshot.battery_state != protocol::BatteryState::Discharging) {
            low_battery_notified.erase(id);
        } else if (p == 0) {
            continue;
        } else if (p > threshold + 5) {
            low_battery_notified.erase(id);
        } else if (p <= threshold && !low_battery_notified.contains(id)) {
            // The id is marked even when no notification is sent, so enabling notifications later
            // does not fire for a level already low.
            low_battery_notified.insert(id);
            if (config.notifications_enabled && config.notify_low_battery && tray && tray->running()) {
                tray->notify(fmt::format("{} Low Battery ({}%)", model_name(snapshot.is_edge), p),
                             "Connect USB to charge your controller", 1);
            }
        }
    }
}

// Falls back to the first device when none is selected. Charge state Unknown becomes
// kNoChargeState. A percent change alone pushes only when the charge state is known. A rebuilt
// session list always pushes.
void TindraleView::sync_tray_battery(bool sessions_rebuilt) {
    const engine::ControllerSnapshot* shown = selected_snapshot();
    if (!shown && !devices.empty()) shown = &devices.front();
    std::uint8_t charging = kNoChargeState;
    std::uint8_t percent = 0;
    if (shown && shown->battery_state != protocol::BatteryState::Unknown) {
        charging = shown->battery_state == protocol::BatteryState::Charging ? 1 : 0;
    }
    if (shown) percent = shown->battery_percent;
    if (sessions_rebuilt || charging != tray_charging || (charging != kNoChargeState && percent != tray_battery)) {
        tray_battery = percent;
        tray_charging = charging;
        push_tray_state();
    }
}

// The order matters. refresh_devices runs before notify_device_changes so the notices see the
// current devices, and check_low_battery reuses the returned map. Only the polls feed changed. On
// Settings with DSU or DSX UDP enabled, the view is redrawn on every tick regardless.
void TindraleView::tick(Cx& cx) {
    bool changed = poll_recording(cx);
    const bool rebuilt = refresh_from_engine();
    changed |= rebuilt;
    changed |= poll_installer();
    changed |= poll_update_check();
    changed |= poll_update_install(cx);
    changed |= expire_toast();
    refresh_devices();
    const auto present = notify_device_changes();
    check_low_battery(present);
    sync_tray_battery(rebuilt);
    if (changed || (page == Page::Settings && (config.dsu_enabled || config.dsx_udp_enabled))) cx.notify();
}

}  // namespace tindrale::ui
