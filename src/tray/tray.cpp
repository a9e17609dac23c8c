/*
 * Runs the tray icon on its own thread and gives the rest of the program a handle to it.
 * TrayHandle::start creates the shared TrayCells, starts the thread running run, and waits on a
 * one-slot channel for its ready report. run creates the window, draws the first icon, then loops
 * on window events until the window closes. The two sides share the state under state_mutex, the
 * notification queue and the window handle as an atomic. push and notify write these and post a
 * message so that the tray thread rereads them, while TrayLink starts the handle on demand and
 * never again after close.
 */
#include "tray/tray.h"

#include "common/log.h"
#include "platform/thread_name.h"
#include "tray/app_icon.h"
#include "tray/status_icon.h"

namespace tindrale::tray {
namespace {

// Mouse and context-menu message values that the icon's callback reports, as defined by Windows.
constexpr std::uint32_t kLeftButtonUp = 0x0202;
constexpr std::uint32_t kLeftButtonDoubleClick = 0x0203;
constexpr std::uint32_t kRightButtonUp = 0x0205;
constexpr std::uint32_t kContextMenu = 0x007B;

std::unique_ptr<platform::TrayIcon> draw_status_icon(const IconKey& key) {
    const auto [width, height] = platform::small_icon_size();
    const IconPixels pixels = paint_status_icon(width, height, key.has_controller == 1, key.battery_percent, key.charging);
    return platform::icon_from_resource(icon_resource(pixels), width, height);
}

// The tray thread's own state while its window runs.
struct TrayWindowState {
    common::Sender<TrayCommand> commands;
    std::shared_ptr<TrayCells> cells;
    std::unique_ptr<platform::TrayWindow> window;
    std::unique_ptr<platform::TrayIcon> icon;
    IconKey icon_key;

    // The key and the tooltip are taken under one lock, so they describe the same state.
    std::pair<IconKey, std::string> read_state() {
        std::lock_guard lock(cells->state_mutex);
        return {tray::icon_key(cells->state), tooltip_text(cells->state)};
    }

    void refresh() {
        auto [key, tip] = read_state();
        // Keeps the old icon alive until modify_icon has switched to the new one. If drawing
        // fails, the old icon and key stay and the next refresh tries again; the tooltip is
        // updated either way.
        std::unique_ptr<platform::TrayIcon> previous;
        if (needs_redraw(icon_key, key)) {
            if (auto drawn = draw_status_icon(key)) {
                previous = std::exchange(icon, std::move(drawn));
                icon_key = key;
            }
        }
        window->modify_icon(*icon, tip);
    }

    void show_menu() {
        TrayState state;
        {
            std::lock_guard lock(cells->state_mutex);
            // The state is copied so the lock is released before the menu is shown, rather than
            // held across popup_menu.
            state = cells->state;
        }
        if (const auto id = window->popup_menu(menu_entries(state))) {
            if (const auto command = command_for_menu_id(*id)) (void)commands.try_send(*command);
        }
    }

