#pragma once
// What the tray shows and offers: the state the window writes for it, the commands it sends
// back, the tooltip, the popup menu, the icon key and the queue of desktop notifications.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray_window.h"

namespace tindrale::tray {

inline constexpr const char* kLogTarget = "tindrale::tray";

struct TrayState {
    std::uint64_t controller_count = 0;
    std::uint8_t emulation = 1;  // EmulationMode: 0 None, 1 Xbox360, 2 DualShock4, 3 DualSense
    bool has_controller = false;
    std::uint8_t battery_percent = 0;
    bool window_visible = true;
    bool cloak_active = false;
    bool hidhide_installed = false;
    bool charging = false;

    bool operator==(const TrayState&) const = default;
};

// One byte from the tray to the window. 0-3 set the emulation mode (EmulationMode numbering).
enum class TrayCommand : std::uint8_t {
    SetEmulationNone = 0,
    SetEmulationXbox360 = 1,
    SetEmulationDualShock4 = 2,
    SetEmulationDualSense = 3,
    Show = 4,
    ToggleWindow = 5,
    ToggleCloak = 7,
    Quit = 8,
};

struct TrayNotification {
    std::string title;
    std::string text;
    std::uint8_t kind = 0;  // 0 information, 1 warning, 2 error

    bool operator==(const TrayNotification&) const = default;
};

// Menu command ids.
inline constexpr std::uint32_t kMenuShowHide = 1001;
inline constexpr std::uint32_t kMenuModeOff = 1002;
inline constexpr std::uint32_t kMenuModeXbox360 = 1003;
inline constexpr std::uint32_t kMenuModeDualShock4 = 1004;
inline constexpr std::uint32_t kMenuCloak = 1005;
inline constexpr std::uint32_t kMenuQuit = 1006;
inline constexpr std::uint32_t kMenuModeDualSense = 1007;

// "Tindrale - {mode}{battery}", with " (Idle)" or " ({n} connected)"; at most 127 UTF-16 units.
std::string tooltip_text(const TrayState& state);

// The ten popup-menu entries for the state, separators included.
std::vector<platform::TrayMenuEntry> menu_entries(const TrayState& state);

// The command a chosen menu id sends; none outside 1001..1007.
std::optional<TrayCommand> command_for_menu_id(std::uint32_t id);

// What the icon shows: has_controller (2 = nothing drawn yet), battery percent, charging.
struct IconKey {
    std::uint8_t has_controller = 2;
    std::uint8_t battery_percent = 0;
    bool charging = false;
    bool operator==(const IconKey&) const = default;
};

// The key for a state: with no controller connected, no battery and no charging either.
IconKey icon_key(const TrayState& state);

// Whether an icon drawn for `drawn` must be redrawn for `next`.
bool needs_redraw(const IconKey& drawn, const IconKey& next);

// The desktop notifications waiting for the tray window, oldest first, at most kCapacity: a new
// one beyond that pushes the oldest out.
class NotificationQueue {
public:
    static constexpr std::size_t kCapacity = 8;

    void push(TrayNotification notification);
    std::vector<TrayNotification> take_all();

private:
    std::mutex mutex_;
    std::deque<TrayNotification> queue_;
};

}  // namespace tindrale::tray
