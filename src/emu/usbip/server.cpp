#include "emu/usbip/server.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <system_error>

#include "common/log.h"
#include "platform/precise_timer.h"
#include "platform/thread_name.h"
#include "platform/worker_thread.h"

namespace tindrale::emu::usbip {

ServerTraits dualsense_server_traits() {
    ServerTraits t;
    t.log_target = "tindrale::emu::dualsense::usbip";
    t.accept_thread_prefix = "usbip-srv-";
    t.client_thread_name = "usbip-client";
    t.iso_thread_name = "usbip-kv-iso";
    t.accept_error = "USB/IP accept error";
    t.unknown_op = "unknown USB/IP op command";
    t.removed_slot = "removed virtual DualSense slot";
    t.log_connection_events = true;
    return t;
}

ServerTraits audio_server_traits() {
    ServerTraits t;
    t.log_target = "tindrale::emu::audio_device";
    t.accept_thread_prefix = "usbip-audio-";
    t.client_thread_name = "usbip-audio-client";
    t.iso_thread_name = "usbip-audio-iso";
    t.accept_error = "Virtual audio USB/IP accept error";
    t.unknown_op = "unknown audio USB/IP command";
    return t;
}

std::string ServerError::to_string() const {
    switch (kind) {
        case Kind::Bind:
        case Kind::LocalAddress: return os.system_message() + " (" + os.to_string() + ")";
        case Kind::ThreadStart: return "cannot start the accept thread: " + os.to_string();
    }
    return os.to_string();
}

bool ServerError::address_in_use() const { return kind == Kind::Bind && platform::is_address_in_use(os); }

Result<std::thread, platform::OsError> spawn_thread(std::string name, std::function<void()> body) {
    try {
        return std::thread([name = std::move(name), body = std::move(body)] {
            platform::set_current_thread_name(name);
            body();
        });
    } catch (const std::system_error& e) {
        return err(platform::OsError{"spawn " + name, static_cast<std::uint32_t>(e.code().value())});
    }
}

// Connections closed to make room, shut down by whoever holds this last or asks first: the new
// connection's handler before it reads, so that the accept thread spends no time on them (under
// Wine each shutdown waits for a reply from wineserver), else the accept thread when the new
// connection is not served.
class ClosedForRoom {
public:
    ClosedForRoom() = default;
    ClosedForRoom(const ClosedForRoom&) = delete;
    ClosedForRoom& operator=(const ClosedForRoom&) = delete;
    ~ClosedForRoom() { shut_down(); }

    void add(platform::TcpStream connection) { connections_.push_back(std::move(connection)); }
    void shut_down() {
        for (platform::TcpStream& c : connections_) c.shutdown_both();
        connections_.clear();
    }

private:
    std::vector<platform::TcpStream> connections_;
};

struct UsbipServer::Shared {
    ServerTraits traits;
    std::uint16_t port = 0;

    std::mutex devices_mutex;
    std::map<std::string, std::shared_ptr<UsbipDevice>> devices;
    std::atomic<std::uint32_t> next_device_number{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> accept_ended{false};  // the accept loop has seen `stop`
    ServerHooks hooks;
    // Ends the accept thread's pause after a failed accept when the server stops.
    std::mutex pause_mutex;
    std::condition_variable pause_end;

    // Every open connection: a second handle on it, so stop and the cap can end reads that would
    // block, and how far it has come.
    enum class Phase : std::uint8_t { SendingRequest, Answered, WaitingForHolder, Imported };
    struct Connection {
        platform::TcpStream handle;
        Clock::time_point accepted;
        Phase phase = Phase::SendingRequest;
        bool closed_for_room = false;
        // Set by the handler, without the lock, as soon as the whole request has come: the handler
        // may take a while to mark it answered, and meanwhile nothing is left unread.
        std::shared_ptr<std::atomic<bool>> request_read = std::make_shared<std::atomic<bool>>(false);
    };
    struct Admitted {
        std::uint64_t id = 0;
        std::shared_ptr<std::atomic<bool>> request_read;
    };
    std::mutex connections_mutex;
    std::condition_variable connection_moved_on;  // a connection imported or ended
    std::map<std::uint64_t, Connection> connections;  // in the order they were accepted
    std::uint64_t next_connection = 0;
    bool refusing = false;  // the last new connection found no room; logged once until one does

    std::vector<std::shared_ptr<UsbipDevice>> devices_by_number() {
        std::vector<std::shared_ptr<UsbipDevice>> list;
        {
            std::lock_guard lock(devices_mutex);
            for (const auto& [id, device] : devices) list.push_back(device);
        }
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->devnum < b->devnum; });
        return list;
    }

