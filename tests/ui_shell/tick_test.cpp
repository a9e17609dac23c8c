// The periodic tick on a fake clock: toast expiry, key recording, job progress, controller
// notifications, low battery and the tray's battery gauge.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fakes/shell_harness.h"
#include "ui/shell/tasks.h"
#include "ui/shell/tick_texts.h"
#include "ui_shell/shell_fixtures.h"

namespace tindrale::ui {
namespace {

using namespace std::chrono_literals;
using test::ShellHarness;

// Replaces the whole held set, so keys held by an earlier call are released unless listed again;
// an empty list releases everything.
void hold(ShellHarness& h, std::initializer_list<int> keys) {
    h.fake().keyboard.held.reset();
    for (int k : keys) h.fake().keyboard.held.set(static_cast<std::size_t>(k));
}

// Runs one view tick inside an update without moving the clock, so each call sees the clock
// exactly where the test left it.
void tick(ShellHarness& h) {
    h.update([](TindraleView& v, Cx& cx) { v.tick(cx); });
}

// A notice lasts exactly 4 s: it is still shown at 3999 ms and gone at 4000 ms. A progress toast
// sets no expiry, so even an hour later it stays until something replaces it.
TEST(Toast, ExpiresAtItsInstantAndProgressStays) {
    ShellHarness h;
    h.view().show_notice("Saved");
    h.clock().advance(3999ms);
    tick(h);
    EXPECT_EQ(h.view().toast, "Saved");
    h.clock().advance(1ms);
    tick(h);
    EXPECT_FALSE(h.view().toast);
    h.view().show_progress("Downloading...");
    h.clock().advance(1h);
    tick(h);
    EXPECT_EQ(h.view().toast, "Downloading...");
}

// Through the tick task: it polls every 30 ms once it has seen the recording.
TEST(Recording, CtrlThenShiftThenCtrlShiftKBindsCross) {
    // As the reads below show, recording with 1 binds into the cross entry of the first profile.
    ShellHarness h;
    h.update([](TindraleView& v, Cx&) { v.start_recording(RecordTarget::Key, 1); });
    h.advance(250ms);  // the tick that sees the recording starts the fast cadence
    // First 17 alone, then 17 with 16: neither finishes the recording, so it stays armed after
    // each 30 ms poll.
    for (auto keys : {std::initializer_list<int>{17}, {17, 16}}) {
        hold(h, keys);
        h.advance(30ms);
        EXPECT_EQ(h.view().recording, RecordTarget::Key);
    }
    // Adding 75 completes the chord: recording ends, and the toast names the binding and lasts 4 s
    // from now.
    hold(h, {17, 16, 75});
    h.advance(30ms);
    EXPECT_EQ(h.view().recording, RecordTarget::None);
    EXPECT_EQ(h.view().toast, "Bound Cross → Ctrl+Shift+K");
    EXPECT_EQ(h.view().toast_until, h.clock().now() + 4s);
    // The stored key keeps 75 as its code and 3 as its modifier bits, the same pair the
    // recorded_key table gives for 75 with two other held codes; exactly one save follows and
    // holds the same action.
    const auto* key = h.view().config.profiles[0].settings.action_map.cross.as_key();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->vk, 75);
    EXPECT_EQ(key->modifiers, 3);
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.fake().saved[0].profiles[0].settings.action_map.cross, config::ButtonAction(*key));
}

TEST(Recording, KeysHeldWhenArmedWaitForTheirRelease) {
    ShellHarness h;
    hold(h, {13});  // Enter still held from pressing "Record"
    // Arming while 13 is down means the first tick must not take it, because it was held before
    // recording began.
    h.update([](TindraleView& v, Cx&) { v.start_recording(RecordTarget::Key, 2); });
    tick(h);
    EXPECT_EQ(h.view().recording, RecordTarget::Key);
    // Releasing clears the block on 13, so the next press of the same code binds it; recording
    // with 2 lands on the circle entry, as the toast shows.
    hold(h, {});
    tick(h);
    hold(h, {13});  // pressed again after its release: now it counts
    tick(h);
    EXPECT_EQ(h.view().toast, "Bound Circle → Enter");
}

