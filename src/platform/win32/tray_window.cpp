/*
 * Runs a hidden top-level window that owns one notification-area icon and turns its messages into
 * TrayEvents. The window procedure finds the object through the window's user data and queues
 * events in a deque. It also posts a WM_NULL, so that next_event, which pumps messages on the
 * window's thread, returns. Other threads reach the window through its handle with
 * post_tray_message and close_tray_window. Closing destroys the window and posts quit, after which
 * next_event reports Closed once the queue is drained. Icons are Win32Icon objects that destroy
 * their HICON when freed.
 */
#include "platform/tray_window.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <deque>

#include "common/log.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {
namespace {

constexpr wchar_t kClassName[] = L"TindraleTrayWindow";
constexpr wchar_t kTitle[] = L"TindraleTray";
// The id of the single icon. Every NOTIFYICONDATAW names the icon by this id together with the
// window.
constexpr UINT kIconId = 1;
// Each limit is one less than the size of its field in NOTIFYICONDATAW, leaving room for the NUL.
constexpr std::size_t kTipUnits = 127;
constexpr std::size_t kInfoUnits = 255;
constexpr std::size_t kInfoTitleUnits = 63;

class Win32Icon final : public TrayIcon {
public:
    explicit Win32Icon(HICON icon) : icon_(icon) {}
    // The object owns the HICON, and the icon is destroyed with it.
    ~Win32Icon() override { ::DestroyIcon(icon_); }
    HICON get() const { return icon_; }

private:
    HICON icon_;
};

// Every TrayIcon passed here must be a Win32Icon, because the cast does not check.
HICON native(const TrayIcon& icon) { return static_cast<const Win32Icon&>(icon).get(); }

// Copies UTF-8 text into a fixed UTF-16 field, cut at `max_units` and NUL-terminated.
template <std::size_t N>
void copy_text(wchar_t (&field)[N], std::string_view text, std::size_t max_units) {
    const std::wstring wide = win32::to_wide(cut_to_utf16_units(text, max_units));
    // The copy is also bounded by the field, so the NUL always fits even if the converted text
    // comes out longer than max_units.
    const std::size_t n = std::min(wide.size(), N - 1);
    std::wmemcpy(field, wide.data(), n);
    field[n] = L'\0';
}

// Sets only the size, window and id, which is enough to name the icon. Each caller adds its own
// flags and fields.
NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    return data;
}

class Win32TrayWindow final : public TrayWindow {
public:
    Win32TrayWindow() = default;

