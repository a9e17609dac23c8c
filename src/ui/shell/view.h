#pragma once
// The main window's root view: the one state object of the window. The root render draws it; the
// listeners of the chrome and the pages, the tick, the tray commands and the close handler change
// it. Everything here runs on the UI thread.

#include <array>
#include <bitset>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/model.h"
#include "drivers/installer.h"
#include "engine/engine.h"
#include "engine/session/snapshot.h"
#include "platform/tray_window.h"
#include "gui/element.h"
#include "gui/executor.h"
#include "gui/scroll.h"
#include "gui/window.h"
#include "gui/view.h"
#include "ui/shell/services.h"
#include "ui/widgets/illustration.h"
#include "ui/widgets/slider.h"
#include "updater/install.h"
#include "updater/release.h"

namespace tindrale::ui {

namespace pages {
struct GridPlace;
}

class TindraleView;
using Cx = gui::ViewContext<TindraleView>;
using Instant = std::chrono::steady_clock::time_point;
using widgets::SliderKind;

enum class Page : std::uint8_t {
    Overview = 0,
    Profiles = 1,
    Sticks = 2,
    Triggers = 3,
    Audio = 4,
    Lighting = 5,
    Motion = 6,
    DeviceInfo = 7,
    Settings = 8,
};

// What a running key recording fills; None when no recording runs.
enum class RecordTarget : std::uint8_t { Key = 0, MacroStep = 1, None = 2 };

inline constexpr std::uint8_t kNone8 = 255;  // "none" of the small byte enumerations
inline constexpr std::uint8_t kNoChargeState = 2;

// A controller the window has seen, keyed by its snapshot id.
struct KnownDevice {
    Instant first_seen{};
    bool is_edge = false;
    hid::Transport transport = hid::Transport::Usb;
    bool announced = false;
};

// How long a toast stays.
inline constexpr std::chrono::seconds kNoticeLifetime{4};
inline constexpr std::chrono::seconds kErrorLifetime{7};

// A name from the settings or the system inside a message (a toast, a status line): one line of
// at most this many characters, cut with "…", so that the message's own words after it stay in view.
inline constexpr std::size_t kMostNameCharacters = 48;
std::string shown_name(std::string_view name);

// The running self-update: the release being installed and its progress cell.
struct UpdateInstall {
    updater::ReleaseInfo release;
    std::shared_ptr<updater::ProgressCell> progress;
};

// The arguments of one stick card of the Sticks page.
struct StickCardArgs {
    std::string title;
    std::string prefix;  // "ls" or "rs"
    config::StickTuning tuning;
    std::array<std::uint8_t, 2> raw_xy{128, 128};
    std::array<std::uint8_t, 2> out_xy{128, 128};
    bool live = false;
    bool is_left = true;
};

// What a control that asks for a second click does: delete or reset a profile, reset every
// setting, or clear the active profile's remaps.
enum class ConfirmAction : std::uint8_t { DeleteProfile = 0, ResetAllSettings = 1, ResetProfile = 2, ResetAllRemaps = 3 };
struct ConfirmTarget {
    ConfirmAction action = ConfirmAction::DeleteProfile;
    // The profile's place in the list and its name as the control was drawn (for the remaps, the
    // active profile's), so that of two profiles of one name only the clicked card arms and a list
    // changed between the clicks disarms. Unused by the settings reset.
    std::size_t card = 0;
    std::string profile;
    bool operator==(const ConfirmTarget&) const = default;
};

// A control clicked once: when it was armed, until when a second click on it confirms, and the
// timer that redraws it unarmed at that moment.
struct ArmedControl {
    ConfirmTarget target;
    Instant armed_at{};
    Instant until{};
    gui::Task expiry;
};

const gui::Clock& steady_clock();

class TindraleView {
public:
    TindraleView() = default;
    TindraleView(TindraleView&&) = default;
    TindraleView& operator=(TindraleView&&) = default;

    // ---- engine and configuration ----
    std::unique_ptr<engine::Engine> engine;
    std::optional<std::string> engine_error;
    config::AppConfig config;
    // What the engine and the settings file last took. An edit that would make the settings file
    // larger than the loader reads goes back to it; accepted_text_size is the size of its text
    // once known.
    config::AppConfig accepted_config;
    std::optional<std::size_t> accepted_text_size;
    // The engine holds a live edit (a drag) that is not accepted yet; otherwise it holds
    // accepted_config.
    bool engine_has_live_edit = false;
    std::uint64_t engine_generation = 0;