// One table row: the held codes, and the (code, modifier bits) pair recorded_key should return, or
// nullopt when nothing recordable is held.
struct KeyCase {
    std::vector<int> held;
    std::optional<std::pair<std::uint16_t, std::uint8_t>> taken;
};

class RecordedKey : public ::testing::TestWithParam<KeyCase> {};

// recorded_key reads a plain 256-bit held set, so the table needs no harness or clock.
TEST_P(RecordedKey, TakesTheLowestRecordableCode) {
    std::bitset<256> keys;
    for (int k : GetParam().held) keys.set(static_cast<std::size_t>(k));
    EXPECT_EQ(recorded_key(keys), GetParam().taken);
}

// With 162 and 161 beside 75, the result is 75 with bits 3; of 65 and 90 the lower 65 is taken;
// sets made only of 17, 16, 18, 91 or of 93, 224, 250 give nothing; 8 alone gives bits 0; 9 gives
// bits 12 while 164 and 92 are held.
INSTANTIATE_TEST_SUITE_P(Table, RecordedKey,
                         ::testing::Values(KeyCase{{162, 161, 75}, std::pair<std::uint16_t, std::uint8_t>{75, 3}},
                                           KeyCase{{65, 90}, std::pair<std::uint16_t, std::uint8_t>{65, 0}},
                                           KeyCase{{17, 16, 18, 91}, std::nullopt},
                                           KeyCase{{93, 224, 250}, std::nullopt},
                                           KeyCase{{8}, std::pair<std::uint16_t, std::uint8_t>{8, 0}},
                                           KeyCase{{9, 164, 92}, std::pair<std::uint16_t, std::uint8_t>{9, 12}}));

// Holding 27 together with 65 cancels without recording 65: recording ends, the cancel toast shows
// and nothing is saved.
TEST(Recording, EscCancelsAndTheMacroTakesEightSteps) {
    ShellHarness h;
    h.update([](TindraleView& v, Cx&) { v.start_recording(RecordTarget::MacroStep, 18); });
    hold(h, {27, 65});
    tick(h);
    EXPECT_EQ(h.view().recording, RecordTarget::None);
    EXPECT_EQ(h.view().toast, texts::kRecordingCancelled);
    EXPECT_TRUE(h.fake().saved.empty());

    // The target starts as a plain key action; the first recorded step replaces it with a one-step
    // macro rather than keeping the old key.
    h.view().config.profiles[0].settings.action_map.dpad_right = config::ButtonAction::Key{66, 0, true};
    // Every recorded step takes this delay, hence the 120 in each expected step.
    h.view().macro_step_delay_ms = 120;
    // Nine rounds against an eight-step limit: rounds 1 to 8 each append one step and save once,
    // and round 9 is refused.
    for (int step = 1; step <= 9; ++step) {
        // Releasing before each arming keeps the previous round's key from counting as held when
        // armed, which would block it.
        hold(h, {});
        h.update([](TindraleView& v, Cx&) { v.start_recording(RecordTarget::MacroStep, 18); });
        // Round n holds code 64 + n, so round 1 records 65 and the toast spells it as the
        // character 'A'.
        hold(h, {64 + step});
        tick(h);
        const auto* macro = h.view().config.profiles[0].settings.action_map.dpad_right.as_macro();
        ASSERT_TRUE(macro);
        if (step <= 8) {
            EXPECT_EQ(macro->len, step);
            EXPECT_EQ(macro->steps[step - 1], (config::MacroStep{static_cast<std::uint16_t>(64 + step), 0, 120}));
            EXPECT_EQ(h.view().toast, fmt::format("Added macro step {}: {} to D-Right", step, std::string(1, char(64 + step))));
        } else {
            // A full macro keeps its eight steps, shows the full toast for 7 s and is not saved
            // again, so the save count stays at eight.
            EXPECT_EQ(macro->len, 8);
            EXPECT_EQ(h.view().toast, texts::kMacroFull);
            EXPECT_EQ(h.view().toast_until, h.clock().now() + 7s);
            EXPECT_EQ(h.fake().saved.size(), 8u);
        }
    }
}

