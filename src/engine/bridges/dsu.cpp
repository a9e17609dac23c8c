/*
 * Serves the DSU protocol on a loopback UDP socket. `start` binds the socket and hands it to
 * `server_loop` on a thread of its own. Each turn of that loop drains queued client datagrams
 * through `parse_request` and `handle_datagram`, expires subscribers, publishes their count and,
 * at most once per kSendInterval, sends pad data to every subscriber. Version and information
 * requests are answered at once, while a subscription only records the sender and its slot bits
 * for the later pass. Every outgoing message is built by `message`, filled in, then closed by
 * `sealed`. The `Clients` tables belong to the loop thread; the stop flag and the status cell are
 * what it shares with the `DsuServer` handle.
 */
#include "engine/bridges/dsu.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "common/byte_order.h"
#include "common/log.h"
#include "platform/system_time.h"
#include "platform/thread_name.h"
#include "protocol/input.h"

namespace tindrale::engine::dsu {

namespace {

constexpr std::string_view kLog = "tindrale::engine::dsu";

using common::load_le;
using common::store_le;

// CRC-32 of a message with its CRC field counted as zero.
std::uint32_t message_crc(std::span<const std::uint8_t> message) {
    // The CRC runs over the bytes before the CRC field, then over zero bytes in its place, then
    // over the rest, so the sender's CRC value never feeds into its own check; `message` must be
    // at least header::kCrc + header::kCrcLen bytes long.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32(crc, message.data(), header::kCrc);
    constexpr std::array<std::uint8_t, header::kCrcLen> zero{};
    crc = ::crc32(crc, zero.data(), zero.size());
    const std::size_t rest = header::kCrc + header::kCrcLen;
    // Everything past the CRC field up to the end of the span is covered, so the span passed in
    // decides how many bytes count.
    crc = ::crc32(crc, message.data() + rest, static_cast<uInt>(message.size() - rest));
    return static_cast<std::uint32_t>(crc);
}

// Starts every outgoing message: the zero-filled array gets the server magic, version, length,
// sender id and type, and all other bytes stay 0 until the caller writes them.
template <std::size_t N>
std::array<std::uint8_t, N> message(std::uint32_t type) {
    std::array<std::uint8_t, N> out{};
    std::copy(kServerMagic.begin(), kServerMagic.end(), out.begin() + header::kMagic);
    store_le<std::uint16_t>(out, header::kVersion, kProtocolVersion);
    // The length field counts the bytes that follow header::kLengthBase, the same measure
    // `parse_request` uses to decide how much of a client datagram the CRC covers.
    store_le<std::uint16_t>(out, header::kLength, static_cast<std::uint16_t>(N - header::kLengthBase));
    store_le<std::uint32_t>(out, header::kSenderId, kServerId);
    store_le<std::uint32_t>(out, header::kType, type);
    return out;
}

// Must be the last step on a message, since the CRC covers every byte written before it.
template <std::size_t N>
std::array<std::uint8_t, N> sealed(std::array<std::uint8_t, N> out) {
    store_le<std::uint32_t>(out, header::kCrc, message_crc(out));
    return out;
}

// The slot description shared by the information and pad-data messages, up to the battery.
void put_slot_description(std::span<std::uint8_t> out, std::uint8_t slot, const ControllerSnapshot& controller) {
    // Only the connected form is written here; the absent form of `info_message` sets the slot
    // number alone and leaves state, model, MAC and battery at 0.
    out[slot_info::kSlot] = slot;
    out[slot_info::kState] = slot_info::kStateConnected;
    out[slot_info::kModel] = slot_info::kModelFullMotion;
    out[slot_info::kConnection] = controller.transport == hid::Transport::Bluetooth ? slot_info::kConnectionBluetooth
                                                                                    : slot_info::kConnectionUsb;
    static_assert(std::tuple_size_v<Mac> == slot_info::kMacLen);
    std::copy(controller.mac.begin(), controller.mac.end(), out.begin() + slot_info::kMac);
    out[slot_info::kBattery] = battery_code(controller.battery_state, controller.battery_percent);
}

// Digital buttons in the pad-data body take the byte pad_data::kPressed when down and 0 when up.
constexpr std::uint8_t pressed(bool down) { return down ? pad_data::kPressed : 0; }

// A trigger counts as pressed from this value on, whatever its button bit says.
constexpr std::uint8_t kTriggerPressedFrom = 17;

}  // namespace

// Checks run from cheapest to most costly (size, magic, length, CRC), so junk is dropped before
// any CRC is computed.
std::optional<Request> parse_request(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kHeaderSize) return std::nullopt;
    if (!std::equal(kClientMagic.begin(), kClientMagic.end(), datagram.begin() + header::kMagic)) return std::nullopt;
    const std::size_t length = load_le<std::uint16_t>(datagram, header::kLength);
    // The length must reach the minimum and must not claim more bytes than arrived; bytes after
    // kLengthBase + length are ignored and not covered by the CRC.
    if (length < header::kMinLength || header::kLengthBase + length > datagram.size()) return std::nullopt;
    const auto covered = datagram.first(header::kLengthBase + length);
    if (message_crc(covered) != load_le<std::uint32_t>(datagram, header::kCrc)) return std::nullopt;