    std::shared_ptr<UsbipDevice> find(const std::string& bus_id) {
        std::lock_guard lock(devices_mutex);
        const auto it = devices.find(bus_id);
        return it == devices.end() ? nullptr : it->second;
    }

    std::size_t count_connections(bool (*which)(const Connection&)) const {
        return static_cast<std::size_t>(std::count_if(connections.begin(), connections.end(),
                                                      [&](const auto& entry) { return which(entry.second); }));
    }
    static bool sending_request(const Connection& c) { return c.phase == Phase::SendingRequest && !c.closed_for_room; }
    // What takes a place before import: an import waiting for a slot's holder is left out, and so is
    // a connection closed for room, whose handler is only ending.
    static bool takes_place(const Connection& c) {
        return !c.closed_for_room && c.phase != Phase::Imported && c.phase != Phase::WaitingForHolder;
    }
    static bool closing_for_room(const Connection& c) { return c.closed_for_room; }

    // Closes for room the oldest connection accepted by `accepted_by` that is still sending its
    // request and has nothing of it received: no bytes waiting unread and no request read whole.
    // Under load the handlers start later than this thread accepts, so a client that sends its
    // request with the connect is told apart by its waiting bytes. The connection is marked here
    // and shut down through `closed`. False when there is none.
    bool close_oldest_silent(Clock::time_point accepted_by, ClosedForRoom& closed) {
        const auto oldest = std::find_if(connections.begin(), connections.end(), [&](const auto& entry) {
            const Connection& c = entry.second;
            if (!sending_request(c) || c.accepted > accepted_by) return false;
            // Bytes before the flag: a request taken in between is seen by one or the other.
            const auto waiting = c.handle.bytes_waiting();
            return (!waiting || *waiting == 0) && !c.request_read->load();
        });
        if (oldest == connections.end()) return false;
        oldest->second.closed_for_room = true;
        if (auto handle = oldest->second.handle.duplicate()) {
            closed.add(std::move(*handle));
        } else {
            oldest->second.handle.shutdown_both();
        }
        return true;
    }

    bool room() const {
        return count_connections(takes_place) < kMostBeforeImport && count_connections(closing_for_room) < kMostClosing;
    }

    // Makes room for a new connection within the caps and tracks it. Nothing when there is no room
    // (the caller closes the connection) or the server stops. The connections closed for room go
    // to `closed`; they count as closing until their handlers have ended.
    std::optional<Admitted> admit(const platform::TcpStream& connection, ClosedForRoom& closed) {
        auto copy = connection.duplicate();
        if (!copy) return std::nullopt;
        const Clock::time_point now = Clock::now();
        std::unique_lock lock(connections_mutex);
        // One that has had time to send and has not is a slow peer: past this many it goes even
        // while places are free.
        if (count_connections(sending_request) >= kMostSendingRequest) close_oldest_silent(now - kSilentAfter, closed);
        const Clock::time_point give_up = now + kRoomWait;
        for (;;) {
            if (stop) return std::nullopt;
            // With none free, the oldest silent connection goes however young: waiting for one to
            // age would let connections pile up in the listen queue faster than they age.
            if (count_connections(takes_place) >= kMostBeforeImport &&
                count_connections(closing_for_room) < kMostClosing)
                close_oldest_silent(Clock::time_point::max(), closed);
            if (room()) break;
            // Left to wait for is the handlers' own work: answering the requests that have come,
            // reading what is waiting, ending the connections closed for room. A request read
            // only in part makes its connection silent without a notification.
            const Clock::time_point t = Clock::now();
            if (t >= give_up) {
                if (!refusing)
                    log::warn(traits.log_target, "closing new USB/IP connections: too many wait for their request",
                              {{"waiting", count_connections(takes_place)}});
                refusing = true;
                return std::nullopt;
            }
            connection_moved_on.wait_until(lock, std::min(give_up, t + kRoomRecheck));
        }
        refusing = false;
        const std::uint64_t id = ++next_connection;
        const auto tracked = connections.emplace(id, Connection{std::move(*copy), now}).first;
        return Admitted{id, tracked->second.request_read};
    }

