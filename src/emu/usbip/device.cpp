/*
 * Holds the per-device state that a client's URB loop and its pacing thread share. SlotWriter
 * sends every reply under one lock and gives each installed client a new token. Each IsoQueue
 * keeps its own count of requests and received bytes under its own lock. complete_due takes each
 * due request off the queues and replies to it through the writer. A finished connection resets
 * the slot through reset_if_current with its token, so it cannot reset a slot that a newer client
 * has since taken over.
 */
#include "emu/usbip/device.h"

#include <algorithm>
#include <numeric>

namespace tindrale::emu::usbip {

std::uint64_t SlotWriter::install(platform::TcpStream stream) {
    std::lock_guard lock(mutex_);
    // The old client's connection is shut down, not just dropped, so that client's blocked reads
    // end.
    close_stream();
    stream_ = std::move(stream);
    // Tokens start at 1 and only grow, so 0 is left to mean "no client" and a token from an
    // earlier install never matches again.
    token_ = ++next_token_;
    return token_;
}

void SlotWriter::shut_down() {
    std::lock_guard lock(mutex_);
    token_ = 0;
    close_stream();
}

bool SlotWriter::shut_down_if_current(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    // Without the zero test, a call with token 0 would match a slot that has no client and would
    // close nothing real while returning true.
    if (token_ == 0 || token_ != token) return false;
    token_ = 0;
    close_stream();
    return true;
}

void SlotWriter::close_stream() {
    if (!stream_) return;
    stream_->shutdown_both();
    stream_.reset();
}

bool SlotWriter::is_current(std::uint64_t token) const {
    std::lock_guard lock(mutex_);
    return stream_ && token_ == token;
}

Result<void, WriteError> SlotWriter::write(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!stream_) return err(WriteError{WriteError::Kind::Disconnected, kWriterDisconnected});
    if (auto written = stream_->write_all(bytes); !written) {
        // The token is kept, so is_current turns false but shut_down_if_current still succeeds for
        // this client's clean-up.
        close_stream();
        return err(WriteError{WriteError::Kind::Failed, written.error().to_string()});
    }
    return {};
}

bool exceeds(const QueueLoad& load, const QueueLoad& limit) {
    return load.requests > limit.requests || load.bytes > limit.bytes;
}

void IsoQueue::push(IsoUrb urb) {
    std::lock_guard lock(mutex_);
    bytes_ += urb.wire_bytes;
    entries_.push_back(std::move(urb));
}

std::optional<IsoUrb> IsoQueue::pop_due(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Only the front is checked, so an entry behind it waits for it even when its own due time has
    // passed.
    if (entries_.empty() || entries_.front().due > now) return std::nullopt;
    IsoUrb urb = std::move(entries_.front());
    entries_.pop_front();
    bytes_ -= urb.wire_bytes;
    return urb;
}

std::optional<Clock::time_point> IsoQueue::front_due() const {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    return entries_.front().due;
}

bool IsoQueue::remove(std::uint32_t seqnum) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const IsoUrb& u) { return u.seqnum == seqnum; });
    if (it == entries_.end()) return false;
    bytes_ -= it->wire_bytes;
    entries_.erase(it);
    return true;
}

void IsoQueue::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
}

QueueLoad IsoQueue::load() const {
    std::lock_guard lock(mutex_);
    return {entries_.size(), bytes_};
}

Clock::time_point DueTracker::next(Clock::time_point now, std::uint32_t packets) {
    // Example: last_ is 10 ms and a 3-packet request arrives at 12 ms, so it is due at 15 ms. A
    // 2-packet request at 13 ms is then due at 17 ms.
    last_ = std::max(last_, now) + std::chrono::milliseconds(packets);
    return last_;
}

std::chrono::microseconds pacing_wait(std::optional<Clock::time_point> out_front,
                                      std::optional<Clock::time_point> in_front, Clock::time_point now) {
    using std::chrono::microseconds;
    if (!out_front && !in_front) return microseconds(1000);
    const Clock::time_point earliest = out_front && in_front ? std::min(*out_front, *in_front)
                                                             : (out_front ? *out_front : *in_front);
    // Example: OUT front is 300 µs ahead and IN is empty, so the wait is 300 µs. If either front
    // is already past, the wait is 0.
    if (earliest <= now) return microseconds(0);
    return std::min(std::chrono::duration_cast<microseconds>(earliest - now), microseconds(1000));
}

// The OUT queue is searched first; the IN queue is searched only when OUT had no match.
bool UsbipDevice::unlink(std::uint32_t seqnum) { return iso_out.remove(seqnum) || iso_in.remove(seqnum); }

void UsbipDevice::reset_streams() {
    iso_out.clear();
    iso_in.clear();
}

QueueLoad UsbipDevice::queued() const {
    QueueLoad load = iso_out.load();
    load += iso_in.load();
    return load;
}

void UsbipDevice::reset() {
    imported = false;
    reset_streams();
    writer.shut_down();
}

void UsbipDevice::reset_if_current(std::uint64_t writer_token) {
    // The writer check comes first, so only the client that still holds the writer clears the
    // import flag and the queues.
    if (!writer.shut_down_if_current(writer_token)) return;
    imported = false;
    reset_streams();
}

namespace {

std::uint32_t sum_actual(const std::vector<IsoPacket>& packets) {
    return std::accumulate(packets.begin(), packets.end(), std::uint32_t{0},
                           [](std::uint32_t sum, const IsoPacket& p) { return sum + p.actual_length; });
}

}  // namespace

bool UsbipDevice::complete_due(Clock::time_point now) {
    while (auto urb = iso_out.pop_due(now)) {
        const auto reply = ret_submit(urb->seqnum, 0, sum_actual(urb->packets), {}, urb->start_frame, urb->packets);
        // On a failed write the popped request is lost and the rest stay queued. All due OUT
        // requests are answered before any IN request.
        if (!writer.write(reply)) return false;
    }
    while (auto urb = iso_in.pop_due(now)) {
        const std::vector<std::uint8_t> samples = complete_in(urb->packets);
        // The reply's actual length is the number of sample bytes returned.
        const auto reply = ret_submit(urb->seqnum, 0, static_cast<std::uint32_t>(samples.size()), samples,
                                      urb->start_frame, urb->packets);
        if (!writer.write(reply)) return false;
    }
    return true;
}

}  // namespace tindrale::emu::usbip