    switch (load_le<std::uint32_t>(datagram, header::kType)) {
        case kTypeVersion: return VersionRequest{};
        case kTypeInfo: {
            if (length < info_request::kMinLength) return std::nullopt;
            // The count the client asks for is capped at kSlots, so a count of 1000 still yields
            // at most four slot entries.
            const std::uint32_t asked = load_le<std::uint32_t>(datagram, info_request::kCount);
            InfoRequest request;
            for (std::size_t i = 0; i < std::min<std::uint32_t>(asked, kSlots); ++i) {
                const std::size_t at = info_request::kSlotList + i;
                // A slot byte that lies past the covered length falls back to the index itself.
                // For example, with three asked and only the first slot byte present, the result
                // is {that byte, 1, 2}. Slot numbers are not range-checked here; `handle_datagram`
                // answers an out-of-range one with the absent form.
                request.slots.push_back(at < covered.size() ? covered[at] : static_cast<std::uint8_t>(i));
            }
            return request;
        }
        case kTypePadData: {
            if (length < subscribe_request::kMinLength) return std::nullopt;
            // Kind, slot and MAC are read at fixed offsets that the length check above guarantees
            // lie inside the datagram.
            SubscribeRequest request{datagram[subscribe_request::kKind], datagram[subscribe_request::kSlot], {}};
            static_assert(std::tuple_size_v<Mac> == subscribe_request::kMacLen);
            std::copy_n(datagram.begin() + subscribe_request::kMac, subscribe_request::kMacLen, request.mac.begin());
            return request;
        }
        default: return std::nullopt;
    }
}

DsuSnapshot snapshot_slots(const LiveControllerSource& source) {
    std::vector<LiveController> live = source();
    // Sorting by key makes slot numbers independent of the order the source returns controllers
    // in.
    std::sort(live.begin(), live.end(), [](const LiveController& a, const LiveController& b) { return a.key < b.key; });
    DsuSnapshot slots;
    // A disconnected controller leaves its slot empty rather than letting later controllers move
    // up. With five live controllers where the second is disconnected, slot 1 is empty and the
    // fifth controller is still not served.
    for (std::size_t position = 0; position < std::min(live.size(), kSlots); ++position) {
        ControllerSnapshot snapshot = live[position].cell->load();
        if (snapshot.connected) slots[position] = snapshot;
    }
    return slots;
}

std::uint8_t battery_code(protocol::BatteryState state, std::uint8_t percent) {
    switch (state) {
        case protocol::BatteryState::Full: return slot_info::kBatteryFull;
        case protocol::BatteryState::Charging: return slot_info::kBatteryCharging;
        case protocol::BatteryState::Discharging:
            // Discharging levels map to codes 5 down to 1 by percent: 95 gives 5, 64 gives 3, 14
            // gives 1.
            if (percent >= 90) return 5;
            if (percent >= 65) return 4;
            if (percent >= 40) return 3;
            if (percent >= 15) return 2;
            return 1;
        default: return slot_info::kBatteryNone;
    }
}

std::uint64_t timestamp_micros(std::uint64_t filetime) {
    // Times before 1970 give 0 instead of wrapping the unsigned subtraction.
    if (filetime < platform::kUnixEpochAsFiletime) return 0;
    const std::uint64_t t = filetime - platform::kUnixEpochAsFiletime;
    // Whole seconds become microseconds, and the sub-second remainder in 100 ns units is divided
    // by 10. For example, t = 25,000,005 gives 2 × 1,000,000 + 500,000 = 2,500,000.
    return (t / 10'000'000) * 1'000'000 + (t % 10'000'000) / 10;
}