    // The request has come whole; false when the connection was closed for room meanwhile.
    bool request_arrived(std::uint64_t id) {
        std::lock_guard lock(connections_mutex);
        Connection& c = connections.at(id);
        if (c.closed_for_room) return false;
        c.phase = Phase::Answered;
        return true;
    }

    // The connection's import waits for a slot's holder, or has stopped waiting.
    void waiting_for_holder(std::uint64_t id, bool waiting) {
        {
            std::lock_guard lock(connections_mutex);
            connections.at(id).phase = waiting ? Phase::WaitingForHolder : Phase::Answered;
        }
        if (waiting) connection_moved_on.notify_all();
    }

    void imported(std::uint64_t id) {
        {
            std::lock_guard lock(connections_mutex);
            connections.at(id).phase = Phase::Imported;
        }
        connection_moved_on.notify_all();
    }

    void untrack(std::uint64_t id) {
        {
            std::lock_guard lock(connections_mutex);
            connections.erase(id);
        }
        connection_moved_on.notify_all();
    }

    void pause_accepting(std::chrono::milliseconds pause) {
        if (hooks.pause) return hooks.pause(pause);
        std::unique_lock lock(pause_mutex);
        pause_end.wait_for(lock, pause, [&] { return stop.load(); });
    }

    void set_stop() {
        {
            std::lock_guard lock(pause_mutex);
            stop = true;
        }
        pause_end.notify_all();
    }

    void shut_down_connections() {
        std::lock_guard lock(connections_mutex);
        for (auto& [id, connection] : connections) connection.handle.shutdown_both();
    }
};

