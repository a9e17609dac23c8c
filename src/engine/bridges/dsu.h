#pragma once
// CemuHook DSU motion server: emulators on this machine read up to four controllers' buttons,
// sticks, touches and motion over UDP on 127.0.0.1. The byte formats and the subscriber table
// are plain functions and types, so every byte is testable without a socket; `DsuServer` is the
// thread that serves them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "engine/bridges/bridge_status.h"
#include "engine/bridges/dsu_layout.h"
#include "engine/session/live_controllers.h"
#include "engine/session/snapshot.h"
#include "platform/udp_socket.h"

namespace tindrale::engine::dsu {

inline constexpr std::size_t kSlots = 4;
inline constexpr std::size_t kReceiveBufferSize = 256;
// Each subscriber costs memory and a send per pass; past this many the oldest gives way.
inline constexpr std::size_t kMaxSubscribers = 64;

// Datagrams handled in one loop turn at most; the rest stay queued for the next turn, so however
// fast requests come, every turn reaches the pad-data pass.
inline constexpr std::size_t kMaxRequestsPerTurn = 64;
// Controller-information requests answered per sender and window; the others are dropped. Enough
// for a client that asks for each slot in a request of its own, twice a second.
inline constexpr std::size_t kInfoRequestsPerWindow = 8;
inline constexpr auto kInfoRequestWindow = std::chrono::seconds(1);
// Senders counted one by one: enough for several emulators at once, each asking from one socket.
// A sender keeps its place while it asks at least this often, so a client that was there first
// keeps its answers however many addresses a flood comes from; only a place whose sender has
// fallen silent goes to another. Longer than a window, so the count a place forgets is always 0.
inline constexpr std::size_t kMaxInfoSenders = 16;
inline constexpr auto kInfoSenderMemory = std::chrono::seconds(5);
// Senders without a place share one count, however many addresses they use.
inline constexpr std::size_t kInfoRequestsPerWindowWithoutPlace = kInfoRequestsPerWindow;
// So across all senders at most this many requests are answered per window (at most four
// replies each, about 550 small datagrams a second): the flood costs a fixed few sends, and the
// pad-data pass and the sockets keep their share.
inline constexpr std::size_t kInfoRequestsPerWindowAllSenders =
    kMaxInfoSenders * kInfoRequestsPerWindow + kInfoRequestsPerWindowWithoutPlace;

inline constexpr auto kSubscriberExpiry = std::chrono::seconds(5);
inline constexpr auto kSendInterval = std::chrono::milliseconds(4);
inline constexpr auto kSleepWithSubscribers = std::chrono::milliseconds(2);
inline constexpr auto kSleepWithoutSubscribers = std::chrono::milliseconds(16);

using Mac = std::array<std::uint8_t, 6>;

struct VersionRequest {
    bool operator==(const VersionRequest&) const = default;
};
// The slot numbers asked for, at most four, in the order they are answered.
struct InfoRequest {
    std::vector<std::uint8_t> slots;
    bool operator==(const InfoRequest&) const = default;
};
struct SubscribeRequest {
    std::uint8_t kind = 0;  // by slot, by MAC address, anything else all slots (subscribe_request)
    std::uint8_t slot = 0;
    Mac mac{};
    bool operator==(const SubscribeRequest&) const = default;
};
using Request = std::variant<VersionRequest, InfoRequest, SubscribeRequest>;

// Reads a client datagram. Nothing for whatever the server drops silently: too short, wrong
// magic, a length field out of range, a bad CRC, an unknown type or a body too short for its type.
std::optional<Request> parse_request(std::span<const std::uint8_t> datagram);

// The four slots as the server sees them at one moment.
using DsuSnapshot = std::array<std::optional<ControllerSnapshot>, kSlots>;

// Slot p holds the controller at position p of the live controllers sorted by key (byte order),
// when it is connected; positions 4 and beyond are not served.
DsuSnapshot snapshot_slots(const LiveControllerSource& source);

// Battery byte of the information and pad-data messages.
std::uint8_t battery_code(protocol::BatteryState state, std::uint8_t percent);

// Microseconds since 1970 from a Windows file-time count (100 ns since 1601); 0 before 1970.
std::uint64_t timestamp_micros(std::uint64_t filetime);

std::array<std::uint8_t, kVersionMessageSize> version_message();
// The present form for a controller, the absent form (slot number as asked) without one.
std::array<std::uint8_t, kInfoMessageSize> info_message(std::uint8_t slot, const ControllerSnapshot* controller);
std::array<std::uint8_t, kPadDataMessageSize> pad_data_message(std::uint8_t slot, const ControllerSnapshot& controller,
                                                               std::uint32_t packet_counter,
                                                               std::uint64_t timestamp_micros);

// Slot bits that a subscription adds (bit i = slot i).
std::uint8_t subscription_mask(const SubscribeRequest& request, const DsuSnapshot& slots);

// Only a subscription by MAC address needs to know which controllers sit in the slots.
bool request_needs_slots(const Request& request);

using Clock = std::chrono::steady_clock;

// The clients that asked for pad data, keyed by address. Lives on the server thread only.
class SubscriberTable {
public:
    struct Entry {
        platform::UdpEndpoint address;
        Clock::time_point last_request;
        std::uint8_t mask = 0;
    };