std::array<std::uint8_t, kVersionMessageSize> version_message() {
    auto out = message<kVersionMessageSize>(kTypeVersion);
    store_le<std::uint16_t>(out, version_reply::kVersion, kProtocolVersion);
    return sealed(out);
}

std::array<std::uint8_t, kInfoMessageSize> info_message(std::uint8_t slot, const ControllerSnapshot* controller) {
    auto out = message<kInfoMessageSize>(kTypeInfo);
    if (controller) {
        put_slot_description(out, slot, *controller);
    } else {
        // A slot with no controller, including a requested slot number of 4 or more, is answered
        // with just the number it was asked as.
        out[slot_info::kSlot] = slot;
    }
    return sealed(out);
}

std::array<std::uint8_t, kPadDataMessageSize> pad_data_message(std::uint8_t slot, const ControllerSnapshot& c,
                                                               std::uint32_t packet_counter,
                                                               std::uint64_t timestamp) {
    namespace button = protocol::button;
    namespace bits1 = pad_data::buttons1_bits;
    namespace bits2 = pad_data::buttons2_bits;
    auto out = message<kPadDataMessageSize>(kTypePadData);
    put_slot_description(out, slot, c);
    // Pad data always marks the slot as streaming, which the information message does not.
    out[slot_info::kActive] = slot_info::kActiveStreaming;
    store_le<std::uint32_t>(out, pad_data::kPacketCounter, packet_counter);

    const auto has = [&](std::uint32_t bit) { return (c.buttons & bit) != 0; };
    const auto bit_if = [](bool on, std::uint8_t bit) { return on ? bit : std::uint8_t{0}; };
    const protocol::HatDirections dpad = protocol::directions_of_hat(c.hat);
    // A trigger pulled to 17 or more sets its digital bit even when the controller did not report
    // the button, so an analog pull alone registers as a press.
    const bool l2 = has(button::kL2) || c.l2 >= kTriggerPressedFrom;
    const bool r2 = has(button::kR2) || c.r2 >= kTriggerPressedFrom;
    out[pad_data::kButtons1] = static_cast<std::uint8_t>(
        bit_if(has(button::kCreate), bits1::kCreate) | bit_if(has(button::kL3), bits1::kL3) |
        bit_if(has(button::kR3), bits1::kR3) | bit_if(has(button::kOptions), bits1::kOptions) |
        bit_if(dpad.up, bits1::kDpadUp) | bit_if(dpad.right, bits1::kDpadRight) | bit_if(dpad.down, bits1::kDpadDown) |
        bit_if(dpad.left, bits1::kDpadLeft));
    out[pad_data::kButtons2] = static_cast<std::uint8_t>(
        bit_if(l2, bits2::kL2) | bit_if(r2, bits2::kR2) | bit_if(has(button::kL1), bits2::kL1) |
        bit_if(has(button::kR1), bits2::kR1) | bit_if(has(button::kTriangle), bits2::kTriangle) |
        bit_if(has(button::kCircle), bits2::kCircle) | bit_if(has(button::kCross), bits2::kCross) |
        bit_if(has(button::kSquare), bits2::kSquare));
    out[pad_data::kPs] = has(button::kPs) ? 1 : 0;
    out[pad_data::kTouchClick] = has(button::kTouchpad) ? 1 : 0;
    out[pad_data::kLeftStickX] = c.sticks[0];
    // The Y axes are flipped, so a raw 0 is sent as 255 and a raw 255 as 0; X axes pass through
    // unchanged.
    out[pad_data::kLeftStickY] = static_cast<std::uint8_t>(255 - c.sticks[1]);
    out[pad_data::kRightStickX] = c.sticks[2];
    out[pad_data::kRightStickY] = static_cast<std::uint8_t>(255 - c.sticks[3]);
    out[pad_data::kDpadLeft] = pressed(dpad.left);
    out[pad_data::kDpadDown] = pressed(dpad.down);
    out[pad_data::kDpadRight] = pressed(dpad.right);
    out[pad_data::kDpadUp] = pressed(dpad.up);
    out[pad_data::kSquare] = pressed(has(button::kSquare));
    out[pad_data::kCross] = pressed(has(button::kCross));
    out[pad_data::kCircle] = pressed(has(button::kCircle));
    out[pad_data::kTriangle] = pressed(has(button::kTriangle));
    out[pad_data::kR1] = pressed(has(button::kR1));
    out[pad_data::kL1] = pressed(has(button::kL1));
    // Triggers are sent as their analog values, unlike the other face buttons, which are sent as
    // pressed bytes.
    out[pad_data::kR2] = c.r2;
    out[pad_data::kL2] = c.l2;
    // Exactly two touch points are written, each at its own fixed-size block starting at
    // pad_data::kTouch1.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t at = pad_data::kTouch1 + pad_data::kTouchLen * i;
        out[at + pad_data::touch::kActive] = c.touch[i].active ? 1 : 0;
        out[at + pad_data::touch::kId] = c.touch[i].id;
        store_le<std::uint16_t>(out, at + pad_data::touch::kX, c.touch[i].x);
        store_le<std::uint16_t>(out, at + pad_data::touch::kY, c.touch[i].y);
    }
    store_le<std::uint64_t>(out, pad_data::kTimestamp, timestamp);
    // The accelerometer axes are negated while the gyro values pass as they are.
    store_le<float>(out, pad_data::kAccelX, -c.accel_x);
    store_le<float>(out, pad_data::kAccelY, -c.accel_y);
    store_le<float>(out, pad_data::kAccelZ, -c.accel_z);
    store_le<float>(out, pad_data::kGyroPitch, c.gyro_pitch);
    store_le<float>(out, pad_data::kGyroYaw, c.gyro_yaw);
    store_le<float>(out, pad_data::kGyroRoll, c.gyro_roll);
    return sealed(out);
}