namespace {

using Shared = UsbipServer::Shared;

bool read_into(platform::TcpStream& stream, std::vector<std::uint8_t>& buffer, std::size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return stream.read_exact(std::span(buffer.data(), size)) == platform::TcpReadStatus::Complete;
}

void urb_loop(platform::TcpStream& stream, UsbipDevice& device, Shared& shared) {
    const char* target = shared.traits.log_target;
    UrbLoopState loop(Clock::now());
    std::vector<std::uint8_t> out_data(4096);
    std::vector<std::uint8_t> iso_bytes(1024);
    std::vector<IsoPacket> packets;
    std::array<std::uint8_t, kUrbHeaderLen> raw{};
    while (!shared.stop) {
        if (stream.read_exact(raw) != platform::TcpReadStatus::Complete) return;
        const UrbHeader header = parse_urb_header(raw);
        if (header.command == kCmdUnlink) {
            const bool removed = device.unlink(header.unlink_seqnum());
            if (!device.writer.write(ret_unlink(header.seqnum, removed ? kStatusUnlinked : 0))) return;
            continue;
        }
        if (header.command != kCmdSubmit) {
            log::warn(target, "unexpected USB/IP URB command", {{"command", header.command}});
            return;
        }
        switch (check_submit_limits(header)) {
            case SubmitLimit::OutDataTooLong:
                log::warn(target, "rejecting oversized USB/IP OUT transfer", {{"len", header.transfer_buffer_length}});
                return;
            case SubmitLimit::TooManyPackets:
                log::warn(target, "rejecting oversized USB/IP ISO packet count",
                          {{"num_packets", header.number_of_packets}});
                return;
            case SubmitLimit::Within: break;
        }
        const std::size_t out_len = header.out_data_length();
        if (out_len > 0 && !read_into(stream, out_data, out_len)) return;
        const std::size_t iso_len = std::size_t{header.packet_count()} * kIsoDescriptorLen;
        if (iso_len > 0 && !read_into(stream, iso_bytes, iso_len)) return;
        parse_iso_packets(std::span(iso_bytes.data(), iso_len), packets);
        const auto reply = device.submit(header, std::span(out_data.data(), out_len), packets, loop);
        if (reply) {
            if (!device.writer.write(*reply)) return;
        } else if (const QueueLoad load = device.queued(); exceeds(load, kMaxQueueLoad)) {
            log::warn(target, "ending a USB/IP client that keeps too many requests waiting",
                      {{"bus_id", device.bus_id}, {"requests", load.requests}, {"bytes", load.bytes}});
            return;
        }
    }
}

void iso_pacing_loop(UsbipDevice& device, Shared& shared, const std::atomic<bool>& stop) {
    platform::PreciseTimer timer;
    while (!stop && !shared.stop) {
        if (!device.complete_due(Clock::now())) return;
        timer.wait(pacing_wait(device.iso_out.front_due(), device.iso_in.front_due(), Clock::now()));
    }
}

void reply_import_failed(platform::TcpStream& stream) {
    std::vector<std::uint8_t> reply;
    append_op_common(reply, {kVersion, kOpRepImport, kOpStatusFailed});
    (void)stream.write_all(reply);
}

// Takes a free slot for this client: resets it, sends the import reply and installs this client
// as the slot's writer and holder. Returns the client's writer token, or nothing when the slot is
// not this client's to serve. `connection` is the client's id among the tracked connections.
std::optional<std::uint64_t> hand_over(platform::TcpStream& stream, std::uint64_t connection, UsbipDevice& device,
                                       Shared& shared) {
    const char* target = shared.traits.log_target;
    // Imports of one slot take it one at a time, in the order they get this lock.
    std::unique_lock order(device.import_mutex);
    // A held slot is never taken over: that would hand a live device to any local process. The
    // holder's connection may be closing at this moment (a client that resets closes and imports
    // again at once), so its clean-up gets a short while to let the slot go. One import waits for
    // that; others are refused at once, so that imports of a held slot cannot pile up waiting.
    if (device.holder != 0 && !shared.stop && !device.import_waiting) {
        device.import_waiting = true;
        shared.waiting_for_holder(connection, true);
        device.released.wait_for(order, shared.hooks.holder_close_grace,
                                 [&] { return device.holder == 0 || shared.stop; });
        shared.waiting_for_holder(connection, false);
        device.import_waiting = false;
    }
    if (device.holder != 0 || shared.stop) {
        // Refusals of a flood of imports of one slot would otherwise take turns on the lock.
        order.unlock();
        log::debug(target, "refused the import of a held USB/IP slot", {{"bus_id", device.bus_id}});
        reply_import_failed(stream);
        return std::nullopt;
    }
    device.reset();
    auto writer = stream.duplicate();
    if (!writer) return std::nullopt;
    // On the socket `stream` shares, before the import reply; the replies before an import are
    // one write each and need no setting.
    (void)writer->set_no_delay();
    // A client that stops reading must not block the threads that reply to it.
    (void)writer->set_send_timeout(kReplySendTimeout);
    std::vector<std::uint8_t> reply;
    reply.reserve(kImportReplyLen);
    append_op_common(reply, {kVersion, kOpRepImport, kOpStatusOk});
    device.append_device_record(reply);
    if (!stream.write_all(reply)) return std::nullopt;
    const std::uint64_t token = device.writer.install(std::move(*writer));
    // A removal between the look-up and the install has reset the slot before this client held
    // it; without this check the client would stay connected to a withdrawn slot.
    if (shared.find(device.bus_id).get() != &device) {
        device.reset_if_current(token);
        return std::nullopt;
    }
    device.holder = token;
    device.imported = true;
    return token;
}

// The end of a holder's connection: the slot is reset and free for the next import.
void let_go(UsbipDevice& device, std::uint64_t token) {
    device.reset_if_current(token);
    {
        std::lock_guard lock(device.import_mutex);
        if (device.holder == token) device.holder = 0;
    }
    device.released.notify_all();
}

void serve_imported(platform::TcpStream& stream, std::uint64_t connection, const std::shared_ptr<UsbipDevice>& device,
                    Shared& shared) {
    const char* target = shared.traits.log_target;
    const std::optional<std::uint64_t> handed_over = hand_over(stream, connection, *device, shared);
    if (!handed_over) return;
    const std::uint64_t token = *handed_over;
    shared.imported(connection);
    if (shared.traits.log_connection_events)
        log::debug(target, "USB/IP client imported virtual DualSense", {{"bus_id", device->bus_id}});

    std::atomic<bool> iso_stop{false};
    auto iso = spawn_thread(shared.traits.iso_thread_name, [&] { iso_pacing_loop(*device, shared, iso_stop); });
    urb_loop(stream, *device, shared);
    iso_stop = true;
    if (iso) iso->join();
    let_go(*device, token);
    if (shared.traits.log_connection_events)
        log::debug(target, "USB/IP client disconnected", {{"bus_id", device->bus_id}});
}

void reply_device_list(platform::TcpStream& stream, Shared& shared) {
    const auto devices = shared.devices_by_number();
    std::vector<std::uint8_t> reply;
    append_op_common(reply, {kVersion, kOpRepDevlist, kOpStatusOk});
    append_be32(reply, static_cast<std::uint32_t>(devices.size()));
    for (const auto& device : devices) {
        device->append_device_record(reply);
        for (const InterfaceRecord& i : device->interface_records()) append_interface_record(reply, i);
    }
    (void)stream.write_all(reply);
}

// Reads the operation request, which must come whole by `deadline`, and answers it. `connection`
// is the connection as tracked.
void answer_request(platform::TcpStream& stream, const Shared::Admitted& connection, Clock::time_point deadline,
                    Shared& shared) {
    const char* target = shared.traits.log_target;
    std::array<std::uint8_t, kOpCommonLen> raw{};
    if (stream.read_exact_until(raw, deadline) != platform::TcpReadStatus::Complete) return;
    const OpCommon op = parse_op_common(raw);
    if (op.version != kVersion) {
        if (shared.traits.log_connection_events)
            log::trace(target, "rejecting unsupported USB/IP protocol version", {{"version", op.version}});
        return;
    }
    if (op.code == kOpReqDevlist) {
        *connection.request_read = true;
        if (shared.request_arrived(connection.id)) reply_device_list(stream, shared);
        return;
    }
    if (op.code != kOpReqImport) {
        log::trace(target, shared.traits.unknown_op, {{"command", fmt::format("0x{:04X}", op.code)}});
        return;
    }
    std::array<std::uint8_t, kBusIdLen> bus{};
    if (stream.read_exact_until(bus, deadline) != platform::TcpReadStatus::Complete) return;
    *connection.request_read = true;
    if (!shared.request_arrived(connection.id)) return;
    const std::shared_ptr<UsbipDevice> device = shared.find(parse_bus_id(bus));
    if (device) {
        serve_imported(stream, connection.id, device, shared);
    } else {
        reply_import_failed(stream);
    }
}

void serve_client(platform::TcpStream stream, const Shared::Admitted& connection, Clock::time_point deadline,
                  Shared& shared) {
    answer_request(stream, connection, deadline, shared);
    shared.untrack(connection.id);
}

// Handler threads have small stacks, so that the system keeps the stacks of ended handlers for the
// next ones instead of mapping and unmapping one per connection.
constexpr std::size_t kHandlerStackBytes = 512 * 1024;
// Stop shuts every connection down first, so handlers end at once; one that does not within this
// time is left to finish on its own, holding what it uses.
constexpr std::chrono::seconds kHandlerJoinLimit{10};

// The connection handlers. A handler that has served its connection waits for the next one, so a
// flood of connections does not pay a thread start and join for each: under Wine those cost
// milliseconds apiece and held up the accept of every connection behind them. Used by the accept
// thread only, apart from the handlers themselves.
class HandlerPool {
public:
    explicit HandlerPool(std::string name) : name_(std::move(name)) {}
    HandlerPool(const HandlerPool&) = delete;
    HandlerPool& operator=(const HandlerPool&) = delete;
    ~HandlerPool() { stop(); }

