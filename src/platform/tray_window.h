#pragma once
// The notification-area icon and its hidden window, used on the tray thread only. Windows: a
// top-level window of class "TindraleTrayWindow" that is never shown, Shell_NotifyIconW, popup
// menus and icons made from 32-bit icon resources. Linux has no notification area here: the
// window runs without an icon (add_icon says so), balloons go to the log, and it answers the
// wake-up socket of a second instance (Windows: that instance posts WM_APP + 3 to the window).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

// The window's own messages (WM_APP + 1 to + 4).
enum class TrayMessage : std::uint32_t { IconMouse = 0x8001, Refresh = 0x8002, Show = 0x8003, Notify = 0x8004 };

struct TrayEvent {
    enum class Kind { IconMouse, Refresh, Show, Notify, TaskbarCreated, Closed };
    Kind kind = Kind::Closed;
    std::uint32_t mouse_message = 0;  // IconMouse: the low word of lParam
};

// One popup-menu line; id 0 is a separator.
struct TrayMenuEntry {
    std::uint32_t id = 0;
    std::string text;
    bool checked = false;
    bool greyed = false;
};

// An icon owned by the tray thread; destroyed with the object.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
};

class TrayWindow {
public:
    virtual ~TrayWindow() = default;

    // The handle other threads post to (post_tray_message); never 0 for a created window.
    virtual std::intptr_t handle() const = 0;

    // Waits for the next message and handles what the window itself handles (close, destroy);
    // Closed once the message loop has ended.
    virtual TrayEvent next_event() = 0;

    // NIM_ADD with message, icon and tip; true when the shell accepted it.
    virtual bool add_icon(const TrayIcon& icon, std::string_view tip) = 0;
    // NIM_MODIFY of the icon and the tip.
    virtual void modify_icon(const TrayIcon& icon, std::string_view tip) = 0;
    // A balloon; kind 0 information, 1 warning, 2 error.
    virtual void show_balloon(const TrayIcon& icon, std::string_view title, std::string_view text,
                              std::uint8_t kind) = 0;
    // Shows the menu at the cursor and returns the chosen id, none when dismissed.
    virtual std::optional<std::uint32_t> popup_menu(const std::vector<TrayMenuEntry>& entries) = 0;
    // NIM_DELETE; called once the loop has ended.
    virtual void remove_icon() = 0;
};

// Registers the class (an existing one is fine) and creates the window. Linux: also listens on
// the wake-up socket.
Result<std::unique_ptr<TrayWindow>, OsError> create_tray_window();

// Posts a message to a tray window from any thread; failures are ignored.
void post_tray_message(std::intptr_t window, TrayMessage message);
// Asks the window to close (WM_CLOSE); its loop then ends.
void close_tray_window(std::intptr_t window);

// The system's small icon size, each side clamped to 16..64.
std::pair<int, int> small_icon_size();
// The system's big window-icon size (SM_CXICON, SM_CYICON), each side clamped to 16..256.
std::pair<int, int> big_icon_size();

// Gives a top-level window its big and small icons (WM_SETICON); the icons must outlive the
// window. False where windows take no such icons (Linux) or the window is not one.
bool set_window_icons(void* native_window, const TrayIcon& big, const TrayIcon& small);

// An icon from a 32-bit icon resource (BITMAPINFOHEADER, pixels, mask) or a PNG image; none when
// the system refuses it. Linux keeps nothing but the size.
std::unique_ptr<TrayIcon> icon_from_resource(std::span<const std::uint8_t> resource, int width, int height);
// The executable's icon resource 1 at a size; none when it has none (Linux).
std::unique_ptr<TrayIcon> load_resource_icon(int width, int height);

// UTF-8 text cut to whole characters of at most `max_units` UTF-16 code units.
std::string cut_to_utf16_units(std::string_view text, std::size_t max_units);

}  // namespace tindrale::platform