    // Creates the subscriber (dropping the one that asked longest ago when the table is full)
    // or refreshes it, and adds `slot_bits` to its mask.
    void subscribe(const platform::UdpEndpoint& address, std::uint8_t slot_bits, Clock::time_point now);
    // Removes every subscriber whose last request lies kSubscriberExpiry or more before `now`.
    void expire(Clock::time_point now);

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;  // in order of arrival
};

// Counts controller-information requests in windows of kInfoRequestWindow, one window for all
// senders that begins with the first request after the last one ended: per sender with a place,
// and together for the senders without one. Lives on the server thread only.
class InfoRequestLimit {
public:
    // Whether the request of `sender` at `now` is to be answered; an answered one is counted.
    bool allow(const platform::UdpEndpoint& sender, Clock::time_point now);

private:
    struct Place {
        platform::UdpEndpoint address;
        Clock::time_point last_request;
        std::size_t answered = 0;
    };
    std::vector<Place> places_;
    std::optional<Clock::time_point> window_start_;
    std::size_t answered_without_place_ = 0;
};

// What the server thread knows of its clients.
struct Clients {
    SubscriberTable subscribers;
    InfoRequestLimit info_requests;
};

// The pad-data stream of one send pass: for each slot with a controller, for each subscriber of
// that slot, the next packet counter of the slot and its message. Counters wrap.
class PadDataPass {
public:
    explicit PadDataPass(std::array<std::uint32_t, kSlots> counters = {}) : counters_(counters) {}

    template <class Send>
    void run(const DsuSnapshot& slots, const SubscriberTable& table, std::uint64_t timestamp, Send&& send) {
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            if (!slots[slot]) continue;
            for (const auto& subscriber : table.entries()) {
                if (!(subscriber.mask & (1u << slot))) continue;
                const std::uint32_t counter = ++counters_[slot];
                send(subscriber.address,
                     pad_data_message(static_cast<std::uint8_t>(slot), *slots[slot], counter, timestamp));
            }
        }
    }

private:
    std::array<std::uint32_t, kSlots> counters_{};
};

// Handles the datagrams queued on the socket (the server's never waits), at most
// kMaxRequestsPerTurn, until a receive fails: nothing left, a datagram too long for the receive
// buffer (it is lost) or any other error. What is still queued then waits for the next turn.
// `now` is the time of the turn. Gives the number of datagrams received.
std::size_t drain_requests(platform::UdpSocket& socket, const LiveControllerSource& controllers, Clients& clients,
                           Clock::time_point now);

// The engine's handle of the running server. Destroying it stops and joins the thread, then
// clears `running` and `count`.
class DsuServer {
public:
    explicit DsuServer(std::uint16_t port);
    DsuServer(const DsuServer&) = delete;
    DsuServer& operator=(const DsuServer&) = delete;
    ~DsuServer();

    const SharedBridgeStatus& status() const { return status_; }

private:
    friend std::unique_ptr<DsuServer> start(std::uint16_t port, LiveControllerSource controllers);

    std::atomic<bool> stop_{false};
    SharedBridgeStatus status_;
    std::thread thread_;
};

// Binds 127.0.0.1:port and starts the thread "kv-dsu". Always gives a handle: a failed bind (or
// thread start) leaves it without a thread, `running` false and the reason in `last_error`.
std::unique_ptr<DsuServer> start(std::uint16_t port, LiveControllerSource controllers);

}  // namespace tindrale::engine::dsu
