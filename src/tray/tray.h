#pragma once
// The tray thread "kv-tray" and the window's handle on it. The thread owns the tray window and
// its icon; the window writes a TrayState and queues notifications, and gets TrayCommand bytes
// back over its command channel. Releasing the handle closes the window and joins the thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/channel.h"
#include "tray/tray_state.h"

namespace tindrale::tray {

inline constexpr std::size_t kCommandCapacity = 16;

// The cells the window and the tray thread share.
struct TrayCells {
    std::atomic<std::intptr_t> window{0};  // the tray window while its loop runs, else 0
    std::atomic<bool> icon_shown{false};     // the shell took the icon (no notification area: never)
    std::mutex state_mutex;
    TrayState state;
    NotificationQueue notifications;
};

// The body of "kv-tray": reports true on `ready` once the window exists and the icon was offered
// to the shell, false when the window or the first icon could not be made.
void run(common::Sender<TrayCommand> commands, common::Sender<bool> ready, std::shared_ptr<TrayCells> cells);

class TrayHandle {
public:
    // Starts the thread with the first state and waits for its report; none when it failed.
    static std::optional<TrayHandle> start(const TrayState& state, common::Sender<TrayCommand> commands);

    TrayHandle(TrayHandle&&) noexcept = default;
    TrayHandle& operator=(TrayHandle&&) noexcept;
    ~TrayHandle();

    // Overwrites the state and asks the window to refresh.
    void push(const TrayState& state);
    // Queues a desktop notification and asks the window to show it.
    void notify(std::string title, std::string text, std::uint8_t kind);

    std::intptr_t window() const { return cells_ ? cells_->window.load() : 0; }
    // The notification area shows the icon, so a window hidden to the tray can be brought back.
    bool shows_icon() const { return cells_ && cells_->icon_shown.load(); }

private:
    TrayHandle(std::shared_ptr<TrayCells> cells, std::thread thread) : cells_(std::move(cells)), thread_(std::move(thread)) {}
    void release();

    std::shared_ptr<TrayCells> cells_;
    std::thread thread_;
};

// The window's link to the tray: started by the first state push, and never started again once
// it has been closed for good (quit), so a late push cannot bring the icon back.
class TrayLink {
public:
    explicit TrayLink(common::Sender<TrayCommand> commands) : commands_(std::move(commands)) {}

    // Delivers the state, starting the tray when there is none; a failed start is tried again
    // at the next push.
    void push(const TrayState& state);
    // Queues a notification when the tray runs.
    void notify(std::string title, std::string text, std::uint8_t kind);
    // Closes the tray for good.
    void close();

    bool running() const { return handle_.has_value(); }
    bool shows_icon() const { return handle_ && handle_->shows_icon(); }
    const std::optional<TrayHandle>& handle() const { return handle_; }

private:
    common::Sender<TrayCommand> commands_;
    std::optional<TrayHandle> handle_;
    bool closed_ = false;
};

}  // namespace tindrale::tray