TEST(InstallerProgress, StatesBecomeToastsAndTheEndReDetectsTheDrivers) {
    ShellHarness h({.drivers = {false, true, true}});
    h.update([](TindraleView& v, Cx& cx) { v.start_installer(drivers::DriverKind::ViGEmBus, cx); });
    // Before the job reports anything, the first tick shows the download text as a progress toast
    // with no expiry.
    tick(h);
    EXPECT_EQ(h.view().toast, "Downloading ViGEmBus installer...");
    EXPECT_FALSE(h.view().toast_until);
    h.fake().installer_job->set(drivers::DriverInstallState::running());
    tick(h);
    EXPECT_EQ(h.view().toast, "Running ViGEmBus installer...");
    // Detection is flipped before the job finishes, so the re-detection at the end finds the
    // driver installed; finishing also resets installer_kind to kNone8.
    h.fake().drivers.vigem = true;
    h.fake().installer_job->set(drivers::DriverInstallState::finished());
    // The push count is taken before the finishing tick, so the check below proves that this tick
    // pushed new tray state.
    const std::size_t pushes = h.fake().tray->pushes.size();
    tick(h);
    EXPECT_EQ(h.view().toast, "ViGEmBus installed — restart Tindrale to enable Xbox 360 / DS4");
    EXPECT_EQ(h.view().toast_until, h.clock().now() + 7s);
    EXPECT_TRUE(h.view().vigem_installed);
    EXPECT_EQ(h.view().installer_kind, kNone8);
    EXPECT_GT(h.fake().tray->pushes.size(), pushes);

    // HidHide that finishes without its device: the closed message.
    h.fake().drivers.hidhide = false;
    // Resets the job from the first run's finished state before the second install starts;
    // finished is set again only after start_installer.
    h.fake().installer_job->set(drivers::DriverInstallState::downloading());
    h.update([](TindraleView& v, Cx& cx) { v.start_installer(drivers::DriverKind::HidHide, cx); });
    h.fake().installer_job->set(drivers::DriverInstallState::finished());
    tick(h);
    EXPECT_EQ(h.view().toast, "HidHide installer closed — click Recheck or reboot if prompted");
}

// Builds a release carrying only a version, which is enough for the equality and text checks
// below.
updater::ReleaseInfo release(std::string version) {
    updater::ReleaseInfo r;
    r.version = std::move(version);
    return r;
}

TEST(UpdateCheck, ManualAndAutomaticResults) {
    ShellHarness h;
    // A manual check sets its status text at once, before any tick.
    h.update([](TindraleView& v, Cx& cx) { v.start_update_check(true, cx); });
    EXPECT_EQ(h.view().update_status, "Checking GitHub Releases…");
    tick(h);  // no result yet
    EXPECT_TRUE(h.view().update_check);
    // An empty release means no newer version: the status and a toast naming the running version
    // report up to date, and the pending check is cleared.
    h.fake().check_slot->set(updater::UpdateCheckResult(std::optional<updater::ReleaseInfo>{}));
    tick(h);
    EXPECT_EQ(h.view().update_status, "Up to date");
    EXPECT_EQ(h.view().toast, "Tindrale v0.3.3 is up to date");
    EXPECT_FALSE(h.view().update_check);

    // An automatic check finds 0.4.0: banner back, no toast; a dismissal holds for that version only.
    h.view().clear_toast();
    h.view().update_banner_dismissed = true;
    h.update([](TindraleView& v, Cx& cx) { v.start_update_check(false, cx); });
    h.fake().check_slot->set(updater::UpdateCheckResult(std::optional<updater::ReleaseInfo>{release("0.4.0")}));
    tick(h);
    EXPECT_EQ(h.view().available_update, release("0.4.0"));
    // A newly found version clears an earlier dismissal so the banner returns; an automatic check
    // shows no toast.
    EXPECT_FALSE(h.view().update_banner_dismissed);
    EXPECT_EQ(h.view().update_status, "Tindrale v0.4.0 is available");
    EXPECT_FALSE(h.view().toast);
    // Dismissing again and then finding the same 0.4.0 leaves the dismissal in place.
    h.view().update_banner_dismissed = true;
    h.update([](TindraleView& v, Cx& cx) { v.start_update_check(false, cx); });
    h.fake().check_slot->set(updater::UpdateCheckResult(std::optional<updater::ReleaseInfo>{release("0.4.0")}));
    tick(h);
    EXPECT_TRUE(h.view().update_banner_dismissed);

    // An automatic failure changes nothing shown; a manual one shows the bare text for 7 s.
    const updater::UpdateError error{updater::UpdateError::Kind::CheckFailed, "offline"};
    h.update([](TindraleView& v, Cx& cx) { v.start_update_check(false, cx); });
    h.fake().check_slot->set(updater::UpdateCheckResult(err(error)));
    tick(h);
    // The automatic failure keeps the earlier "available" text.
    EXPECT_EQ(h.view().update_status, "Tindrale v0.4.0 is available");
    h.update([](TindraleView& v, Cx& cx) { v.start_update_check(true, cx); });
    h.fake().check_slot->set(updater::UpdateCheckResult(err(error)));
    tick(h);
    // A manual failure puts the error text, with no prefix, in both the status and the toast.
    EXPECT_EQ(h.view().update_status, error.to_string());
    EXPECT_EQ(h.view().toast, error.to_string());
    EXPECT_EQ(h.view().toast_until, h.clock().now() + 7s);
}