    void on_mouse(std::uint32_t message) {
        if (message == kLeftButtonUp || message == kLeftButtonDoubleClick) {
            (void)commands.try_send(TrayCommand::Show);
        } else if (message == kRightButtonUp || message == kContextMenu) {
            show_menu();
        }
    }
};

}  // namespace

void run(common::Sender<TrayCommand> commands, common::Sender<bool> ready, std::shared_ptr<TrayCells> cells) {
    auto window = platform::create_tray_window();
    if (!window) {
        (void)ready.try_send(false);
        return;
    }
    TrayWindowState tray{std::move(commands), std::move(cells), std::move(*window), nullptr, IconKey{}};
    const auto [key, tip] = tray.read_state();
    // If the gauge cannot be drawn, the executable's own icon stands in; with no icon at all, the
    // start is reported as failed.
    tray.icon = draw_status_icon(key);
    if (!tray.icon) {
        const auto [width, height] = platform::small_icon_size();
        tray.icon = load_app_icon(width, height);
    }
    if (!tray.icon) {
        (void)ready.try_send(false);
        return;
    }
    tray.icon_key = key;
    // A failed add still reports ready: the thread keeps running with icon_shown false, and a
    // later TaskbarCreated event offers the icon again.
    const bool shown = tray.window->add_icon(*tray.icon, tip);
    tray.cells->icon_shown.store(shown);
    if (!shown) log::warn(kLogTarget, "Shell_NotifyIconW(NIM_ADD) failed for system tray icon");
    // The handle is published only now, so push and notify start posting once the icon has been
    // offered.
    tray.cells->window.store(tray.window->handle());
    (void)ready.try_send(true);

    for (;;) {
        const platform::TrayEvent event = tray.window->next_event();
        // Closed leaves the loop here; its case in the switch is never reached.
        if (event.kind == platform::TrayEvent::Kind::Closed) break;
        switch (event.kind) {
            case platform::TrayEvent::Kind::IconMouse: tray.on_mouse(event.mouse_message); break;
            case platform::TrayEvent::Kind::Refresh: tray.refresh(); break;
            case platform::TrayEvent::Kind::Show: (void)tray.commands.try_send(TrayCommand::Show); break;
            case platform::TrayEvent::Kind::Notify:
                // Drains every queued notification at once, so several notify calls made before
                // this event are all shown.
                for (const TrayNotification& n : tray.cells->notifications.take_all()) {
                    tray.window->show_balloon(*tray.icon, n.title, n.text, n.kind);
                }
                break;
            case platform::TrayEvent::Kind::TaskbarCreated:
                // Offers the icon again after the taskbar is recreated, with a freshly read
                // tooltip.
                if (tray.window->add_icon(*tray.icon, tray.read_state().second)) tray.cells->icon_shown.store(true);
                break;
            case platform::TrayEvent::Kind::Closed: break;
        }
    }
    // Clearing the handle before removing the icon stops push and notify from posting to a window
    // that is going away.
    tray.cells->window.store(0);
    tray.cells->icon_shown.store(false);
    tray.window->remove_icon();
}

std::optional<TrayHandle> TrayHandle::start(const TrayState& state, common::Sender<TrayCommand> commands) {
    auto cells = std::make_shared<TrayCells>();
    // The state is set before the thread starts, so run's first read_state sees it.
    cells->state = state;
    // One slot holds the thread's single ready report.
    auto [ready_tx, ready_rx] = common::make_channel<bool>(1);
    std::thread thread;
    try {
        thread = std::thread([commands = std::move(commands), ready_tx = std::move(ready_tx), cells]() mutable {
            platform::set_current_thread_name("kv-tray");
            run(std::move(commands), std::move(ready_tx), std::move(cells));
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // A channel that closes without a report counts as failure; on failure the thread is already
    // returning, so it is joined before none is returned.
    if (ready_rx.recv().value_or(false)) return TrayHandle(std::move(cells), std::move(thread));
    thread.join();
    return std::nullopt;
}

TrayHandle& TrayHandle::operator=(TrayHandle&& other) noexcept {
    if (this != &other) {
        // The current tray is shut down and joined before the other one's is taken over.
        release();
        cells_ = std::move(other.cells_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

TrayHandle::~TrayHandle() { release(); }

void TrayHandle::release() {
    if (cells_) {
        // exchange(0) takes the handle and clears it in one step, so only one caller closes the
        // window. Since start returns a handle only after ready was true, the window was published
        // by then.
        if (const std::intptr_t window = cells_->window.exchange(0)) platform::close_tray_window(window);
    }
    if (thread_.joinable()) thread_.join();
    cells_.reset();
}

void TrayHandle::push(const TrayState& state) {
    {
        std::lock_guard lock(cells_->state_mutex);
        cells_->state = state;
    }
    // The state is stored even with no published window; nothing is posted then, and the stored
    // state waits for the next refresh.
    if (const std::intptr_t window = cells_->window.load()) platform::post_tray_message(window, platform::TrayMessage::Refresh);
}

void TrayHandle::notify(std::string title, std::string text, std::uint8_t kind) {
    cells_->notifications.push({std::move(title), std::move(text), kind});
    // Queued even without a window; it is shown at the next Notify event.
    if (const std::intptr_t window = cells_->window.load()) platform::post_tray_message(window, platform::TrayMessage::Notify);
}

void TrayLink::push(const TrayState& state) {
    if (closed_) return;
    if (handle_) {
        handle_->push(state);
        return;
    }
    // The pushed state becomes the new thread's first state; if start fails, handle_ stays empty.
    handle_ = TrayHandle::start(state, commands_);
}

void TrayLink::notify(std::string title, std::string text, std::uint8_t kind) {
    // Notifications sent before the tray runs, or after close, are dropped.
    if (handle_) handle_->notify(std::move(title), std::move(text), kind);
}

void TrayLink::close() {
    // closed_ is set first so that nothing can start a tray again; resetting the handle closes the
    // window and joins the thread.
    closed_ = true;
    handle_.reset();
}

}  // namespace tindrale::tray