std::uint8_t subscription_mask(const SubscribeRequest& request, const DsuSnapshot& slots) {
    switch (request.kind) {
        case subscribe_request::kKindBySlot:
            // Subscribing by slot sets one bit, e.g. slot 2 gives 0b0100; a slot of 4 or more adds
            // no bit, though `subscribe` still creates or refreshes the entry.
            return request.slot < kSlots ? static_cast<std::uint8_t>(1u << request.slot) : 0;
        case subscribe_request::kKindByMac: {
            std::uint8_t mask = 0;
            for (std::size_t i = 0; i < kSlots; ++i)
                if (slots[i] && slots[i]->mac == request.mac) mask |= static_cast<std::uint8_t>(1u << i);
            return mask;
        }
        // Any other kind subscribes to all four slots.
        default: return 0x0F;
    }
}

// Information requests need slots to describe each asked slot; version requests and subscriptions
// by slot need none.
bool request_needs_slots(const Request& request) {
    if (std::holds_alternative<InfoRequest>(request)) return true;
    const auto* subscribe = std::get_if<SubscribeRequest>(&request);
    return subscribe && subscribe->kind == subscribe_request::kKindByMac;
}

namespace {

// The entry of `address`, added as `fresh` when absent; a table holding `capacity` entries first
// drops the one whose `since` lies furthest back.
template <class Entry>
Entry& entry_of(std::vector<Entry>& entries, std::size_t capacity, Clock::time_point Entry::*since, Entry fresh) {
    // The search is linear; the table sizes (kMaxSubscribers, kMaxInfoSenders) keep it short.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.address == fresh.address; });
    if (it != entries.end()) return *it;
    if (entries.size() >= capacity) {
        // On a full table, the entry whose `since` member is oldest is erased before the new one
        // is added, so the size never exceeds `capacity`.
        entries.erase(std::min_element(entries.begin(), entries.end(),
                                       [&](const Entry& a, const Entry& b) { return a.*since < b.*since; }));
    }
    // The new entry goes to the back, keeping arrival order; the returned reference holds only
    // until the vector next changes.
    return entries.emplace_back(std::move(fresh));
}

}  // namespace

void SubscriberTable::subscribe(const platform::UdpEndpoint& address, std::uint8_t slot_bits, Clock::time_point now) {
    Entry& entry = entry_of(entries_, kMaxSubscribers, &Entry::last_request, Entry{address, now, 0});
    entry.last_request = now;
    // Masks accumulate: a client that subscribes to slot 0 and then to slot 1 receives both until
    // it expires.
    entry.mask |= slot_bits;
}

void SubscriberTable::expire(Clock::time_point now) {
    // A subscriber must send a request again within kSubscriberExpiry, or it is dropped on the
    // next turn.
    std::erase_if(entries_, [&](const Entry& e) { return now - e.last_request >= kSubscriberExpiry; });
}

