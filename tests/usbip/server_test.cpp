#include "emu/usbip/server.h"

#include <gtest/gtest.h>

#include <thread>

#include "emu/dualsense/slot.h"
#include "emu/dualsense/virtual_dualsense.h"
#include "hid/virtual_ids.h"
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

std::unique_ptr<usbip::UsbipServer> start_server() {
    auto server = usbip::UsbipServer::start(0, usbip::dualsense_server_traits());
    EXPECT_TRUE(server) << server.error().to_string();
    return std::move(*server);
}

TcpStream import(std::uint16_t port, const std::string& bus_id) {
    auto conn = TcpStream::connect_loopback(port, std::chrono::milliseconds(2000));
    EXPECT_TRUE(conn);
    std::vector<std::uint8_t> request;
    usbip::append_op_common(request, {usbip::kVersion, usbip::kOpReqImport, 0});
    request.insert(request.end(), bus_id.begin(), bus_id.end());
    request.resize(usbip::kOpCommonLen + usbip::kBusIdLen, 0);
    EXPECT_TRUE(conn->write_all(request));
    std::array<std::uint8_t, usbip::kImportReplyLen> reply{};
    EXPECT_EQ(conn->read_exact(reply), TcpReadStatus::Complete);
    return std::move(*conn);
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

std::vector<std::uint8_t> interrupt_in_request(std::uint32_t seqnum) {
    std::vector<std::uint8_t> h;
    for (std::uint32_t v : {usbip::kCmdSubmit, seqnum, 0x10001u, usbip::kDirIn, 4u, 0u, 64u, 0u, 0u, 0u})
        usbip::append_be32(h, v);
    h.resize(usbip::kUrbHeaderLen, 0);
    return h;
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

TEST(UsbipServer, TakeOverKeepsTheNewestClient) {
    auto server = start_server();
    auto slot = make_slot();
    server->export_device(slot);
    // Imports in quick succession: each one ends the one before it, however the server's threads
    // are scheduled, and the newest is served.
    TcpStream newest = import(server->port(), "1-1");
    for (int i = 0; i < 8; ++i) {
        TcpStream older = std::move(newest);
        newest = import(server->port(), "1-1");
        // A take-over that went wrong leaves the older client open: fail instead of waiting forever.
        ASSERT_TRUE(older.set_receive_timeout(std::chrono::seconds(20)));
        std::array<std::uint8_t, 1> byte{};
        const TcpReadStatus status = older.read_exact(byte);
        ASSERT_TRUE(status == TcpReadStatus::Closed || status == TcpReadStatus::Failed)
            << "take-over " << i << ": " << static_cast<int>(status);
    }
    // Give the older handlers time to run their clean-up, then the newest client is still served.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(newest.set_receive_timeout(std::chrono::seconds(20)));
    ASSERT_TRUE(newest.write_all(interrupt_in_request(1)));
    std::array<std::uint8_t, usbip::kUrbHeaderLen + 64> reply{};
    ASSERT_EQ(newest.read_exact(reply), TcpReadStatus::Complete);
    EXPECT_EQ(usbip::read_be32(reply, 4), 1u);
    EXPECT_TRUE(slot->imported);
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
    driver->attach_error = "usbip attach failed (exit 1): no";
    failed = backend->build(identity, std::nullopt, nullptr);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "virtual DualSense backend error: usbip attach failed (exit 1): no");
    EXPECT_FALSE(hid::VirtualIdRegistry::process().matches("tindrale-vds-4321"));
}

}  // namespace
}  // namespace tindrale::emu
