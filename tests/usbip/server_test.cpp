#include "emu/usbip/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "emu/dualsense/slot.h"
#include "emu/dualsense/virtual_dualsense.h"
#include "hid/virtual_ids.h"
#include "test_support/thread_count.h"
#include "usbip/fake_usbip_driver.h"

namespace tindrale::emu {
namespace {

using platform::TcpReadStatus;
using platform::TcpStream;

std::shared_ptr<dualsense::DualSenseSlot> make_slot(std::shared_ptr<engine::BtAudioShared> audio = nullptr) {
    return std::make_shared<dualsense::DualSenseSlot>("TINDRALE-VDS-0001",
                                                      std::array<std::uint8_t, 6>{2, 0x4B, 0x56, 0x58, 0, 1},
                                                      std::nullopt, std::move(audio));
}

std::unique_ptr<usbip::UsbipServer> start_server(const usbip::ServerHooks& hooks = {}) {
    auto server = usbip::UsbipServer::start(0, usbip::dualsense_server_traits(), hooks);
    EXPECT_TRUE(server) << server.error().to_string();
    return server ? std::move(*server) : nullptr;
}

std::vector<std::uint8_t> interrupt_in_request(std::uint32_t seqnum) {
    std::vector<std::uint8_t> h;
    for (std::uint32_t v : {usbip::kCmdSubmit, seqnum, 0x10001u, usbip::kDirIn, 4u, 0u, 64u, 0u, 0u, 0u})
        usbip::append_be32(h, v);
    h.resize(usbip::kUrbHeaderLen, 0);
    return h;
}

std::vector<std::uint8_t> iso_request(std::uint32_t seqnum, std::uint32_t ep, std::uint32_t direction,
                                      std::uint32_t packets, std::uint32_t packet_bytes) {
    const std::uint32_t data = direction == usbip::kDirOut ? packets * packet_bytes : 0;
    std::vector<std::uint8_t> r;
    for (std::uint32_t v : {usbip::kCmdSubmit, seqnum, 0x10001u, direction, ep, 0u, packets * packet_bytes, 0u, packets, 0u})
        usbip::append_be32(r, v);
    r.resize(usbip::kUrbHeaderLen + data, 0);
    for (std::uint32_t i = 0; i < packets; ++i)
        for (std::uint32_t v : {i * packet_bytes, packet_bytes, 0u, 0u}) usbip::append_be32(r, v);
    return r;
}

std::vector<std::uint8_t> unlink_request(std::uint32_t seqnum, std::uint32_t target) {
    std::vector<std::uint8_t> r;
    for (std::uint32_t v : {usbip::kCmdUnlink, seqnum, 0x10001u, 0u, 0u, target}) usbip::append_be32(r, v);
    r.resize(usbip::kUrbHeaderLen, 0);
    return r;
}

struct ImportReply {
    std::optional<std::uint32_t> status;  // none: no whole reply came
    TcpStream conn;
};

std::vector<std::uint8_t> import_request(const std::string& bus_id) {
    std::vector<std::uint8_t> request;
    usbip::append_op_common(request, {usbip::kVersion, usbip::kOpReqImport, 0});
    request.insert(request.end(), bus_id.begin(), bus_id.end());
    request.resize(usbip::kOpCommonLen + usbip::kBusIdLen, 0);
    return request;
}

// Connects and sends an import request without waiting for the reply.
std::optional<TcpStream> send_import(std::uint16_t port, const std::string& bus_id) {
    auto conn = TcpStream::connect_loopback(port, std::chrono::milliseconds(2000));
    EXPECT_TRUE(conn) << conn.error().to_string();
    if (!conn) return std::nullopt;
    EXPECT_TRUE(conn->write_all(import_request(bus_id)));
    return std::move(*conn);
}

// The status of an import reply that came whole by `deadline`.
std::optional<std::uint32_t> read_import_reply(TcpStream& conn, std::chrono::steady_clock::time_point deadline) {
    std::array<std::uint8_t, usbip::kImportReplyLen> reply{};
    if (conn.read_exact_until(std::span(reply.data(), usbip::kOpCommonLen), deadline) != TcpReadStatus::Complete)
        return std::nullopt;
    const std::uint32_t status = usbip::load_be32(reply, 4);
    if (status == usbip::kOpStatusOk &&
        conn.read_exact_until(std::span(reply).subspan(usbip::kOpCommonLen), deadline) != TcpReadStatus::Complete)
        return std::nullopt;
    return status;
}

// Sends an import request and reads the reply that comes within `answer_within`.
ImportReply try_import(std::uint16_t port, const std::string& bus_id,
                       std::chrono::milliseconds answer_within = std::chrono::seconds(20)) {
    auto conn = TcpStream::connect_loopback(port, std::chrono::milliseconds(2000));
    EXPECT_TRUE(conn);
    const auto deadline = std::chrono::steady_clock::now() + answer_within;
    EXPECT_TRUE(conn->write_all(import_request(bus_id)));
    const std::optional<std::uint32_t> status = read_import_reply(*conn, deadline);
    return {status, std::move(*conn)};
}

TcpStream import(std::uint16_t port, const std::string& bus_id) {
    ImportReply reply = try_import(port, bus_id);
    EXPECT_EQ(reply.status, usbip::kOpStatusOk);
    return std::move(reply.conn);
}

// Whether the server has ended the connection; a server that does not fails the test instead of
// hanging it.
bool ended_by_server(TcpStream& conn) {
    EXPECT_TRUE(conn.set_receive_timeout(std::chrono::seconds(20)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::uint8_t> sink(1 << 16);
    while (std::chrono::steady_clock::now() < deadline) {
        const TcpReadStatus status = conn.read_exact(sink);
        if (status == TcpReadStatus::Closed || status == TcpReadStatus::Failed) return true;
        if (status == TcpReadStatus::TimedOut) return false;
    }
    return false;
}

// Asks for the device descriptor, which is answered at once, and reads the answer.
bool served(TcpStream& conn, std::uint32_t seqnum) {
    EXPECT_TRUE(conn.set_receive_timeout(std::chrono::seconds(20)));
    std::vector<std::uint8_t> request;
    for (std::uint32_t v : {usbip::kCmdSubmit, seqnum, 0x10001u, usbip::kDirIn, 0u, 0u, 18u, 0u, 0u, 0u})
        usbip::append_be32(request, v);
    request.insert(request.end(), {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 18, 0x00});
    if (!conn.write_all(request)) return false;
    std::array<std::uint8_t, usbip::kUrbHeaderLen + 18> reply{};
    return conn.read_exact(reply) == TcpReadStatus::Complete && usbip::load_be32(reply, 4) == seqnum &&
           usbip::load_be32(reply, 24) == 18u;
}

std::vector<std::uint8_t> device_list(std::uint16_t port) {
    auto conn = TcpStream::connect_loopback(port, std::chrono::milliseconds(2000));
    EXPECT_TRUE(conn);
    if (!conn) return {};
    EXPECT_TRUE(conn->set_receive_timeout(std::chrono::seconds(20)));
    std::vector<std::uint8_t> request;
    usbip::append_op_common(request, {usbip::kVersion, usbip::kOpReqDevlist, 0});
    EXPECT_TRUE(conn->write_all(request));
    std::vector<std::uint8_t> head(12);
    EXPECT_EQ(conn->read_exact(head), TcpReadStatus::Complete);
    return head;
}

// Log lines at warning level and above written while `f` runs.
template <class F>
std::string warnings_of(F&& f) {
    testing::internal::CaptureStdout();
    log::init(log::Options{"tindrale::emu=warn", std::nullopt});
    f();
    log::init(log::Options{});
    return testing::internal::GetCapturedStdout();
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Whether the server closes the connection, to which it sends nothing, by `deadline`.
bool closed_by(TcpStream& conn, std::chrono::steady_clock::time_point deadline) {
    std::array<std::uint8_t, 64> sink{};
    return conn.read_exact_until(sink, deadline) != TcpReadStatus::TimedOut;
}

// Both ends of one loopback connection.
std::pair<TcpStream, TcpStream> loopback_pair() {
    auto listener = platform::TcpListener::bind_loopback(0);
    EXPECT_TRUE(listener);
    auto near = TcpStream::connect_loopback(*listener->local_port(), std::chrono::milliseconds(2000));
    EXPECT_TRUE(near);
    auto far = listener->accept();
    EXPECT_TRUE(far);
    return {std::move(*near), std::move(*far)};
}


TEST(UsbipServer, StopEndsSilentAndImportedClients) {
    auto server = start_server();
    server->export_device(make_slot());
    auto silent = TcpStream::connect_loopback(server->port(), std::chrono::milliseconds(2000));
    ASSERT_TRUE(silent);
    TcpStream imported = import(server->port(), "1-1");
    server.reset();  // joins every thread: returns although neither client said anything
    std::array<std::uint8_t, 1> byte{};
    EXPECT_NE(imported.read_exact(byte), TcpReadStatus::Complete);
    EXPECT_NE(silent->read_exact(byte), TcpReadStatus::Complete);
}

// Peers that each open a connection and send their operation request one byte every 0.8 s: a
// request that takes 6 s (a device list) or 32 s (an import) in all, whereas each byte comes well
// within the time a single read may wait.
class TricklingPeers {
public:
    // `now_and_then` runs after every 20th connect.
    TricklingPeers(std::uint16_t port, std::size_t count, const std::function<void()>& now_and_then) {
        std::vector<std::uint8_t> device_list_request;
        usbip::append_op_common(device_list_request, {usbip::kVersion, usbip::kOpReqDevlist, 0});
        for (std::size_t i = 0; i < count; ++i) {
            auto conn = TcpStream::connect_loopback(port, std::chrono::milliseconds(2000));
            EXPECT_TRUE(conn) << conn.error().to_string();
            if (!conn) break;
            peers_.push_back({std::move(*conn), i % 2 == 0 ? import_request("1-1") : device_list_request});
            send_next_byte(peers_.back());
            if (i % 20 == 19) now_and_then();
        }
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!done_.wait_for(lock, std::chrono::milliseconds(800), [this] { return stopping_; }))
                for (Peer& peer : peers_) send_next_byte(peer);
        });
    }
    ~TricklingPeers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        done_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Whether the server has closed every connection, waiting for at most `within` in all; the
    // peers keep sending meanwhile.
    bool all_closed_by_server(std::chrono::seconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        return std::all_of(peers_.begin(), peers_.end(), [&](Peer& peer) { return closed_by(peer.conn, deadline); });
    }

private:
    struct Peer {
        TcpStream conn;
        std::vector<std::uint8_t> request;
        std::size_t sent = 0;
    };

    static void send_next_byte(Peer& peer) {
        // A write to a connection the server closed fails; the peer sends on as long as it can.
        if (peer.sent < peer.request.size() && peer.conn.write_all(std::span(peer.request).subspan(peer.sent, 1)))
            ++peer.sent;
    }

    std::vector<Peer> peers_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopping_ = false;
    std::thread thread_;
};

TEST(UsbipServer, SlowPeersHoldFewThreadsAndAnImportMeanwhileIsAnsweredAndServed) {
    auto server = start_server();
    server->export_device(make_slot());
    const std::size_t threads_before = test_support::thread_count();
    std::size_t most_threads = threads_before;
    const auto sample = [&] { most_threads = std::max(most_threads, test_support::thread_count()); };
    TricklingPeers slow(server->port(), 300, sample);
    // Answered within milliseconds on a quiet machine, once the accept thread has gone through the
    // slow connections before it; the bound leaves room for a loaded one and the sanitizers.
    ImportReply real = try_import(server->port(), "1-1", std::chrono::seconds(10));
    ASSERT_EQ(real.status, usbip::kOpStatusOk) << "no answer within 10 s";
    EXPECT_TRUE(served(real.conn, 1));
    // Every slow request runs out of time, however steadily its bytes come; the imported client
    // is kept throughout.
    EXPECT_TRUE(slow.all_closed_by_server(std::chrono::seconds(20)));
    sample();
    EXPECT_TRUE(served(real.conn, 2));
    // The cap on connections before import, the connections closed for room, the handlers waiting
    // for the next connection, the imported client's two threads and leeway for handlers that are
    // ending; one thread per slow connection would be over twice as many.
    EXPECT_LE(most_threads - threads_before,
              usbip::kMostBeforeImport + usbip::kMostClosing + usbip::kMostIdleHandlers + 2 + 16);
}

// Connections opened back to back that each send `prefix`, a request cut short or nothing, and
// then say nothing more.
std::vector<TcpStream> open_silent(std::uint16_t port, std::size_t count, const std::vector<std::uint8_t>& prefix) {
    std::vector<TcpStream> opened;
    for (std::size_t i = 0; i < count; ++i) {
        auto conn = TcpStream::connect_loopback(port, std::chrono::milliseconds(2000));
        EXPECT_TRUE(conn) << conn.error().to_string();
        if (!conn) break;
        EXPECT_TRUE(conn->write_all(prefix));
        opened.push_back(std::move(*conn));
    }
    return opened;
}

TEST(UsbipServer, ClientsAreAnsweredBehindConnectionsThatSayNothingHoweverYoungTheyAre) {
    std::vector<std::uint8_t> import_header;
    usbip::append_op_common(import_header, {usbip::kVersion, usbip::kOpReqImport, 0});
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> kinds = {
        {"sending nothing", {}},
        {"sending one byte of the header", {0x01}},
        {"sending an import header without its bus id", import_header},
    };
    for (const auto& [kind, prefix] : kinds) {
        SCOPED_TRACE(kind);
        auto server = start_server();
        const std::uint16_t port = server->port();
        const std::size_t threads_before = test_support::thread_count();
        std::size_t most_threads = threads_before;
        std::vector<TcpStream> silent;
        const std::string logged = warnings_of([&] {
            for (std::uint32_t round = 1; round <= 3; ++round) {
                SCOPED_TRACE(round);
                // Every place before import is taken by a connection far younger than a slow peer
                // would be when the client comes; the client's connection must not wait for them
                // to age, nor be closed for want of room.
                auto burst = open_silent(port, usbip::kMostBeforeImport, prefix);
                EXPECT_EQ(usbip::load_be32(device_list(port), 8), round - 1);
                std::move(burst.begin(), burst.end(), std::back_inserter(silent));
                burst = open_silent(port, usbip::kMostBeforeImport, prefix);
                ImportReply fresh = try_import(port, server->export_device(make_slot()), std::chrono::seconds(20));
                ASSERT_EQ(fresh.status, usbip::kOpStatusOk);
                EXPECT_TRUE(served(fresh.conn, 1));
                std::move(burst.begin(), burst.end(), std::back_inserter(silent));
                most_threads = std::max(most_threads, test_support::thread_count());
            }
        });
        EXPECT_EQ(count_of(logged, "closing new USB/IP connections"), 0u) << logged;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [&](TcpStream& c) { return closed_by(c, deadline); }));
        // However many connections come: the places, the connections closed for room, the
        // handlers waiting for the next connection, the imported client's two threads and leeway
        // for handlers that are ending.
        EXPECT_LE(most_threads - threads_before,
                  usbip::kMostBeforeImport + usbip::kMostClosing + usbip::kMostIdleHandlers + 2 + 16);
    }
}