    bool create() {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32TrayWindow::window_proc;
        wc.hInstance = instance;
        wc.lpszClassName = kClassName;
        // A class already registered counts as success, so a later window in the same process
        // reuses it.
        if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        // Top-level (not message-only), so that the taskbar's "TaskbarCreated" broadcast reaches it.
        window_ = ::CreateWindowExW(0, kClassName, kTitle, 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
        if (!window_) return false;
        // A zero id, meaning registration failed, is never matched. The object pointer is stored
        // only after the window exists, so messages sent during CreateWindowExW find no object and
        // go to DefWindowProcW.
        taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return true;
    }

    ~Win32TrayWindow() override {
        // The user data is cleared first, so messages sent while the window is destroyed do not
        // reach an object being torn down.
        if (window_ && ::IsWindow(window_)) {
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            ::DestroyWindow(window_);
        }
    }

    std::intptr_t handle() const override { return reinterpret_cast<std::intptr_t>(window_); }

    // Returns queued events first. Otherwise it pumps until one is queued or GetMessageW returns 0
    // (quit) or -1 (error). After that every call with an empty queue returns Closed without
    // pumping.
    TrayEvent next_event() override {
        MSG msg;
        while (pending_.empty() && !ended_) {
            if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
                ended_ = true;
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (pending_.empty()) return {TrayEvent::Kind::Closed};
        const TrayEvent event = pending_.front();
        pending_.pop_front();
        return event;
    }

    bool add_icon(const TrayIcon& icon, std::string_view tip) override {
        NOTIFYICONDATAW data = icon_data(window_);
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        // Mouse activity on the icon comes back as this message, with the mouse message in the low
        // word of lparam.
        data.uCallbackMessage = static_cast<UINT>(TrayMessage::IconMouse);
        data.hIcon = native(icon);
        copy_text(data.szTip, tip, kTipUnits);
        return ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    }

    void modify_icon(const TrayIcon& icon, std::string_view tip) override {
        NOTIFYICONDATAW data = icon_data(window_);
        data.uFlags = NIF_ICON | NIF_TIP;
        data.hIcon = native(icon);
        copy_text(data.szTip, tip, kTipUnits);
        ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }

    void show_balloon(const TrayIcon& icon, std::string_view title, std::string_view text, std::uint8_t kind) override {
        NOTIFYICONDATAW data = icon_data(window_);
        data.uFlags = NIF_INFO | NIF_ICON;
        data.hIcon = native(icon);
        copy_text(data.szInfoTitle, title, kInfoTitleUnits);
        copy_text(data.szInfo, text, kInfoUnits);
        data.uTimeout = 0;
        // The kind is shifted by one into dwInfoFlags: 0 gives NIIF_INFO (1), 1 gives NIIF_WARNING
        // (2) and 2 gives NIIF_ERROR (3).
        data.dwInfoFlags = static_cast<DWORD>(kind) + 1;
        ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }

    std::optional<std::uint32_t> popup_menu(const std::vector<TrayMenuEntry>& entries) override {
        const HMENU menu = ::CreatePopupMenu();
        if (!menu) return std::nullopt;
        for (const TrayMenuEntry& entry : entries) {
            // Id 0 marks a separator, which fits because TrackPopupMenu also returns 0 when
            // nothing is chosen.
            if (entry.id == 0) {
                ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            const UINT flags = MF_STRING | (entry.checked ? MF_CHECKED : 0u) | (entry.greyed ? MF_GRAYED : 0u);
            ::AppendMenuW(menu, flags, entry.id, win32::to_wide(entry.text).c_str());
        }
        // If the cursor position cannot be read, the menu opens at the screen's top-left corner.
        // Making the window foreground first lets the menu close when the user clicks elsewhere.
        POINT cursor{};
        if (!::GetCursorPos(&cursor)) cursor = POINT{};
        ::SetForegroundWindow(window_);
        // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and returns 0 when
        // the menu is dismissed.
        const UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_RETURNCMD,
                                                               cursor.x, cursor.y, 0, window_, nullptr));
        ::DestroyMenu(menu);
        ::PostMessageW(window_, WM_NULL, 0, 0);
        if (chosen == 0) return std::nullopt;
        return chosen;
    }

    void remove_icon() override {
        NOTIFYICONDATAW data = icon_data(window_);
        ::Shell_NotifyIconW(NIM_DELETE, &data);
    }

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // WM_CLOSE and WM_DESTROY are handled before the object lookup, so closing still works
        // after the destructor has cleared the user data.
        if (message == WM_CLOSE) {
            ::DestroyWindow(window);
            return 0;
        }
        // The quit message makes GetMessageW return 0, which ends next_event's loop.
        if (message == WM_DESTROY) {
            ::PostQuitMessage(0);
            return 0;
        }
        auto* self = reinterpret_cast<Win32TrayWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
        switch (message) {
            case static_cast<UINT>(TrayMessage::IconMouse):
                self->queue(TrayEvent{TrayEvent::Kind::IconMouse, static_cast<std::uint32_t>(LOWORD(lparam))});
                return 0;
            case static_cast<UINT>(TrayMessage::Refresh): self->queue(TrayEvent{TrayEvent::Kind::Refresh}); return 0;
            case static_cast<UINT>(TrayMessage::Show): self->queue(TrayEvent{TrayEvent::Kind::Show}); return 0;
            case static_cast<UINT>(TrayMessage::Notify): self->queue(TrayEvent{TrayEvent::Kind::Notify}); return 0;
            default: break;
        }
        // Without the nonzero check, a failed registration would make every WM_NULL wake-up count
        // as TaskbarCreated.
        if (self->taskbar_created_ != 0 && message == self->taskbar_created_) {
            self->queue(TrayEvent{TrayEvent::Kind::TaskbarCreated});
            return 0;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    // The shell delivers the icon's callback and "TaskbarCreated" as sent messages
    // (SendNotifyMessage), which GetMessageW hands to the window procedure without returning, as
    // do menu loops for posted ones: a queued event also posts a wake-up so the loop returns it.
    void queue(const TrayEvent& event) {
        // One wake-up per change from empty to non-empty is enough, because next_event returns
        // queued events without pumping until the deque is empty.
        if (pending_.empty()) ::PostMessageW(window_, WM_NULL, 0, 0);
        pending_.push_back(event);
    }

    HWND window_ = nullptr;
    UINT taskbar_created_ = 0;
    std::deque<TrayEvent> pending_;
    bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<TrayWindow>, OsError> create_tray_window() {
    auto window = std::make_unique<Win32TrayWindow>();
    if (!window->create()) return err(last_os_error("CreateWindowExW"));
    return std::unique_ptr<TrayWindow>(std::move(window));
}

// Posting hands the message to the window's own thread, where window_proc queues the matching
// event.
void post_tray_message(std::intptr_t window, TrayMessage message) {
    ::PostMessageW(reinterpret_cast<HWND>(window), static_cast<UINT>(message), 0, 0);
}

// Leads to WM_CLOSE, window destruction and the quit message, so next_event ends with Closed.
void close_tray_window(std::intptr_t window) { ::PostMessageW(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0); }

std::pair<int, int> small_icon_size() {
    // Clamps each metric to 16..64. For example, 20 stays 20, and 0 from a failing call becomes
    // 16.
    const auto clamp = [](int v) { return v < 16 ? 16 : v > 64 ? 64 : v; };
    return {clamp(::GetSystemMetrics(SM_CXSMICON)), clamp(::GetSystemMetrics(SM_CYSMICON))};
}

std::pair<int, int> big_icon_size() {
    // The same clamping as for small icons, with 256 as the upper bound.
    const auto clamp = [](int v) { return v < 16 ? 16 : v > 256 ? 256 : v; };
    return {clamp(::GetSystemMetrics(SM_CXICON)), clamp(::GetSystemMetrics(SM_CYICON))};
}

// The window uses these HICONs without taking them over, so both TrayIcon objects must stay alive
// while they are set.
bool set_window_icons(void* native_window, const TrayIcon& big, const TrayIcon& small) {
    const HWND window = static_cast<HWND>(native_window);
    if (!window || !::IsWindow(window)) return false;
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(native(big)));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(native(small)));
    return true;
}

std::unique_ptr<TrayIcon> icon_from_resource(std::span<const std::uint8_t> resource, int width, int height) {
    // TRUE asks for an icon rather than a cursor, and 0x00030000 is the format version that
    // CreateIconFromResourceEx expects.
    const HICON icon = ::CreateIconFromResourceEx(const_cast<PBYTE>(resource.data()), static_cast<DWORD>(resource.size()),
                                                  TRUE, 0x00030000, width, height, LR_DEFAULTCOLOR);
    if (!icon || icon == reinterpret_cast<HICON>(-1)) return nullptr;
    return std::make_unique<Win32Icon>(icon);
}

std::unique_ptr<TrayIcon> load_resource_icon(int width, int height) {
    // Loads icon resource 1 of the executable at the requested size.
    const HANDLE icon = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, width, height, 0);
    if (!icon || icon == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32Icon>(static_cast<HICON>(icon));
}

}  // namespace tindrale::platform