    // ---- controllers ----
    std::vector<std::shared_ptr<engine::SnapshotCell>> controller_cells;
    std::vector<engine::ControllerSnapshot> devices;
    std::size_t selected_device = 0;
    std::map<std::uint64_t, KnownDevice> known_devices;
    std::set<std::uint64_t> low_battery_notified;
    std::uint8_t tray_battery = 0;
    std::uint8_t tray_charging = kNoChargeState;

    // ---- window and tray link ----
    std::shared_ptr<std::atomic<bool>> keep_in_tray = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> window_hidden = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> quit_requested = std::make_shared<std::atomic<bool>>(false);
    std::optional<common::Sender<tray::TrayCommand>> tray_command_tx;
    std::unique_ptr<TrayPort> tray;
    void* hwnd = nullptr;
    gui::WindowHandle window;  // the main window (empty in tests that render without one)
    // The main window's big and small icons, kept while the window shows them (Windows only).
    std::unique_ptr<platform::TrayIcon> window_icons[2];

    // ---- pages and panels ----
    Page page = Page::Overview;  // changed only through open_page
    bool sidebar_open = true;
    bool show_raw_input = false;
    // The zone map's kept drawing of the controller.
    std::shared_ptr<widgets::IllustrationCache> illustration_cache = std::make_shared<widgets::IllustrationCache>();
    std::uint8_t remap_selected_button = kNone8;
    gui::ScrollHandle page_scroll;
    // Where the Profiles page's card grid lay at its last layout and the card first in view; the
    // page builds only the cards near the viewport from it. Made by the page when it is first
    // drawn, and dropped when another page opens, as the scroll offset is.
    std::shared_ptr<pages::GridPlace> profile_grid;
    bool update_banner_dismissed = false;
    bool launch_at_startup = false;

    // ---- toast ----
    std::optional<std::string> toast;
    std::optional<Instant> toast_until;

    // The control that waits for its second click (see ui/pages/confirm_click.h).
    std::optional<ArmedControl> armed;
    // Clicks closer together than this are one double-click (the system's setting, read when the
    // window opens).
    std::chrono::milliseconds double_click_time{500};

    // ---- slider and colour drags ----
    widgets::SliderBoundsTable slider_bounds = widgets::make_slider_bounds();
    widgets::PickerBoundsCell picker_bounds = widgets::make_picker_bounds();
    std::uint8_t dragging_slider = kNone8;
    float slider_drag_origin_x = 0.0f;
    float slider_drag_width = 0.0f;
    bool picker_dragging = false;
    gui::Rect picker_drag_bounds{};
    float hue = 216.0f;
    float saturation = 0.0f;
    float value = 0.0f;

    // ---- recording ----
    RecordTarget recording = RecordTarget::None;
    std::uint8_t recording_button = 0;
    std::uint16_t macro_step_delay_ms = 50;
    // Keys held when the recording was armed; each is ignored until it has been released.
    std::optional<std::bitset<256>> recording_ignored;

    // ---- updates and drivers ----
    std::optional<updater::ReleaseInfo> available_update;
    std::shared_ptr<updater::CheckSlot> update_check;
    bool manual_update_check = false;
    std::optional<UpdateInstall> update_install;
    std::optional<updater::UpdateProgress> last_update_progress;
    std::optional<std::string> update_status;
    std::shared_ptr<drivers::DriverInstallJob> installer_job;
    std::uint8_t installer_kind = kNone8;
    std::optional<drivers::DriverInstallState> installer_status;
    bool vigem_installed = false;
    bool hidhide_installed = false;
    bool usbip_installed = false;

    // ---- what the view uses of the system (replaced in tests) ----
    std::shared_ptr<const ShellServices> services = std::make_shared<ShellServices>(ShellServices::system());
    // The application's clock (a fake one in tests); it outlives the view.
    const gui::Clock* clock = &steady_clock();

    // ---- tasks ----
    gui::Task tick_task;
    gui::Task tray_task;
    gui::Task update_check_task;

    // ---- helpers the pages share ----
    Instant now() const { return clock->now(); }
    // The active profile: the first whose name equals active_profile, else the first; null when
    // there is none.
    const config::NamedProfile* active_named_profile() const { return config.active_named_profile(); }
    const config::ControllerProfile* active_profile() const;
    // The selected controller's snapshot; null when selected_device does not index `devices`.
    const engine::ControllerSnapshot* selected_snapshot() const;
    bool on_page_with_sidebar() const;
    // Every navigation goes through here: another page opens at its top, the page already shown
    // keeps its place.
    void open_page(Page target);