// A place changes hands only when its sender has not asked since before the current window began.
static_assert(kInfoSenderMemory >= kInfoRequestWindow);

bool InfoRequestLimit::allow(const platform::UdpEndpoint& sender, Clock::time_point now) {
    // One window serves all senders. It opens at the first request after the previous one has run
    // out, and opening it resets every count, including the shared one.
    if (!window_start_ || now - *window_start_ >= kInfoRequestWindow) {
        window_start_ = now;
        for (Place& place : places_) place.answered = 0;
        answered_without_place_ = 0;
    }
    const auto place_of = [&]() -> Place* {
        const auto it =
            std::find_if(places_.begin(), places_.end(), [&](const Place& p) { return p.address == sender; });
        if (it != places_.end()) return &*it;
        // A new sender gets a place while fewer than kMaxInfoSenders are held.
        if (places_.size() < kMaxInfoSenders) return &places_.emplace_back(Place{sender, now, 0});
        // Only a sender silent for longer than a window gives its place up, so a flood from
        // ever new addresses can never make a counted sender start again from zero.
        const auto silent = std::min_element(places_.begin(), places_.end(), [](const Place& a, const Place& b) {
            return a.last_request < b.last_request;
        });
        // When every place has been used within kInfoSenderMemory, the new sender gets no place
        // and falls back to the shared count.
        if (now - silent->last_request < kInfoSenderMemory) return nullptr;
        *silent = Place{sender, now, 0};
        return &*silent;
    };
    Place* place = place_of();
    // The time is refreshed before the limit check, so a sender over its limit still keeps its
    // place by asking.
    if (place) place->last_request = now;
    // Senders without a place all draw on one counter; with every place held, a flood from many
    // addresses shares kInfoRequestsPerWindowWithoutPlace answers per window.
    std::size_t& answered = place ? place->answered : answered_without_place_;
    const std::size_t allowed = place ? kInfoRequestsPerWindow : kInfoRequestsPerWindowWithoutPlace;
    if (answered >= allowed) return false;
    ++answered;
    return true;
}

namespace {

void handle_datagram(platform::UdpSocket& socket, std::span<const std::uint8_t> datagram,
                     const platform::UdpEndpoint& from, const LiveControllerSource& controllers, Clients& clients,
                     Clock::time_point now) {
    const std::optional<Request> request = parse_request(datagram);
    if (!request) return;
    // The limit is checked before any slots are gathered, so a refused information request costs
    // no session lookup.
    if (std::holds_alternative<InfoRequest>(*request) && !clients.info_requests.allow(from, now)) return;
    // Slots are looked up only for requests that are answered with them, so a flood of junk
    // never reaches the session map.
    const DsuSnapshot slots = request_needs_slots(*request) ? snapshot_slots(controllers) : DsuSnapshot{};
    if (std::holds_alternative<VersionRequest>(*request)) {
        (void)socket.send_to(version_message(), from);
    } else if (const auto* info = std::get_if<InfoRequest>(&*request)) {
        for (std::uint8_t slot : info->slots) {
            // Each asked slot gets its own reply, in the order asked, and a repeated slot number
            // gets repeated replies.
            const ControllerSnapshot* controller = slot < kSlots && slots[slot] ? &*slots[slot] : nullptr;
            (void)socket.send_to(info_message(slot, controller), from);
        }
    } else {
        // Any request that is neither version nor information is a subscription, since `Request`
        // has only these three alternatives.
        clients.subscribers.subscribe(from, subscription_mask(std::get<SubscribeRequest>(*request), slots), now);
    }
}

}  // namespace

std::size_t drain_requests(platform::UdpSocket& socket, const LiveControllerSource& controllers, Clients& clients,
                           Clock::time_point now) {
    // One buffer is reused for every datagram of the turn; each one is handled before the next
    // receive overwrites it.
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    std::size_t received_count = 0;
    // The cap bounds the work done per turn; returning exactly kMaxRequestsPerTurn tells the loop
    // that more may be queued.
    while (received_count < kMaxRequestsPerTurn) {
        const platform::UdpReceived received = socket.receive(buffer);
        if (received.status != platform::UdpReceiveStatus::Received) break;
        ++received_count;
        handle_datagram(socket, std::span(buffer).first(received.size), received.from, controllers, clients, now);
    }
    return received_count;
}