TEST(UpdateInstall, ProgressTextsThenFailureOrApply) {
    // Sets the release whose version the install texts name.
    ShellHarness h;
    h.view().available_update = release("0.4.0");
    // Starting the install shows the download toast immediately; a tick with no new progress keeps
    // it.
    h.update([](TindraleView& v, Cx& cx) { v.start_update_install(cx); });
    EXPECT_EQ(h.view().toast, "Downloading Tindrale v0.4.0...");
    tick(h);
    EXPECT_EQ(h.view().toast, "Downloading Tindrale v0.4.0...");
    // Each progress state maps to its own status line and toast text.
    h.fake().progress->set(updater::UpdateProgress::verifying());
    tick(h);
    EXPECT_EQ(h.view().update_status, "Verifying SHA-256 checksum for v0.4.0…");
    EXPECT_EQ(h.view().toast, "Verifying Tindrale v0.4.0 checksum...");
    h.fake().progress->set(updater::UpdateProgress::extracting());
    tick(h);
    EXPECT_EQ(h.view().update_status, "Extracting Tindrale v0.4.0…");
    const updater::UpdateError error{updater::UpdateError::Kind::ArchiveHashMismatch, ""};
    // A failed install clears update_install; the status keeps the bare error text while the toast
    // prefixes "Update failed: ".
    h.fake().progress->set(updater::UpdateProgress::failed(error));
    tick(h);
    EXPECT_FALSE(h.view().update_install);
    EXPECT_EQ(h.view().update_status, error.to_string());
    EXPECT_EQ(h.view().toast, "Update failed: " + error.to_string());

    // A staged update is applied: the services stop and the application quits.
    h.fake().progress->set(updater::UpdateProgress::ready("0.4.0", "/tmp/new.exe", "ab"));
    h.update([](TindraleView& v, Cx& cx) { v.start_update_install(cx); });
    tick(h);
    EXPECT_EQ(h.fake().applies, 1);
    EXPECT_TRUE(h.view().quit_requested->load());
    EXPECT_TRUE(h.fake().tray->closed);
    EXPECT_TRUE(h.app().quit_requested());
}

