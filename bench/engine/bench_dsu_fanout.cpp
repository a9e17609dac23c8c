// One DSU send pass: four controllers, 64 subscribers of every slot, as the server runs it every
// 4 ms. Encoding alone, and with each message sent over loopback to a bound socket.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/bridges/dsu.h"

using namespace tindrale;
using namespace tindrale::engine;

namespace {

// Fills all dsu::kSlots slots with an initial snapshot numbered i + 1. Each slot's first MAC byte
// is its index, and each has the same nonzero gyro pitch so the motion fields are not all zero.
dsu::DsuSnapshot four_controllers() {
    dsu::DsuSnapshot slots;
    for (std::size_t i = 0; i < dsu::kSlots; ++i) {
        ControllerSnapshot c = initial_snapshot(i + 1, config::EmulationMode::None, false, hid::Transport::Usb);
        c.mac[0] = static_cast<std::uint8_t>(i);
        c.gyro_pitch = 12.5f;
        slots[i] = c;
    }
    return slots;
}

dsu::SubscriberTable full_table(const std::vector<std::uint16_t>& ports) {
    dsu::SubscriberTable table;
    for (std::uint16_t port : ports) table.subscribe({{127, 0, 0, 1}, port}, 0x0F, {});
    return table;
}

void BM_PadDataPassEncode(benchmark::State& state) {
    const dsu::DsuSnapshot slots = four_controllers();
    std::vector<std::uint16_t> ports;
    // dsu::kMaxSubscribers ports counting up from 40000. The encode benchmark never sends to them,
    // so nothing needs to listen there.
    for (std::uint16_t p = 0; p < dsu::kMaxSubscribers; ++p) ports.push_back(static_cast<std::uint16_t>(40000 + p));
    const dsu::SubscriberTable table = full_table(ports);
    dsu::PadDataPass pass;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The callback sees every encoded message. It sums the message sizes, and DoNotOptimize on
        // the data keeps the encoding from being removed.
        pass.run(slots, table, 1234, [&](const platform::UdpEndpoint&, const auto& message) {
            bytes += message.size();
            benchmark::DoNotOptimize(message.data());
        });
    }
    // Slots times subscribers: one message per slot for every subscriber, as the table is built
    // with all subscribers on every slot.
    state.counters["messages_per_pass"] = static_cast<double>(dsu::kSlots * dsu::kMaxSubscribers);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_PadDataPassEncode)->Unit(benchmark::kMicrosecond);

void BM_PadDataPassLoopback(benchmark::State& state) {
    std::vector<platform::UdpSocket> receivers;
    std::vector<std::uint16_t> ports;
    for (std::size_t i = 0; i < dsu::kMaxSubscribers; ++i) {
        // Binding port 0 lets the system choose a free port. The chosen ports are recorded so that
        // the table sends to these sockets.
        auto socket = platform::UdpSocket::bind_loopback(0);
        if (!socket) {
            state.SkipWithError("cannot bind a loopback socket");
            return;
        }
        ports.push_back(socket->local_port());
        receivers.push_back(std::move(*socket));
    }
    auto sender = platform::UdpSocket::bind_loopback(0);
    if (!sender) {
        state.SkipWithError("cannot bind a loopback socket");
        return;
    }
    const dsu::DsuSnapshot slots = four_controllers();
    const dsu::SubscriberTable table = full_table(ports);
    dsu::PadDataPass pass;
    std::vector<std::uint8_t> drain(256);
    for (auto _ : state) {
        pass.run(slots, table, 1234, [&](const platform::UdpEndpoint& to, const auto& message) {
            (void)sender->send_to(message, to);
        });
        // Draining happens outside the timing so that messages do not pile up in the receive
        // queues across iterations. Each socket is set non-blocking so that the loop below stops
        // once its queue is empty.
        state.PauseTiming();
        for (auto& r : receivers) {
            (void)r.set_non_blocking();
            // Reads into the 256-byte buffer until the status is anything other than Received.
            while (r.receive(drain).status == platform::UdpReceiveStatus::Received) {
            }
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PadDataPassLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
