// Isochronous pacing: a loopback client keeps 64 one-packet speaker requests waiting, as a host
// streaming audio does, and sends the next one as each completes; 10 000 requests in all. Each
// completion's lateness is the time from the request's due time, as the server set it, to the
// reply's arrival at the client. Its median, 99th percentile and maximum are reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <vector>

#include "emu/usbip/server.h"

using namespace tindrale;
using namespace tindrale::emu;

namespace {

// Total requests in one run; seqnums run from 1 to this value, and every one is sent unless a
// write or read fails first.
constexpr std::uint32_t kRequests = 10000;
// How many requests are sent before the first reply is read; each reply then triggers one more
// send, so this many stay waiting until the last ones go out.
constexpr std::uint32_t kWaiting = 64;
// Length of each request's single isochronous packet, and of its zero-filled OUT payload.
constexpr std::uint32_t kPacketBytes = 384;

// A speaker endpoint that queues every request the way the virtual devices do and remembers the
// due time it gave each one.
class PacedSpeaker final : public usbip::UsbipDevice {
public:
    // One slot per seqnum from 0 to kRequests, so the seqnums 1..kRequests the client sends index
    // due_ directly; slot 0 is never written.
    PacedSpeaker() : due_(kRequests + 1) {}

    void append_device_record(std::vector<std::uint8_t>& out) const override {
        usbip::DeviceRecord record;
        record.path = "/sys/devices/bench/" + bus_id;
        record.bus_id = bus_id;
        record.devnum = devnum;
        record.num_interfaces = 1;
        usbip::append_device_record(out, record);
    }
    // One interface, matching num_interfaces = 1 in the device record.
    std::vector<usbip::InterfaceRecord> interface_records() const override { return {{0x01, 0x02, 0x00}}; }

    // Marks every packet as fully transferred and takes a due time for the packet count from the
    // loop's out_due pacer. It records that time under the request's seqnum and queues the request
    // on iso_out with it. Returning std::nullopt gives no reply from submit itself.
    std::optional<std::vector<std::uint8_t>> submit(const usbip::UrbHeader& header, std::span<const std::uint8_t>,
                                                    std::vector<usbip::IsoPacket>& packets,
                                                    usbip::UrbLoopState& loop) override {
        for (usbip::IsoPacket& p : packets) p.actual_length = p.length;
        const auto due = loop.out_due.next(usbip::Clock::now(), static_cast<std::uint32_t>(packets.size()));
        {
            // submit writes due_ while the benchmark loop reads it through due(), so both take
            // this mutex.
            std::lock_guard lock(mutex_);
            // A seqnum past the end of due_ is not recorded; due() would then throw for it.
            if (header.seqnum < due_.size()) due_[header.seqnum] = due;
        }
        iso_out.push({packets, due, header.seqnum, 0, header.wire_size()});
        return std::nullopt;
    }

    std::vector<std::uint8_t> complete_in(std::vector<usbip::IsoPacket>&) override { return {}; }

    // Uses at(), so a reply whose seqnum lies outside due_ throws instead of reading past the
    // vector.
    usbip::Clock::time_point due(std::uint32_t seqnum) {
        std::lock_guard lock(mutex_);
        return due_.at(seqnum);
    }

private:
    std::mutex mutex_;
    std::vector<usbip::Clock::time_point> due_;
};

// Ten big-endian header words, starting with the submit command and the seqnum. The buffer is then
// zero-padded to kUrbHeaderLen plus kPacketBytes of payload. Last comes one isochronous descriptor
// of four words: offset 0, length kPacketBytes, then two zeros.
std::vector<std::uint8_t> speaker_request(std::uint32_t seqnum) {
    std::vector<std::uint8_t> r;
    for (std::uint32_t v : {usbip::kCmdSubmit, seqnum, 0x10001u, usbip::kDirOut, 1u, 0u, kPacketBytes, 0u, 1u, 0u})
        usbip::append_be32(r, v);
    r.resize(usbip::kUrbHeaderLen + kPacketBytes, 0);
    for (std::uint32_t v : {0u, kPacketBytes, 0u, 0u}) usbip::append_be32(r, v);
    return r;
}

// Index is floor(n × p), clamped to n − 1. For example, with 10 000 values p = 0.99 picks index
// 9900 and p = 0.5 picks 5000; with one value every p picks index 0.
double percentile(const std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(static_cast<double>(sorted.size()) * p))];
}

void BM_IsoPacingLateness(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh server each iteration, opened on port 0; port() then gives the port the client
        // connects to.
        auto server = usbip::UsbipServer::start(0, usbip::dualsense_server_traits());
        if (!server) {
            state.SkipWithError("server did not start");
            return;
        }
        auto device = std::make_shared<PacedSpeaker>();
        (*server)->export_device(device);
        auto client = platform::TcpStream::connect_loopback((*server)->port(), std::chrono::milliseconds(1000));
        // Import request: the common op header, then the bus id "1-1" zero-padded to kBusIdLen.
        std::vector<std::uint8_t> import;
        usbip::append_op_common(import, {usbip::kVersion, usbip::kOpReqImport, 0});
        import.insert(import.end(), {'1', '-', '1'});
        import.resize(usbip::kOpCommonLen + usbip::kBusIdLen, 0);
        std::array<std::uint8_t, usbip::kImportReplyLen> imported{};
        // No-delay keeps small requests from being held back by the TCP stack, which would add to
        // the measured lateness.
        if (!client || !client->set_no_delay() || !client->write_all(import) ||
            client->read_exact(imported) != platform::TcpReadStatus::Complete) {
            state.SkipWithError("import failed");
            return;
        }
        // Seqnum of the next request to send.
        std::uint32_t next = 1;
        // Returns true once all kRequests are sent, so the read loop keeps draining replies; it
        // returns false only when a write fails.
        const auto send_next = [&] { return next > kRequests || static_cast<bool>(client->write_all(speaker_request(next++))); };
        // Fills the window of waiting requests; a failed write here shows up later as a failed
        // read.
        for (std::uint32_t i = 0; i < kWaiting; ++i) send_next();
        std::vector<double> lateness;
        lateness.reserve(kRequests);
        // Each reply is read as a URB header plus one isochronous descriptor; its seqnum is the
        // big-endian word at byte 4.
        std::array<std::uint8_t, usbip::kUrbHeaderLen + usbip::kIsoDescriptorLen> reply{};
        for (std::uint32_t i = 0; i < kRequests; ++i) {
            if (client->read_exact(reply) != platform::TcpReadStatus::Complete) break;
            const auto arrived = usbip::Clock::now();
            const std::uint32_t seqnum = usbip::load_be32(reply, 4);
            // Microseconds from the due time recorded by the device to arrival; a reply that
            // arrives before its due time gives a negative value.
            lateness.push_back(std::chrono::duration<double, std::micro>(arrived - device->due(seqnum)).count());
            if (!send_next()) break;
        }
        if (lateness.empty()) {
            state.SkipWithError("no completions");
            return;
        }
        // Sorted so the percentile indexes and back() give p50, p99 and the maximum.
        std::sort(lateness.begin(), lateness.end());
        state.counters["completed"] = static_cast<double>(lateness.size());
        state.counters["late_p50_us"] = percentile(lateness, 0.50);
        state.counters["late_p99_us"] = percentile(lateness, 0.99);
        state.counters["late_max_us"] = lateness.back();
    }
}

}  // namespace

// One iteration of 10 000 requests, timed in wall-clock time; the results are in the counters
// rather than the iteration time.
BENCHMARK(BM_IsoPacingLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