    // Runs `job` on a waiting handler, or on a new one. False when no thread could be started.
    bool run(std::function<void()> job) {
        {
            std::lock_guard lock(queue_->mutex);
            if (queue_->idle > queue_->jobs.size()) {
                queue_->jobs.push_back(std::move(job));
                queue_->wake.notify_one();
                return true;
            }
        }
        std::erase_if(workers_, [](Worker& w) {
            if (!*w.done) return false;
            w.thread.join_for(kHandlerJoinLimit);
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto first = std::make_shared<std::function<void()>>(std::move(job));
        // A handler left running past the join limit keeps the queue alive by itself.
        auto thread = platform::WorkerThread::start(name_, kHandlerStackBytes, [queue = queue_, first, done] {
            serve(*queue, std::move(*first));
            *done = true;
        });
        if (!thread) return false;
        workers_.push_back({std::move(*thread), std::move(done)});
        return true;
    }

    // Ends the waiting handlers and joins every handler; the jobs given so far are run first.
    void stop() {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->stopping = true;
        }
        queue_->wake.notify_all();
        for (Worker& w : workers_) w.thread.join_for(kHandlerJoinLimit);
        workers_.clear();
    }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        std::size_t idle = 0;  // handlers waiting for a job
        bool stopping = false;
    };
    struct Worker {
        platform::WorkerThread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    static void serve(Queue& queue, std::function<void()> job) {
        for (;;) {
            job();
            job = nullptr;  // what the connection held goes now, not when the next one comes
            std::unique_lock lock(queue.mutex);
            if (queue.idle >= kMostIdleHandlers) return;
            ++queue.idle;
            queue.wake.wait(lock, [&] { return !queue.jobs.empty() || queue.stopping; });
            --queue.idle;
            if (queue.jobs.empty()) return;
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
    }

    std::string name_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::vector<Worker> workers_;
};

// Paces an accept that keeps failing, which would otherwise spin and flood the log: each failure
// in a row pauses twice as long as the one before, and each kind of failure (its error code) is
// logged once until an accept succeeds again.
class AcceptBackoff {
public:
    struct Step {
        std::chrono::milliseconds pause;
        bool log = false;
    };

