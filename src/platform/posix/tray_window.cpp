/*
 * Stands in for a tray window where there is no notification area to hold an icon. Messages posted
 * to a window travel as single bytes through a non-blocking pipe, and a second instance wakes this
 * one by connecting to a Unix socket in the instance folder. next_event blocks in poll on both,
 * turning each into a TrayEvent. A process-wide table maps window handles to pipe write ends, so
 * posting to a handle whose window has been destroyed writes nothing. The icon calls do nothing or
 * report failure, and balloons only go to the log.
 */
#include "platform/tray_window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "common/log.h"
#include "platform/posix/unique_fd.h"
#include "platform/single_instance.h"

namespace tindrale::platform {
namespace {

constexpr const char* kLogTarget = "tindrale::tray";
constexpr char kCloseByte = 'C';

// Posting goes through this table, so that a window that has gone away is never written to.
struct Registry {
    std::mutex mutex;
    // The descriptors here are borrowed: each window's write_ owns its own, and the destructor
    // erases the entry before that member closes it, so a write under the lock never reaches a
    // closed descriptor.
    std::map<std::intptr_t, int> pipes;  // handle -> write end
    // Handles start at 1 and only count up, so a destroyed window's handle never names a later
    // window.
    std::intptr_t next = 1;
};
// A function-local static, built on first use; its initialisation is thread-safe.
Registry& registry() {
    static Registry r;
    return r;
}

void post_byte(std::intptr_t window, char byte) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.pipes.find(window);
    // The pipe is non-blocking, so posting never stalls while the lock is held; when the pipe is
    // full, the write fails and the byte is dropped.
    if (it != r.pipes.end()) (void)::write(it->second, &byte, 1);
}

class SizeOnlyIcon final : public TrayIcon {};

class HeadlessTrayWindow final : public TrayWindow {
public:
    HeadlessTrayWindow(int read_end, int write_end, int listener)
        : read_(read_end), write_(write_end), listener_(listener) {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        handle_ = r.next++;
        r.pipes[handle_] = write_.get();
    }
    // Members are destroyed after this body runs, so the table entry is gone before write_ closes.
    ~HeadlessTrayWindow() override {
        {
            Registry& r = registry();
            std::lock_guard lock(r.mutex);
            r.pipes.erase(handle_);
        }
        // Only the window that bound the socket removes its file; with listener_ at -1 there is
        // nothing to remove.
        if (listener_.get() >= 0) {
            if (const auto folder = instance_folder()) ::unlink((*folder / kWakeSocketName).c_str());
        }
    }

    std::intptr_t handle() const override { return handle_; }

    TrayEvent next_event() override {
        for (;;) {
            // Closed is sticky: once set, every later call returns it without polling.
            if (closed_) return {TrayEvent::Kind::Closed};
            // When listener_ is -1, poll ignores that entry and waits on the pipe alone.
            std::array<pollfd, 2> fds{pollfd{read_.get(), POLLIN, 0}, pollfd{listener_.get(), POLLIN, 0}};
            // Waits without a time-out. An interrupted poll retries, and any other poll failure
            // ends the window as if it had been closed.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                closed_ = true;
                continue;
            }
            // The listener is checked first, so a waiting wake-up is served before posted
            // messages. If accept fails, the pipe is still checked in the same pass.
            if (fds[1].revents & POLLIN) {
                // A second instance asks this one to show itself.
                posix::UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (peer.get() >= 0) return {TrayEvent::Kind::Show};
            }
            if (fds[0].revents & POLLIN) {
                char byte = 0;
                // A failed or empty read just goes back to polling.
                if (::read(read_.get(), &byte, 1) != 1) continue;
                if (byte == kCloseByte) {
                    closed_ = true;
                    continue;
                }
                // Reverses post_tray_message: the byte is read as unsigned, so byte 2 gives back
                // 0x8002. A value that matches no case falls out of the switch, and the loop polls
                // again.
                const auto message = static_cast<TrayMessage>(0x8000 + static_cast<unsigned char>(byte));
                switch (message) {
                    case TrayMessage::Refresh: return {TrayEvent::Kind::Refresh};
                    case TrayMessage::Show: return {TrayEvent::Kind::Show};
                    case TrayMessage::Notify: return {TrayEvent::Kind::Notify};
                    // Mouse messages on the icon mean nothing without an icon, so they are
                    // dropped.
                    case TrayMessage::IconMouse: break;
                }
            }
        }
    }

    // No notification area to take the icon.
    bool add_icon(const TrayIcon&, std::string_view) override { return false; }
    void modify_icon(const TrayIcon&, std::string_view) override {}
    void show_balloon(const TrayIcon&, std::string_view title, std::string_view text, std::uint8_t kind) override {
        // Without a notification area, the balloon's content goes to the log.
        log::info(kLogTarget, "Desktop notification", {{"title", title}, {"text", text}, {"kind", kind}});
    }
    std::optional<std::uint32_t> popup_menu(const std::vector<TrayMenuEntry>&) override { return std::nullopt; }
    void remove_icon() override {}

private:
    // The read end, polled by next_event.
    posix::UniqueFd read_;
    // The write end, lent to the table under handle_.
    posix::UniqueFd write_;
    // The wake-up socket, or -1 when it could not be made.
    posix::UniqueFd listener_;
    std::intptr_t handle_ = 0;
    bool closed_ = false;
};

// The wake-up socket; -1 when there is no instance folder or it cannot be made.
int listen_for_wake_up() {
    const auto folder = instance_folder();
    if (!folder) return -1;
    const std::string path = (*folder / kWakeSocketName).string();
    sockaddr_un address{};
    // sun_path must hold the path and its terminator, so a longer path is refused rather than cut.
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return -1;
    // Only the instance holding the lock gets here: a socket file left by a crash is stale.
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
    // Accepts up to 4 pending wake-up connections.
    if (::listen(fd.get(), 4) != 0) return -1;
    // Ownership passes to the caller; the window's listener_ closes it.
    return fd.release();
}

}  // namespace

Result<std::unique_ptr<TrayWindow>, OsError> create_tray_window() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return err(last_os_error("pipe2"));
    // Failing to make the wake-up socket does not fail creation; the window then just never
    // receives wake-ups.
    return std::unique_ptr<TrayWindow>(std::make_unique<HeadlessTrayWindow>(ends[0], ends[1], listen_for_wake_up()));
}

void post_tray_message(std::intptr_t window, TrayMessage message) {
    // Keeps only the offset from 0x8000, cast to one byte; next_event adds 0x8000 back.
    post_byte(window, static_cast<char>(static_cast<std::uint32_t>(message) - 0x8000));
}

void close_tray_window(std::intptr_t window) { post_byte(window, kCloseByte); }

std::pair<int, int> small_icon_size() { return {16, 16}; }

// The image bytes are ignored; a non-null empty icon is returned, which add_icon refuses anyway.
std::unique_ptr<TrayIcon> icon_from_resource(std::span<const std::uint8_t>, int, int) {
    return std::make_unique<SizeOnlyIcon>();
}

std::unique_ptr<TrayIcon> load_resource_icon(int, int) { return nullptr; }

std::pair<int, int> big_icon_size() { return {32, 32}; }

bool set_window_icons(void*, const TrayIcon&, const TrayIcon&) { return false; }

}  // namespace tindrale::platform