    // Toasts: a notice lasts 4 s, an error or a driver result 7 s, progress stays until replaced.
    void show_notice(std::string text);
    void show_error(std::string text);
    void show_progress(std::string text);
    void clear_toast();

    // ---- actions ----
    // Hands `config` to the engine and the settings file; false when the edit is refused because
    // the file would grow past what the loader reads: `config` is then back as it was accepted
    // and a toast says why.
    bool save_config(Cx& cx);
    // Takes `config` as accepted without saving it (start, reload, reset).
    void accept_config();
    // Hands a live edit (a drag, saved when it ends) to the engine; false when refused as above,
    // which also ends the drag.
    bool apply_live_edit();
    // Puts `config` back as it was accepted and says why.
    void refuse_oversized_edit();
    // Takes `config`, laid out as `text`, as accepted and writes that text; a failed write is shown.
    // True when the text was written.
    bool write_accepted(const Result<std::string, config::SaveError>& text);
    void toggle_cloak(Cx& cx);
    DriverPresence refresh_driver_status();
    bool refresh_from_engine();
    void set_emulation(config::EmulationMode mode, Cx& cx);
    void sync_lightbar_hsv();
    // Hands the tray what it shows (starting the tray thread on the first call).
    void push_tray_state();
    // Closes the tray link (the tray thread has ended when this returns).
    void release_tray();
    // Re-reads every cell into `devices` (sequence-locked copies).
    void reload_devices();

    // ---- updates and drivers ----
    void start_update_check(bool manual, Cx& cx);
    void start_update_install(Cx& cx);
    void apply_staged_update(const std::filesystem::path& staged_exe, const std::string& staged_sha256, Cx& cx);
    void start_installer(drivers::DriverKind kind, Cx& cx);
    // Releases the tray link, then shuts the engine down (Quit, the final close, an update).
    void stop_services();

    // ---- sliders ----
    void commit_slider(SliderKind kind, float fraction, Cx& cx);

    // ---- tick ----
    void tick(Cx& cx);
    // Arms a key recording for `button` (PadButton 1..18); keys held now are ignored until released.
    void start_recording(RecordTarget target, std::uint8_t button);
    bool poll_recording(Cx& cx);
    bool poll_installer();
    bool poll_update_check();
    bool poll_update_install(Cx& cx);
    bool expire_toast();
    void refresh_devices() { reload_devices(); }
    std::map<std::uint64_t, engine::ControllerSnapshot> notify_device_changes();
    void check_low_battery(const std::map<std::uint64_t, engine::ControllerSnapshot>& present);
    void sync_tray_battery(bool sessions_rebuilt);

    // ---- render ----
    gui::Element render(gui::Window& window, Cx& cx);
    gui::Element render_sidebar(Cx& cx);
    gui::Element render_top_bar(Cx& cx);
    gui::Element render_zone_map(bool compact, Cx& cx);
    std::optional<gui::Element> render_update_banner(Cx& cx);
    gui::Element render_sticks_page(Cx& cx);

    // Pages, one file per page group.
    gui::Element render_overview_page(Cx& cx);
    gui::Element render_stick_card(const StickCardArgs& args, Cx& cx);
    gui::Element render_triggers_page(Cx& cx);
    gui::Element render_lighting_page(Cx& cx);
    gui::Element render_audio_page(Cx& cx);
    gui::Element render_device_info_page(Cx& cx);
    gui::Element render_motion_page(Cx& cx);
    gui::Element render_profiles_page(Cx& cx);
    gui::Element render_settings_page(Cx& cx);
};

// Element ids of the frame.
namespace ids {
inline constexpr const char* kMainScroll = "main-scroll";
inline constexpr const char* kTitlebarDrag = "titlebar-drag";
inline constexpr const char* kWinMin = "win-min";
inline constexpr const char* kWinMax = "win-max";
inline constexpr const char* kWinClose = "win-close";
inline constexpr const char* kRailController = "rail-controller";
inline constexpr const char* kRailProfiles = "rail-profiles";
inline constexpr const char* kRailSettings = "rail-settings";
}  // namespace ids

}  // namespace tindrale::ui