    Step failed(std::uint32_t code) {
        const Step step{next_, std::find(logged_.begin(), logged_.end(), code) == logged_.end()};
        if (step.log) logged_.push_back(code);
        next_ = std::min(next_ * 2, kAcceptPauseMost);
        return step;
    }

    void succeeded() {
        next_ = kAcceptPauseFirst;
        logged_.clear();
    }

private:
    std::chrono::milliseconds next_ = kAcceptPauseFirst;
    std::vector<std::uint32_t> logged_;
};

void accept_loop(platform::TcpListener& listener, const std::shared_ptr<Shared>& shared) {
    HandlerPool handlers(shared->traits.client_thread_name);
    AcceptBackoff backoff;
    for (;;) {
        auto connection = shared->hooks.accept ? shared->hooks.accept(listener) : listener.accept();
        if (shared->stop) {
            if (connection) connection->shutdown_both();
            shared->accept_ended = true;
            break;
        }
        if (!connection) {
            const AcceptBackoff::Step step = backoff.failed(connection.error().code);
            if (step.log)
                log::warn(shared->traits.log_target, shared->traits.accept_error,
                          {{"err", connection.error().to_string()}, {"pause_ms", step.pause.count()}});
            shared->pause_accepting(step.pause);
            continue;
        }
        backoff.succeeded();
        const Clock::time_point deadline = Clock::now() + kOpRequestTimeout;
        auto closed = std::make_shared<ClosedForRoom>();
        const std::optional<Shared::Admitted> admitted = shared->admit(*connection, *closed);
        if (!admitted) continue;  // closed at once
        auto owned = std::make_shared<platform::TcpStream>(std::move(*connection));
        const bool started = handlers.run([shared, owned, closed, admitted = *admitted, deadline] {
            closed->shut_down();
            serve_client(std::move(*owned), admitted, deadline, *shared);
        });
        if (!started) shared->untrack(admitted->id);  // the connection closes with `owned`
    }
    handlers.stop();
}

}  // namespace

UsbipServer::UsbipServer(std::shared_ptr<Shared> shared, std::uint16_t port)
    : shared_(std::move(shared)), port_(port) {}

Result<std::unique_ptr<UsbipServer>, ServerError> UsbipServer::start(std::uint16_t port, ServerTraits traits,
                                                                      ServerHooks hooks) {
    auto listener = platform::TcpListener::bind_loopback(port);
    if (!listener) return err(ServerError{ServerError::Kind::Bind, listener.error()});
    auto bound = listener->local_port();
    if (!bound) return err(ServerError{ServerError::Kind::LocalAddress, bound.error()});
    auto shared = std::make_shared<Shared>();
    shared->traits = std::move(traits);
    shared->hooks = std::move(hooks);
    shared->port = *bound;
    auto owned_listener = std::make_shared<platform::TcpListener>(std::move(*listener));
    auto thread = spawn_thread(shared->traits.accept_thread_prefix + std::to_string(*bound),
                               [owned_listener, shared] { accept_loop(*owned_listener, shared); });
    if (!thread) return err(ServerError{ServerError::Kind::ThreadStart, thread.error()});
    std::unique_ptr<UsbipServer> server(new UsbipServer(shared, *bound));
    server->accept_thread_ = std::move(*thread);
    if (shared->traits.log_connection_events)
        log::debug(shared->traits.log_target, "started clean-room USB/IP v1.1.1 loopback server", {{"port", *bound}});
    return server;
}

UsbipServer::~UsbipServer() { stop(); }

std::string UsbipServer::export_device(const std::shared_ptr<UsbipDevice>& device) {
    const std::uint32_t n = ++shared_->next_device_number;
    device->devnum = n;
    device->busnum = 1;
    device->devid = 1u << 16 | (n & 0xFFFF);
    device->bus_id = "1-" + std::to_string(n);
    std::lock_guard lock(shared_->devices_mutex);
    shared_->devices[device->bus_id] = device;
    return device->bus_id;
}

void UsbipServer::remove_device(const std::string& bus_id) {
    std::lock_guard lock(shared_->devices_mutex);
    const auto it = shared_->devices.find(bus_id);
    if (it == shared_->devices.end()) return;
    it->second->reset();
    if (*shared_->traits.removed_slot) log::debug(shared_->traits.log_target, shared_->traits.removed_slot, {{"bus_id", bus_id}});
    shared_->devices.erase(it);
}

void UsbipServer::stop() {
    shared_->set_stop();
    for (const auto& device : shared_->devices_by_number()) device->reset();
    shared_->shut_down_connections();
    std::lock_guard lock(accept_mutex_);
    if (!accept_thread_) return;
    // The accept loop wakes on a connection. On a busy machine one connect can time out, and
    // the join would then wait for a client that may never come.
    while (!shared_->accept_ended) (void)platform::TcpStream::connect_loopback(port_, kWakeTimeout);
    accept_thread_->join();
    accept_thread_.reset();
}

}  // namespace tindrale::emu::usbip