TEST(UsbipServer, SecondServerOnATakenPortFails) {
    auto server = start_server();
    auto second = usbip::UsbipServer::start(server->port(), usbip::dualsense_server_traits());
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().address_in_use());
}

TEST(UsbipServer, ExportNumbersSlotsAndRemovalForgetsThem) {
    auto server = start_server();
    auto first = make_slot();
    auto second = make_slot();
    EXPECT_EQ(server->export_device(first), "1-1");
    EXPECT_EQ(server->export_device(second), "1-2");
    EXPECT_EQ(second->devid, (1u << 16) | 2u);
    server->remove_device("1-1");
    server->remove_device("9-9");  // unknown: ignored
    EXPECT_EQ(server->export_device(make_slot()), "1-3");
}

TEST(UsbipServer, HeldSlotIsRefusedToASecondImporterUntilItsHolderIsGone) {
    auto server = start_server();
    auto slot = make_slot();
    server->export_device(slot);
    TcpStream holder = import(server->port(), "1-1");
    // Each way a holder goes frees the slot, and an import right after it is accepted: a client
    // that resets closes and imports again at once, before the server may have seen the close.
    const std::vector<std::pair<const char*, std::function<void(TcpStream&)>>> ways_to_go = {
        {"closes its connection", [](TcpStream& conn) { TcpStream gone = std::move(conn); }},
        {"shuts its connection down", [](TcpStream& conn) { conn.shutdown_both(); }},
        {"sends a command the server ends it for",
         [](TcpStream& conn) {
             std::vector<std::uint8_t> bad(usbip::kUrbHeaderLen, 0);
             bad[3] = 9;
             ASSERT_TRUE(conn.write_all(bad));
         }},
    };
    std::uint32_t seqnum = 0;
    for (const auto& [way, go] : ways_to_go) {
        SCOPED_TRACE(way);
        ImportReply hostile = try_import(server->port(), "1-1");
        EXPECT_EQ(hostile.status, usbip::kOpStatusFailed);
        EXPECT_TRUE(ended_by_server(hostile.conn));
        EXPECT_TRUE(served(holder, ++seqnum)) << "the holder keeps the slot";
        EXPECT_TRUE(slot->imported);
        go(holder);
        ImportReply next = try_import(server->port(), "1-1");
        ASSERT_EQ(next.status, usbip::kOpStatusOk);
        EXPECT_TRUE(served(next.conn, ++seqnum));
        holder = std::move(next.conn);
    }
    // The device list is answered while the slot is held.
    EXPECT_EQ(usbip::load_be32(device_list(server->port()), 8), 1u);
}

