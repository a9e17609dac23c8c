#pragma once
// A USB/IP server on 127.0.0.1: the accept thread, handler threads that each serve one connection
// at a time (answering the device list and import requests, then after an import the URB loop)
// and wait for the next one when it ends, and the isochronous pacing thread of each imported
// connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "emu/usbip/device.h"
#include "platform/os_error.h"
#include "platform/tcp_socket.h"

namespace tindrale::emu::usbip {

// What differs between the servers of the virtual DualSense and of the virtual audio device.
struct ServerTraits {
    const char* log_target = "";
    std::string accept_thread_prefix;  // the bound port follows
    std::string client_thread_name;
    std::string iso_thread_name;
    const char* accept_error = "";
    const char* unknown_op = "";
    const char* removed_slot = "";        // empty: not logged
    bool log_connection_events = false;  // imported / disconnected / bad version
};

ServerTraits dualsense_server_traits();
ServerTraits audio_server_traits();

// An operation request, header and bus id together, must arrive within this time of the accept,
// so a silent or trickling peer cannot hold a handler.
inline constexpr std::chrono::milliseconds kOpRequestTimeout{1000};
// A connection still sending its request with nothing of it received (no bytes waiting unread, no
// request read whole) is closed to make room, oldest first, so that peers holding connections open
// cannot keep out a client that sends its request at once. While places before import are free,
// that happens once this many are sending their request, to one open at least kSilentAfter; with
// no place free, to the oldest however young, so that the accept keeps up with a process opening
// connections as fast as it can. A connection whose request has come, and an imported one, are
// never closed for room.
inline constexpr std::size_t kMostSendingRequest = 16;
inline constexpr std::chrono::milliseconds kSilentAfter{100};
// Places before import: connections sending their request or being answered, at most this many.
// A new connection that finds none free and no silent one to close waits for the handlers to
// answer (their own work: nothing a peer does holds them), looking for a silent connection again
// every kRoomRecheck; after kRoomWait it is closed. The one import per slot that waits for the
// slot's holder to let go takes no place: it is bounded by the slots, and imports of held slots
// must not keep out the imports of free ones.
inline constexpr std::size_t kMostBeforeImport = 32;
inline constexpr std::chrono::milliseconds kRoomWait{250};
inline constexpr std::chrono::milliseconds kRoomRecheck{1};
// Connections closed for room whose handlers have not ended yet take no place, so that the accept
// need not wait for those handlers to run, but they keep their threads: past this many, a new
// connection waits for them to end, which the shutdown makes them do at once.
inline constexpr std::size_t kMostClosing = kMostBeforeImport;
// Handler threads that wait for the next connection once theirs has ended: one over this many
// ends instead. A handler that has just ended may not be waiting yet when the next connection
// comes, which then gets a new thread, so these come on top of the busy ones.
inline constexpr std::size_t kMostIdleHandlers = kMostBeforeImport;
// The wake-up connection that unblocks the accept at stop.
inline constexpr std::chrono::milliseconds kWakeTimeout{200};
// An interrupt or iso reply that cannot be sent within this time is given up.
inline constexpr std::chrono::milliseconds kReplySendTimeout{100};
// How long an import of a held slot waits for a holder whose connection is closing to let go. One
// import per slot waits; any other import of the held slot meanwhile is refused at once.
inline constexpr std::chrono::milliseconds kHolderCloseGrace{500};
// The pause after a failed accept: the first one, doubling with each failure in a row up to the
// last; a successful accept starts over.
inline constexpr std::chrono::milliseconds kAcceptPauseFirst{100};
inline constexpr std::chrono::milliseconds kAcceptPauseMost{2000};

// What a test puts in place of the accept thread's listener and clock: the accept (given the
// real listener), the pause after a failed accept and the wait for a held slot's holder. Left
// empty, the listener accepts and the pause waits, ending early when the server stops.
struct ServerHooks {
    std::function<Result<platform::TcpStream, platform::OsError>(platform::TcpListener&)> accept;
    std::function<void(std::chrono::milliseconds)> pause;
    std::chrono::milliseconds holder_close_grace = kHolderCloseGrace;
};

struct ServerError {
    enum class Kind : std::uint8_t { Bind, LocalAddress, ThreadStart };
    Kind kind = Kind::Bind;
    platform::OsError os;
    std::string to_string() const;
    bool address_in_use() const;
};

class UsbipServer {
public:
    static Result<std::unique_ptr<UsbipServer>, ServerError> start(std::uint16_t port, ServerTraits traits,
                                                                   ServerHooks hooks = {});
    UsbipServer(const UsbipServer&) = delete;
    UsbipServer& operator=(const UsbipServer&) = delete;
    // Stops: every client is ended, open connections are shut down, the threads are joined.
    ~UsbipServer();

    std::uint16_t port() const { return port_; }

    // Gives the device the next device number n, bus id "1-n", and makes it importable. Returns
    // the bus id.
    std::string export_device(const std::shared_ptr<UsbipDevice>& device);
    // Makes the bus id unimportable and resets its device (its client loses the connection).
    void remove_device(const std::string& bus_id);

    struct Shared;

private:
    UsbipServer(std::shared_ptr<Shared> shared, std::uint16_t port);
    void stop();

    std::shared_ptr<Shared> shared_;
    std::mutex accept_mutex_;
    std::optional<std::thread> accept_thread_;
    std::uint16_t port_ = 0;
};

// Starts a thread, reporting a failure to start as an error value.
Result<std::thread, platform::OsError> spawn_thread(std::string name, std::function<void()> body);

}  // namespace tindrale::emu::usbip