namespace {

void server_loop(platform::UdpSocket socket, LiveControllerSource controllers, const std::atomic<bool>& stop,
                 SharedBridgeStatus status) {
    platform::set_current_thread_name("kv-dsu");
    Clients clients;
    SubscriberTable& table = clients.subscribers;
    PadDataPass pass;
    std::optional<Clock::time_point> last_pass;

    while (!stop.load(std::memory_order_acquire)) {
        // A turn that stopped at the bound leaves requests queued: going on at once keeps the
        // queue from overflowing, where the system would drop good clients' requests with the flood.
        const bool backlog = drain_requests(socket, controllers, clients, Clock::now()) == kMaxRequestsPerTurn;
        // The time is taken again after draining, so expiry and the send interval are measured
        // from the end of a long drain.
        const Clock::time_point now = Clock::now();
        // Expiry runs before the count is published, so the status never shows subscribers that
        // this turn has dropped.
        table.expire(now);
        status->update([&](BridgeStatus& s) { s.count = table.size(); });

        // The first pass runs as soon as there is a subscriber; after that, passes are at least
        // kSendInterval apart, and there is no pass while the table is empty.
        if (table.size() != 0 && (!last_pass || now - *last_pass >= kSendInterval)) {
            const DsuSnapshot slots = snapshot_slots(controllers);
            // One timestamp is shared by every message of the pass, so all slots and subscribers
            // see the same time.
            const std::uint64_t timestamp = timestamp_micros(platform::precise_system_time_filetime());
            pass.run(slots, table, timestamp, [&](const platform::UdpEndpoint& to, const auto& message) {
                (void)socket.send_to(message, to);
            });
            last_pass = now;
        }
        // A backlog skips the sleep; otherwise the loop sleeps longer with no subscribers to feed.
        if (!backlog) std::this_thread::sleep_for(table.size() == 0 ? kSleepWithoutSubscribers : kSleepWithSubscribers);
    }
    // Only `running` is cleared here; the handle's destructor clears `count` after the join, so
    // this thread cannot overwrite it.
    status->update([](BridgeStatus& s) { s.running = false; });
    log::info(kLog, "CemuHook DSU UDP server stopped");
}

}  // namespace

// The port is recorded before any bind, so even a failed start reports which port was asked for.
DsuServer::DsuServer(std::uint16_t port) : status_(std::make_shared<BridgeStatusCell>(BridgeStatus{.port = port})) {}

DsuServer::~DsuServer() {
    stop_.store(true, std::memory_order_release);
    // Joining before the status update and before members are destroyed keeps `stop_`, which the
    // thread holds by reference, alive for as long as the thread runs.
    if (thread_.joinable()) thread_.join();
    status_->update([](BridgeStatus& s) {
        s.running = false;
        s.count = 0;
    });
}

std::unique_ptr<DsuServer> start(std::uint16_t port, LiveControllerSource controllers) {
    // The handle exists before the bind, so every failure path still returns a handle whose status
    // explains the failure.
    auto server = std::make_unique<DsuServer>(port);
    auto socket = platform::UdpSocket::bind_loopback(port);
    if (!socket) {
        log::warn(kLog, "Failed to bind CemuHook DSU UDP server",
                  {{"port", port}, {"error", socket.error().system_message()}});
        // On a bind failure `running` stays false and there is no thread to join.
        server->status_->update([&](BridgeStatus& s) { s.last_error = port_unavailable_text(port, socket.error()); });
        return server;
    }
    (void)socket->set_non_blocking();
    // `running` is set before the thread starts; the catch below clears it again if the thread
    // cannot be created.
    server->status_->update([](BridgeStatus& s) {
        s.running = true;
        s.last_error.reset();
    });
    const std::string addr = "127.0.0.1:" + std::to_string(port);
    log::info(kLog, "CemuHook DSU UDP server started", {{"addr", addr}});
    try {
        // The socket moves into the thread, and the status pointer is copied so the thread holds
        // its own reference to the cell.
        server->thread_ = std::thread(server_loop, std::move(*socket), std::move(controllers), std::cref(server->stop_),
                                      server->status_);
    } catch (const std::system_error& e) {
        // Without a thread nobody serves the socket: say so instead of showing it running.
        server->status_->update([&](BridgeStatus& s) {
            s.running = false;
            s.last_error = thread_start_failure_text(e);
        });
    }
    // On success the caller owns the handle, and destroying it stops the thread.
    return server;
}

}  // namespace tindrale::engine::dsu