// Polls the pending imports in turn until `count` of them are refused or `within` has passed. The
// refused ones leave `pending`; returns how many they were.
std::size_t take_refusals(std::vector<TcpStream>& pending, std::size_t count, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::size_t refused = 0;
    while (refused < count && std::chrono::steady_clock::now() < deadline) {
        for (auto it = pending.begin(); it != pending.end() && refused < count;) {
            std::array<std::uint8_t, usbip::kOpCommonLen> reply{};
            const TcpReadStatus status =
                it->read_exact_until(reply, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
            if (status == TcpReadStatus::TimedOut) {
                ++it;
                continue;
            }
            EXPECT_EQ(status, TcpReadStatus::Complete) << "closed without a reply";
            EXPECT_EQ(usbip::load_be32(reply, 4), usbip::kOpStatusFailed);
            it = pending.erase(it);
            ++refused;
        }
    }
    return refused;
}

// Imports of a held slot wait for its holder far longer than a test lasts.
usbip::ServerHooks long_holder_grace() {
    usbip::ServerHooks hooks;
    hooks.holder_close_grace = std::chrono::minutes(10);
    return hooks;
}

TEST(UsbipServer, OneImportWaitsForEachHeldSlotAndTheOthersAreRefusedAtOnce) {
    // A wait for the holder far longer than the test: an import that waits is told apart from one
    // refused at once without measuring time.
    const auto server = start_server(long_holder_grace());
    ASSERT_TRUE(server);
    const std::uint16_t port = server->port();
    // More held slots, each with an import waiting for its holder, than there are places before
    // import: the waiting imports must not take those places.
    constexpr std::size_t kHeld = usbip::kMostBeforeImport + 1;
    std::vector<TcpStream> holders;
    std::vector<TcpStream> waiting;
    for (std::size_t i = 0; i < kHeld; ++i) {
        const std::string bus_id = server->export_device(make_slot());
        SCOPED_TRACE(bus_id);
        holders.push_back(import(port, bus_id));
        std::vector<TcpStream> pending;
        for (int n = 0; n < 3; ++n) {
            auto conn = send_import(port, bus_id);
            ASSERT_TRUE(conn);
            pending.push_back(std::move(*conn));
        }
        EXPECT_EQ(take_refusals(pending, 2, std::chrono::seconds(20)), 2u);
        ASSERT_EQ(pending.size(), 1u);
        waiting.push_back(std::move(pending.front()));
    }
    // Meanwhile a newly exported slot is imported and served, and the device list is answered.
    ImportReply fresh = try_import(port, server->export_device(make_slot()), std::chrono::seconds(20));
    ASSERT_EQ(fresh.status, usbip::kOpStatusOk);
    EXPECT_TRUE(served(fresh.conn, 1));
    EXPECT_EQ(usbip::load_be32(device_list(port), 8), kHeld + 1);
    // When a holder goes, the import that waited takes its slot: a client that resets closes and
    // imports again at once, before the server may have seen the close.
    for (std::size_t i = 0; i < kHeld; ++i) {
        SCOPED_TRACE(i);
        { TcpStream gone = std::move(holders[i]); }
        EXPECT_EQ(read_import_reply(waiting[i], std::chrono::steady_clock::now() + std::chrono::seconds(20)),
                  usbip::kOpStatusOk);
        EXPECT_TRUE(served(waiting[i], 1));
    }
}

// A local process keeps many imports of a held slot in flight, opening a new one for each answered.
class HeldSlotImportFlood {
public:
    struct Tally {
        std::size_t refused = 0;
        std::size_t imported = 0;
        std::size_t unanswered = 0;  // closed without a reply
    };

    HeldSlotImportFlood(std::uint16_t port, std::string bus_id, std::size_t in_flight) {
        thread_ = std::thread([this, port, bus_id = std::move(bus_id), in_flight] {
            std::deque<TcpStream> open;
            while (!stopping_) {
                if (open.size() < in_flight) {
                    auto conn = send_import(port, bus_id);
                    if (!conn) break;
                    open.push_back(std::move(*conn));
                    if (open.size() == in_flight) {
                        std::lock_guard lock(mutex_);
                        full_ = true;
                        full_cv_.notify_all();
                    }
                    continue;
                }
                // An import that is not answered soon (the one waiting for the holder) goes to the
                // back and stays in flight.
                TcpStream conn = std::move(open.front());
                open.pop_front();
                std::array<std::uint8_t, usbip::kImportReplyLen> reply{};
                const TcpReadStatus status = conn.read_exact_until(
                    std::span(reply.data(), usbip::kOpCommonLen),
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
                if (status == TcpReadStatus::TimedOut) {
                    open.push_back(std::move(conn));
                    continue;
                }
                std::lock_guard lock(mutex_);
                if (status != TcpReadStatus::Complete) ++tally_.unanswered;
                else if (usbip::load_be32(reply, 4) == usbip::kOpStatusOk) ++tally_.imported;
                else ++tally_.refused;
                answered_cv_.notify_all();
            }
        });
    }
    ~HeldSlotImportFlood() { stop(); }

    bool wait_until_full(std::chrono::seconds within) {
        std::unique_lock lock(mutex_);
        return full_cv_.wait_for(lock, within, [this] { return full_; });
    }

    // A server that answers quickly may be done with the test's own requests before this thread
    // has read any reply.
    bool wait_for_answers(std::size_t count, std::chrono::seconds within) {
        std::unique_lock lock(mutex_);
        return answered_cv_.wait_for(lock, within, [&] {
            return tally_.refused + tally_.imported + tally_.unanswered >= count;
        });
    }

    Tally stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        return tally_;
    }

private:
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable full_cv_;
    std::condition_variable answered_cv_;
    bool full_ = false;
    Tally tally_;
    std::thread thread_;
};

TEST(UsbipServer, FloodOfImportsOfAHeldSlotDelaysNoOtherClient) {
    // As long a wait for the holder as the test: imports of the held slot that waited with each
    // other would keep every place before import taken for good, so no time bound decides.
    const auto server = start_server(long_holder_grace());
    ASSERT_TRUE(server);
    server->export_device(make_slot());
    TcpStream holder = import(server->port(), "1-1");
    HeldSlotImportFlood flood(server->port(), "1-1", 10 * usbip::kMostBeforeImport);
    ASSERT_TRUE(flood.wait_until_full(std::chrono::seconds(60)));
    // Answered as soon as the accept thread has gone through the flood's connections before it.
    ImportReply real = try_import(server->port(), server->export_device(make_slot()), std::chrono::seconds(60));
    ASSERT_EQ(real.status, usbip::kOpStatusOk);
    EXPECT_TRUE(served(real.conn, 1));
    EXPECT_EQ(usbip::load_be32(device_list(server->port()), 8), 2u);
    EXPECT_TRUE(flood.wait_for_answers(usbip::kMostBeforeImport, std::chrono::seconds(60)));
    const HeldSlotImportFlood::Tally tally = flood.stop();
    EXPECT_GT(tally.refused, 0u);
    EXPECT_EQ(tally.imported, 0u);
    // Each flood import came with its connection: none was taken for a slow peer and closed.
    EXPECT_EQ(tally.unanswered, 0u);
    EXPECT_TRUE(served(holder, 1)) << "the holder keeps its slot";
}

TEST(UsbipServer, ClientThatStopsReadingCannotStallTheSession) {
    auto server = start_server();
    auto slot = make_slot();
    server->export_device(slot);
    TcpStream client = import(server->port(), "1-1");
    // The server marks the slot imported just after its reply has gone out.
    for (int i = 0; i < 10'000 && !slot->imported; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(slot->imported);
    auto sender = client.duplicate();
    ASSERT_TRUE(sender);
    // Interrupt-IN requests keep coming while the client never reads a reply: far more replies
    // than the socket buffers on both sides can hold.
    constexpr std::uint32_t kRequests = 300'000;
    std::thread requests([&] {
        std::vector<std::uint8_t> burst;
        for (std::uint32_t seq = 1; seq <= kRequests;) {
            burst.clear();
            for (int i = 0; i < 1000; ++i, ++seq) {
                const auto r = interrupt_in_request(seq);
                burst.insert(burst.end(), r.begin(), r.end());
            }
            if (!sender->write_all(burst)) break;
        }
    });
    // Either the session's report or the handler's own reply is the one that finds the buffers
    // full; both end the connection and give the slot back. The deadline only keeps a broken
    // build from spinning on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    engine::PadState state;
    while (slot->imported && std::chrono::steady_clock::now() < deadline) {
        ++state.sequence;
        slot->submit_state(state);
    }
    sender->shutdown_both();
    requests.join();
    EXPECT_FALSE(slot->imported);
    const std::uint64_t dropped = slot->dropped_reports();
    EXPECT_LE(dropped, 1u);
    // The writer is gone: later reports cost nothing.
    for (int i = 0; i < 100; ++i) slot->submit_state(state);
    EXPECT_EQ(slot->dropped_reports(), dropped);
    // The failed write freed the slot for the next client.
    TcpStream next = import(server->port(), "1-1");
    EXPECT_TRUE(served(next, 1));
}

TEST(UsbipServer, FloodOfWaitingRequestsEndsItsConnectionAndTheSlotServesTheNextClient) {
    struct Flood {
        const char* what;
        std::vector<std::uint8_t> (*request)(std::uint32_t seqnum);
        std::uint32_t count;  // about 34 MB, far more than the socket buffers of both ends hold
        const char* cut_at;   // the load the connection is ended at, whatever was completed meanwhile
    };
    // Each request waits 128 ms for its due time, so nearly every one stays queued.
    const std::vector<Flood> floods = {
        {"microphone requests", [](std::uint32_t seq) { return iso_request(seq, 2, usbip::kDirIn, 128, 192); },
         16'384, "requests=257"},  // 257 requests of 2,096 bytes stay under the byte limit
        {"speaker requests with their data",
         [](std::uint32_t seq) { return iso_request(seq, 1, usbip::kDirOut, 128, 512); }, 512,
         "bytes=1082112"},  // the 16th request of 48 + 65,536 + 2,048 bytes passes 1 MiB
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.what);
        auto server = start_server();
        auto slot = make_slot(engine::make_bt_audio_shared());
        server->export_device(slot);
        TcpStream flooder = import(server->port(), "1-1");
        auto sender = flooder.duplicate();
        ASSERT_TRUE(sender);
        std::uint32_t sent = 0;
        const std::string logged = warnings_of([&] {
            std::thread send([&] {
                for (std::uint32_t seq = 1; seq <= flood.count && sender->write_all(flood.request(seq)); ++seq) ++sent;
            });
            EXPECT_TRUE(ended_by_server(flooder));
            sender->shutdown_both();
            send.join();
        });
        EXPECT_LT(sent, flood.count) << "the server stopped reading";
        EXPECT_EQ(count_of(logged, "keeps too many requests waiting"), 1u) << logged;
        EXPECT_NE(logged.find(flood.cut_at), std::string::npos) << logged;
        TcpStream next = import(server->port(), "1-1");
        EXPECT_TRUE(served(next, 1));
        EXPECT_EQ(slot->queued(), usbip::QueueLoad{});
    }
}

TEST(UsbipServer, RequestsThatLeaveTheQueueNoLongerCountTowardsItsLimit) {
    auto server = start_server();
    auto slot = make_slot();
    server->export_device(slot);
    TcpStream client = import(server->port(), "1-1");
    ASSERT_TRUE(client.set_receive_timeout(std::chrono::seconds(20)));
    std::uint32_t seqnum = 0;
    // The first interrupt-IN request takes the report made before any state at once.
    ASSERT_TRUE(client.write_all(interrupt_in_request(++seqnum)));
    std::array<std::uint8_t, usbip::kUrbHeaderLen + 64> report{};
    ASSERT_EQ(client.read_exact(report), TcpReadStatus::Complete);
    // Far more requests than may wait at once pass through each queue, each one unlinked again.
    // An iso request of 128 packets is due 128 ms after the one before; one that falls due before
    // its unlink is read is answered instead, which a loaded machine may cause and which is fine.
    struct Kind {
        std::vector<std::uint8_t> (*request)(std::uint32_t seqnum);
        bool in;
    };
    const std::vector<Kind> kinds = {
        {interrupt_in_request, true},
        {[](std::uint32_t seq) { return iso_request(seq, 1, usbip::kDirOut, 128, 8); }, false},
        {[](std::uint32_t seq) { return iso_request(seq, 2, usbip::kDirIn, 128, 192); }, true},
    };
    std::size_t unlinked = 0;
    for (int round = 0; round < 300; ++round) {
        for (const Kind& kind : kinds) {
            const std::uint32_t queued = ++seqnum;
            // One write: the unlink must not wait for an acknowledgement while the request falls due.
            std::vector<std::uint8_t> both = kind.request(queued);
            const auto unlink = unlink_request(++seqnum, queued);
            both.insert(both.end(), unlink.begin(), unlink.end());
            ASSERT_TRUE(client.write_all(both));
            std::array<std::uint8_t, usbip::kUrbHeaderLen> reply{};
            ASSERT_EQ(client.read_exact(reply), TcpReadStatus::Complete) << "round " << round;
            if (usbip::load_be32(reply, 0) == usbip::kRetSubmit) {
                const std::size_t data = kind.in ? usbip::load_be32(reply, 24) : 0;
                std::vector<std::uint8_t> rest(data + usbip::load_be32(reply, 32) * usbip::kIsoDescriptorLen);
                ASSERT_EQ(client.read_exact(rest), TcpReadStatus::Complete);
                ASSERT_EQ(client.read_exact(reply), TcpReadStatus::Complete);
                EXPECT_EQ(usbip::load_be32(reply, 20), 0u) << "nothing was left to unlink";
            } else {
                EXPECT_EQ(static_cast<std::int32_t>(usbip::load_be32(reply, 20)), usbip::kStatusUnlinked);
                ++unlinked;
            }
            ASSERT_EQ(usbip::load_be32(reply, 0), usbip::kRetUnlink) << "round " << round;
        }
    }
    // More requests left the queues by an unlink than may wait at once.
    EXPECT_GT(unlinked, usbip::kMaxQueueLoad.requests);
    EXPECT_EQ(slot->queued(), usbip::QueueLoad{});
    EXPECT_TRUE(served(client, ++seqnum));
}

TEST(UsbipServer, FailingAcceptPausesLongerEachTimeAndLogsEachKindOnce) {
    using std::chrono::milliseconds;
    // Error codes the stand-in accept fails with, one per call; 0 lets the listener accept.
    const std::vector<std::uint32_t> script = {24, 24, 24, 24, 24, 24, 24, 23, 23, 0, 24};
    std::size_t calls = 0;
    std::vector<milliseconds> pauses;
    usbip::ServerHooks hooks{
        [&](platform::TcpListener& listener) -> Result<TcpStream, platform::OsError> {
            const std::uint32_t code = calls < script.size() ? script[calls] : 0;
            ++calls;
            if (code == 0) return listener.accept();
            return err(platform::OsError{"accept", code});
        },
        [&](milliseconds pause) { pauses.push_back(pause); },
    };
    const std::string logged = warnings_of([&] {
        auto server = usbip::UsbipServer::start(0, usbip::dualsense_server_traits(), hooks);
        ASSERT_TRUE(server);
        // Clients are still served once the failures end.
        EXPECT_EQ(device_list((*server)->port()).size(), 12u);
        EXPECT_EQ(device_list((*server)->port()).size(), 12u);
        server->reset();  // joins the accept thread: `pauses` and `calls` are settled
    });
    const std::vector<milliseconds> expected = {
        milliseconds(100),  milliseconds(200),  milliseconds(400),  milliseconds(800), milliseconds(1600),
        milliseconds(2000), milliseconds(2000), milliseconds(2000), milliseconds(2000),
        milliseconds(100),  // an accept succeeded in between: the pauses start over
    };
    EXPECT_EQ(pauses, expected);
    // Code 24, code 23, and code 24 again after the success.
    EXPECT_EQ(count_of(logged, "USB/IP accept error"), 3u) << logged;
    EXPECT_EQ(count_of(logged, "code 24"), 2u) << logged;
}

TEST(DualSenseSlotWriter, ReportTheClientCannotTakeIsDroppedOnceAndEndsItsConnection) {
    auto slot = make_slot();
    auto [near, far] = loopback_pair();
    ASSERT_TRUE(near.set_send_timeout(std::chrono::milliseconds(50)));
    const std::uint64_t token = slot->writer.install(std::move(near));
    slot->imported = true;
    // Each report answers the one request waiting for it; `far` never reads, so the replies
    // pile up until a write times out.
    usbip::UrbLoopState loop(usbip::Clock::now());
    std::vector<usbip::IsoPacket> packets;
    engine::PadState state;
    const auto request = [&](std::uint32_t seq) {
        const auto raw = interrupt_in_request(seq);
        return slot->submit(usbip::parse_urb_header(std::span<const std::uint8_t, usbip::kUrbHeaderLen>(raw)), {},
                            packets, loop);
    };
    const auto request_and_report = [&](std::uint32_t seq) {
        ASSERT_FALSE(request(seq)) << "the request waits for the next report";
        ++state.sequence;
        slot->submit_state(state);
    };
    // The report from before any state is taken at once.
    ASSERT_TRUE(request(0));
    for (std::uint32_t seq = 1; slot->dropped_reports() == 0 && seq < 10'000'000; ++seq) request_and_report(seq);
    EXPECT_EQ(slot->dropped_reports(), 1u);
    EXPECT_FALSE(slot->writer.is_current(token));
    for (std::uint32_t seq = 1; seq <= 100; ++seq) request_and_report(seq);
    EXPECT_EQ(slot->dropped_reports(), 1u);
    // The client's clean-up still gives the slot back.
    EXPECT_TRUE(slot->imported);
    slot->reset_if_current(token);
    EXPECT_FALSE(slot->imported);
}

TEST(UsbipWriter, OnlyTheCurrentClientsCleanUpResetsTheSlot) {
    auto server = start_server();
    auto slot = make_slot();
    server->export_device(slot);
    auto a = TcpStream::connect_loopback(server->port(), std::chrono::milliseconds(2000));
    auto b = TcpStream::connect_loopback(server->port(), std::chrono::milliseconds(2000));
    ASSERT_TRUE(a && b);
    const std::uint64_t first = slot->writer.install(std::move(*a));
    const std::uint64_t second = slot->writer.install(std::move(*b));
    slot->imported = true;
    slot->reset_if_current(first);
    EXPECT_TRUE(slot->writer.is_current(second));
    EXPECT_TRUE(slot->imported);
    slot->reset_if_current(second);
    EXPECT_FALSE(slot->imported);
    EXPECT_FALSE(slot->writer.write(std::vector<std::uint8_t>{1}));
}

TEST(VirtualDualSenseTarget, BuildAttachesAndReleaseDetachesAndWithdraws) {
    auto driver = std::make_shared<test_support::FakeUsbipDriver>();
    auto backend = dualsense::make_backend(driver);
    engine::VirtualDualSenseIdentity identity{0x1234, "TINDRALE-VDS-1234", {2, 0x4B, 0x56, 0x58, 0x12, 0x34}};
    auto audio = engine::make_bt_audio_shared();
    auto target = backend->build(identity, std::nullopt, audio);
    ASSERT_TRUE(target) << target.error().to_string();
    EXPECT_TRUE(audio->virtual_dualsense_active.get());
    EXPECT_TRUE(hid::VirtualIdRegistry::process().matches("tindrale-vds-1234"));
    auto& vds = dynamic_cast<dualsense::VirtualDualSense&>(**target);
    const std::uint16_t port = vds.tcp_port();
    std::weak_ptr<usbip::UsbipServer> server;
    {
        const auto shared = dualsense::shared_server();
        ASSERT_TRUE(shared);
        ASSERT_EQ((*shared)->port(), port);  // the running server, not a new one
        server = *shared;
    }
    // A second target shares the server and gets the next bus id.
    auto other = backend->build(identity, std::nullopt, nullptr);
    ASSERT_TRUE(other);
    EXPECT_EQ(dynamic_cast<dualsense::VirtualDualSense&>(**other).tcp_port(), port);
    EXPECT_EQ(driver->calls, (std::vector<std::string>{"attach 1-1", "attach 1-2"}));
    target->reset();
    other->reset();
    EXPECT_FALSE(hid::VirtualIdRegistry::process().matches("tindrale-vds-1234"));
    EXPECT_EQ(driver->calls.back(), "detach 7");
    EXPECT_FALSE(audio->virtual_dualsense_active.get());
    // The last release stopped the server: nothing holds it any more. (A connect to its port is
    // no witness while other tests may take port 3240 at once.)
    EXPECT_TRUE(server.expired());
}

TEST(VirtualDualSenseTarget, FailuresLeaveNothingBehind) {
    auto driver = std::make_shared<test_support::FakeUsbipDriver>();
    auto backend = dualsense::make_backend(driver);
    engine::VirtualDualSenseIdentity identity{0x4321, "TINDRALE-VDS-4321", {2, 0x4B, 0x56, 0x58, 0x43, 0x21}};
    driver->installed = false;
    auto failed = backend->build(identity, std::nullopt, nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              "virtual DualSense backend error: usbip-win2 is not installed; install Kelbrunt/usbip-win2 to enable "
              "Virtual DualSense");
    driver->installed = true;
    driver->attach_error = dualsense::driver::ToolError::attach_failed(1, "no");
    failed = backend->build(identity, std::nullopt, nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "virtual DualSense backend error: usbip attach failed (exit 1): no");
    EXPECT_FALSE(hid::VirtualIdRegistry::process().matches("tindrale-vds-4321"));
}

}  // namespace
}  // namespace tindrale::emu
