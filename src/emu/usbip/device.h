#pragma once
// What the USB/IP server needs of a device it exports: its records, the writer all its replies
// go through, its isochronous queues and its answers to URBs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "emu/usbip/wire.h"
#include "platform/tcp_socket.h"

namespace tindrale::emu::usbip {

using Clock = std::chrono::steady_clock;

struct WriteError {
    enum class Kind : std::uint8_t { Disconnected, Failed };
    Kind kind = Kind::Failed;
    std::string text;
    std::string to_string() const { return text; }
};

inline constexpr const char* kWriterDisconnected = "slot writer disconnected";

// The importing client's connection, as the one way replies reach it. Every reply is written
// whole under the writer's lock, so replies from several threads never interleave.
class SlotWriter {
public:
    // Stores a new client's connection, shutting down the one it replaces. Returns the token
    // that names this client.
    std::uint64_t install(platform::TcpStream stream);
    // Ends the current client's hold: its connection, if any is left, is shut down.
    void shut_down();
    // The same, only while `token` still names the current client. Returns whether it did,
    // also when a failed write had already dropped that client's connection: the client's own
    // clean-up must still reset the slot.
    bool shut_down_if_current(std::uint64_t token);
    // Whether `token` names the current client and its connection is still open.
    bool is_current(std::uint64_t token) const;

    // One whole message. A failed write shuts the connection down (a half-written message
    // would leave the stream unreadable); the client stays current until its clean-up.
    Result<void, WriteError> write(std::span<const std::uint8_t> bytes);

private:
    // Shuts the connection down and forgets it; the caller holds `mutex_`.
    void close_stream();

    mutable std::mutex mutex_;
    std::optional<platform::TcpStream> stream_;
    std::uint64_t token_ = 0;  // 0: no client
    std::uint64_t next_token_ = 0;
};

// What the requests waiting on one connection hold: their number and the bytes they arrived with.
struct QueueLoad {
    std::size_t requests = 0;
    std::size_t bytes = 0;
    QueueLoad& operator+=(const QueueLoad& other) {
        requests += other.requests;
        bytes += other.bytes;
        return *this;
    }
    bool operator==(const QueueLoad&) const = default;
};

// A client may keep this much waiting; beyond it its connection is ended, so a flood of requests
// cannot grow the process without bound.
inline constexpr QueueLoad kMaxQueueLoad{256, std::size_t{1} << 20};
bool exceeds(const QueueLoad& load, const QueueLoad& limit);

// One queued isochronous request, completed by the pacing thread when due.
struct IsoUrb {
    std::vector<IsoPacket> packets;
    Clock::time_point due;
    std::uint32_t seqnum = 0;
    std::uint32_t start_frame = 0;
    std::size_t wire_bytes = 0;  // the request's size as received
};

class IsoQueue {
public:
    void push(IsoUrb urb);
    // The oldest entry when it is due by `now`.
    std::optional<IsoUrb> pop_due(Clock::time_point now);
    std::optional<Clock::time_point> front_due() const;
    bool remove(std::uint32_t seqnum);
    void clear();
    QueueLoad load() const;

private:
    mutable std::mutex mutex_;
    std::deque<IsoUrb> entries_;
    std::size_t bytes_ = 0;
};

// Due times of one endpoint: each request of k packets is due k ms after the later of its arrival
// and the previous request's due time, which paces the host at one packet per millisecond.
class DueTracker {
public:
    explicit DueTracker(Clock::time_point start) : last_(start) {}
    Clock::time_point next(Clock::time_point now, std::uint32_t packets);

private:
    Clock::time_point last_;
};

// Per imported connection: the due-time trackers of the two isochronous endpoints.
struct UrbLoopState {
    explicit UrbLoopState(Clock::time_point start) : out_due(start), in_due(start) {}
    DueTracker out_due;
    DueTracker in_due;
};

// How the pacing thread waits between rounds: no entry → 1000 µs; the earliest due time passed →
// none; else the time left, at most 1000 µs. There is no lower bound: a round that is already
// late must not wait longer than its due time asks.
std::chrono::microseconds pacing_wait(std::optional<Clock::time_point> out_front,
                                      std::optional<Clock::time_point> in_front, Clock::time_point now);

// A device exported on a server. Its identity fields are set when it is exported.
class UsbipDevice {
public:
    virtual ~UsbipDevice() = default;

    virtual void append_device_record(std::vector<std::uint8_t>& out) const = 0;
    virtual std::vector<InterfaceRecord> interface_records() const = 0;

    // The reply to a submit, or nothing when the request waits in a queue.
    virtual std::optional<std::vector<std::uint8_t>> submit(const UrbHeader& header,
                                                            std::span<const std::uint8_t> out_data,
                                                            std::vector<IsoPacket>& packets, UrbLoopState& loop) = 0;
    // Removes a waiting request; true when one was found.
    virtual bool unlink(std::uint32_t seqnum);
    // The samples of a due microphone request, its descriptors completed in place.
    virtual std::vector<std::uint8_t> complete_in(std::vector<IsoPacket>& packets) = 0;
    // Back to exported but not imported: waiting requests dropped, audio streams stopped.
    virtual void reset_streams();
    // What the client's waiting requests hold, over every queue of the device.
    virtual QueueLoad queued() const;

    std::string bus_id;
    std::uint32_t busnum = 1;
    std::uint32_t devnum = 0;
    std::uint32_t devid = 0;

    SlotWriter writer;
    IsoQueue iso_out;
    IsoQueue iso_in;
    std::atomic<bool> imported{false};
    // Held by an import from the slot's reset until it holds the writer; guards `holder` and
    // `import_waiting`.
    std::mutex import_mutex;
    // The writer token of the client that holds the slot, from its import until its connection's
    // clean-up has run; 0 while the slot is free. Only a free slot can be imported.
    std::uint64_t holder = 0;
    // An import waits for the holder to let go; no second one may.
    bool import_waiting = false;
    // Signalled when a holder lets the slot go.
    std::condition_variable released;

    // The slot reset: the writer is shut down too, which ends the client's connection.
    void reset();
    // The reset a finished connection makes: only while no newer client took the slot over.
    void reset_if_current(std::uint64_t writer_token);

    // Runs one round of the pacing thread: completes every due request. False when a reply
    // could not be written.
    bool complete_due(Clock::time_point now);
};

}  // namespace tindrale::emu::usbip
