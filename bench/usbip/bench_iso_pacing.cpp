// Isochronous pacing jitter: 10 000 one-packet speaker requests queued at once by a loopback
// client complete one per millisecond; the gaps between completions and each completion's
// distance from a 1 ms grid are collected, and their median and 99th percentile reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "emu/dualsense/slot.h"
#include "emu/usbip/server.h"

using namespace tindrale;
using namespace tindrale::emu;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kPackets = 10000;
constexpr std::uint32_t kPacketBytes = 384;

std::vector<std::uint8_t> speaker_request(std::uint32_t seqnum) {
    std::vector<std::uint8_t> r;
    for (std::uint32_t v : {usbip::kCmdSubmit, seqnum, 0x10001u, usbip::kDirOut, 1u, 0u, kPacketBytes, 0u, 1u, 0u})
        usbip::append_be32(r, v);
    r.resize(usbip::kUrbHeaderLen + kPacketBytes, 0);
    for (std::uint32_t v : {0u, kPacketBytes, 0u, 0u}) usbip::append_be32(r, v);
    return r;
}

void BM_IsoPacingJitter(benchmark::State& state) {
    for (auto _ : state) {
        auto server = usbip::UsbipServer::start(0, usbip::dualsense_server_traits());
        if (!server) {
            state.SkipWithError("server did not start");
            return;
        }
        (*server)->export_device(std::make_shared<dualsense::DualSenseSlot>(
            "TINDRALE-VDS-0001", std::array<std::uint8_t, 6>{}, std::nullopt, nullptr));
        auto client = platform::TcpStream::connect_loopback((*server)->port(), std::chrono::milliseconds(1000));
        std::vector<std::uint8_t> import;
        usbip::append_op_common(import, {usbip::kVersion, usbip::kOpReqImport, 0});
        import.insert(import.end(), {'1', '-', '1'});
        import.resize(usbip::kOpCommonLen + usbip::kBusIdLen, 0);
        std::array<std::uint8_t, usbip::kImportReplyLen> imported{};
        if (!client || !client->write_all(import) || client->read_exact(imported) != platform::TcpReadStatus::Complete) {
            state.SkipWithError("import failed");
            return;
        }
        auto sender = client->duplicate();
        std::thread send([&] {
            for (std::uint32_t i = 1; i <= kPackets; ++i)
                if (!sender->write_all(speaker_request(i))) return;
        });
        std::vector<Clock::time_point> done;
        done.reserve(kPackets);
        std::array<std::uint8_t, usbip::kUrbHeaderLen + usbip::kIsoDescriptorLen> reply{};
        for (std::uint32_t i = 0; i < kPackets; ++i) {
            if (client->read_exact(reply) != platform::TcpReadStatus::Complete) break;
            done.push_back(Clock::now());
        }
        send.join();
        if (done.size() < 2) {
            state.SkipWithError("no completions");
            return;
        }
        // Interval jitter: how far each gap between completions is from 1 ms.
        std::vector<double> jitter;
        for (std::size_t i = 1; i < done.size(); ++i)
            jitter.push_back(std::abs(std::chrono::duration<double, std::micro>(done[i] - done[i - 1]).count() - 1000.0));
        // Schedule deviation: each completion against a 1 ms grid placed at the median offset, so
        // drift over the run shows too.
        std::vector<double> offsets;
        for (std::size_t i = 0; i < done.size(); ++i)
            offsets.push_back(std::chrono::duration<double, std::micro>(done[i] - done.front()).count() - 1000.0 * i);
        std::vector<double> sorted_offsets = offsets;
        std::sort(sorted_offsets.begin(), sorted_offsets.end());
        const double grid = sorted_offsets[sorted_offsets.size() / 2];
        std::vector<double> deviation;
        for (double o : offsets) deviation.push_back(std::abs(o - grid));
        std::sort(jitter.begin(), jitter.end());
        std::sort(deviation.begin(), deviation.end());
        state.counters["completed"] = static_cast<double>(done.size());
        state.counters["interval_jitter_median_us"] = jitter[jitter.size() / 2];
        state.counters["interval_jitter_p99_us"] = jitter[jitter.size() * 99 / 100];
        state.counters["schedule_deviation_median_us"] = deviation[deviation.size() / 2];
        state.counters["schedule_deviation_p99_us"] = deviation[deviation.size() * 99 / 100];
    }
}

}  // namespace

BENCHMARK(BM_IsoPacingJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