TEST(DeviceNotifications, ArrivalDepartureAndTheThreeSecondWait) {
    ShellHarness h;
    // A pad with a battery report is announced on the first tick, with transport, percent and
    // charging state in the body.
    auto pad = test::pad(5, hid::Transport::Bluetooth, 75, protocol::BatteryState::Charging, config::EmulationMode::None);
    h.add_controller(pad);
    tick(h);
    ASSERT_EQ(h.fake().tray->notifications.size(), 1u);
    EXPECT_EQ(h.fake().tray->notifications[0], (tray::TrayNotification{"DualSense Connected", "Bluetooth · Battery 75% (Charging)", 0}));

    // No battery report yet: announced after 3 s with the transport alone.
    auto edge = test::pad(6, hid::Transport::Usb, 0, protocol::BatteryState::Unknown, config::EmulationMode::None, true);
    h.add_controller(edge);
    tick(h);
    // Still one notification: the second pad waits because it has no battery report.
    EXPECT_EQ(h.fake().tray->notifications.size(), 1u);
    // After 3 s without a report, the second pad is announced with the transport alone.
    h.clock().advance(3s);
    tick(h);
    ASSERT_EQ(h.fake().tray->notifications.size(), 2u);
    EXPECT_EQ(h.fake().tray->notifications[1], (tray::TrayNotification{"DualSense Edge Connected", "USB", 0}));

    // Removing the first cell is seen on the next tick as a departure: the notification names only
    // the transport, and id 5 leaves known_devices.
    h.view().controller_cells.erase(h.view().controller_cells.begin());
    tick(h);
    ASSERT_EQ(h.fake().tray->notifications.size(), 3u);
    EXPECT_EQ(h.fake().tray->notifications[2], (tray::TrayNotification{"DualSense Disconnected", "Bluetooth", 0}));
    EXPECT_FALSE(h.view().known_devices.contains(5));
}

TEST(DeviceNotifications, AControllerThatLeavesWithinThreeSecondsIsNeverAnnounced) {
    ShellHarness h;
    // A pad with no battery report that disappears before the 3 s wait ends gets neither an
    // arrival nor a departure notification.
    h.add_controller(test::pad(9, hid::Transport::Usb, 0, protocol::BatteryState::Unknown, config::EmulationMode::None));
    tick(h);
    h.view().controller_cells.clear();
    tick(h);
    EXPECT_TRUE(h.fake().tray->notifications.empty());
}

TEST(LowBattery, NotifiesOncePerDischargeWithAFiveFromTheThresholdBand) {
    ShellHarness h;
    // The arrival notification from the first tick is cleared, so the counts below track only
    // low-battery notices.
    auto cell = h.add_controller(test::usb_pad(3, 21));
    tick(h);
    h.fake().tray->notifications.clear();
    // Trace: 21 gives none; 20 discharging fires once; 24 is inside the band up to 25 and does not
    // re-arm; 26 leaves the band, so the next 20 fires again; 20 while charging does not fire but
    // ends that discharge, so 19 discharging fires a third time.
    std::vector<std::pair<std::uint8_t, protocol::BatteryState>> steps = {
        {21, protocol::BatteryState::Discharging}, {20, protocol::BatteryState::Discharging},
        {24, protocol::BatteryState::Discharging}, {26, protocol::BatteryState::Discharging},
        {20, protocol::BatteryState::Discharging}, {20, protocol::BatteryState::Charging},
        {19, protocol::BatteryState::Discharging}};
    std::vector<std::size_t> counts;
    for (auto [percent, state] : steps) {
        auto s = test::usb_pad(3, percent);
        s.battery_state = state;
        cell->store(s);
        tick(h);
        counts.push_back(h.fake().tray->notifications.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 1, 2, 2, 3}));
    // The first notice names 20%, and its third field is 1, unlike the 0 of arrival notices.
    EXPECT_EQ(h.fake().tray->notifications[0],
              (tray::TrayNotification{"DualSense Low Battery (20%)", "Connect USB to charge your controller", 1}));
}

TEST(TrayBattery, PushesWhenTheShownControllersGaugeChanges) {
    ShellHarness h;
    auto cell = h.add_controller(test::usb_pad(1, 80));
    // The first tick takes the gauge from the only controller: 80% and not charging.
    tick(h);
    EXPECT_EQ(h.view().tray_charging, 0);
    EXPECT_EQ(h.view().tray_battery, 80);
    const std::size_t pushes = h.fake().tray->pushes.size();
    // An unchanged gauge pushes nothing, while a one-point drop to 79 pushes exactly once with a
    // controller present.
    tick(h);
    EXPECT_EQ(h.fake().tray->pushes.size(), pushes);
    cell->store(test::usb_pad(1, 79));
    tick(h);
    ASSERT_EQ(h.fake().tray->pushes.size(), pushes + 1);
    EXPECT_EQ(h.fake().tray->pushes.back().battery_percent, 79);
    EXPECT_TRUE(h.fake().tray->pushes.back().has_controller);
}

}  // namespace
}  // namespace tindrale::ui
