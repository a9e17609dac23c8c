#pragma once
// State that a Bluetooth session shares with its audio worker and the virtual audio endpoints:
// the microphone packet channel, three sample rings and a few single-byte flags (BtAudioShared),
// and the worker's status word (BtAudioStatus). USB sessions have neither.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/channel.h"

namespace tindrale::engine {

// One microphone packet as it arrives in a Bluetooth input report (bytes 3..73).
inline constexpr std::size_t kMicPacketBytes = 71;
using MicPacket = std::array<std::uint8_t, kMicPacketBytes>;
inline constexpr std::size_t kMicChannelCapacity = 32;

// Every shared ring holds at most 200 ms at 48 kHz.
inline constexpr std::size_t kSharedRingCapacity = 9600;

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;

    bool operator==(const StereoFrame&) const = default;
};

// A bounded FIFO of samples behind its own mutex. Every operation takes the mutex for its whole
// duration and no operation takes another ring's mutex, so two ring mutexes are never held at once.
// Appending to a full ring drops the oldest sample first: writers never wait for readers.
template <class T>
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) : buffer_(capacity) {}
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    std::size_t capacity() const { return buffer_.size(); }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return size_;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        head_ = 0;
        size_ = 0;
    }

    // Appends every sample in order; each one that meets a full ring pushes out the oldest.
    void push(std::span<const T> samples) {
        std::lock_guard lock(mutex_);
        for (const T& s : samples) push_locked(s);
    }

    // Appends, then cuts the ring back to the newest `keep` samples when it holds more than
    // `limit`. Writers use this to bound their latency.
    void push_bounded(std::span<const T> samples, std::size_t limit, std::size_t keep) {
        std::lock_guard lock(mutex_);
        for (const T& s : samples) push_locked(s);
        if (size_ > limit) keep_newest_locked(keep);
    }

    // Removes up to out.size() samples, oldest first, into `out`; returns how many were taken.
    // The rest of `out` is left untouched.
    std::size_t pop(std::span<T> out) {
        std::lock_guard lock(mutex_);
        return pop_locked(out);
    }

    // Like pop, but the rest of `out` is filled with `silence` (a fixed-size block read).
    std::size_t pop_or_silence(std::span<T> out, const T& silence = T{}) {
        std::lock_guard lock(mutex_);
        const std::size_t n = pop_locked(out);
        for (std::size_t i = n; i < out.size(); ++i) out[i] = silence;
        return n;
    }

    // Runs `fn(ring)` under the mutex for compound operations that must see a consistent length.
    // `fn` receives a view offering the unlocked operations; it must not touch other rings.
    template <class Fn>
    decltype(auto) with_lock(Fn&& fn) {
        std::lock_guard lock(mutex_);
        Locked view{*this};
        return fn(view);
    }

    class Locked {
    public:
        std::size_t size() const { return ring_.size_; }
        std::size_t pop(std::span<T> out) { return ring_.pop_locked(out); }
        void clear() {
            ring_.head_ = 0;
            ring_.size_ = 0;
        }

    private:
        friend class SampleRing;
        explicit Locked(SampleRing& ring) : ring_(ring) {}
        SampleRing& ring_;
    };

private:
    void push_locked(const T& s) {
        const std::size_t cap = buffer_.size();
        if (cap == 0) return;
        if (size_ == cap) {
            head_ = (head_ + 1) % cap;
            --size_;
        }
        buffer_[(head_ + size_) % cap] = s;
        ++size_;
    }

    std::size_t pop_locked(std::span<T> out) {
        const std::size_t n = out.size() < size_ ? out.size() : size_;
        const std::size_t cap = buffer_.size();
        for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(head_ + i) % cap];
        if (n > 0) head_ = (head_ + n) % cap;
        size_ -= n;
        return n;
    }

    void keep_newest_locked(std::size_t keep) {
        if (size_ <= keep) return;
        head_ = (head_ + (size_ - keep)) % buffer_.size();
        size_ = keep;
    }

    mutable std::mutex mutex_;
    std::vector<T> buffer_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// A flag shared between threads as a single byte, read and written without a lock.
class SharedFlag {
public:
    bool get() const { return value_.load(std::memory_order_relaxed); }
    void set(bool v) { value_.store(v, std::memory_order_relaxed); }

private:
    std::atomic<bool> value_{false};
};

// Created by a Bluetooth session; shared by the session, its worker and the virtual audio endpoints.
struct BtAudioShared {
    BtAudioShared(common::Sender<MicPacket> tx, common::Receiver<MicPacket> rx)
        : mic_tx(std::move(tx)), mic_rx(std::move(rx)) {}

    // Session -> worker. The session never waits (a full queue drops the packet); the worker
    // takes packets without waiting.
    common::Sender<MicPacket> mic_tx;
    common::Receiver<MicPacket> mic_rx;

    SampleRing<StereoFrame> speaker_ring{kSharedRingCapacity};  // virtual speaker -> worker
    SampleRing<StereoFrame> haptics_ring{kSharedRingCapacity};  // virtual DualSense haptics -> worker
    SampleRing<float> mic_ring{kSharedRingCapacity};            // worker -> virtual microphone

    SharedFlag speaker_stream_active;   // host selected the speaker interface's streaming setting
    SharedFlag mic_stream_active;       // host selected the microphone interface's streaming setting
    SharedFlag virtual_audio_attached;  // the session's virtual audio device is attached
    SharedFlag virtual_dualsense_active;  // a virtual DualSense stands in for this controller
    SharedFlag headphone_jack;          // from every input report
    SharedFlag speaker_primed;          // worker only
    SharedFlag haptics_primed;          // worker only
};

// The session's start-up: a fresh channel, empty rings, every flag false.
std::shared_ptr<BtAudioShared> make_bt_audio_shared();

// A ring starts delivering only after this much lead (20 ms), so a writer that runs slightly
// behind does not make every block crackle.
inline constexpr std::size_t kRingPrimeFrames = 960;

// Takes one block from a virtual speaker or haptics ring, following its primed flag: an unprimed
// ring yields silence until it holds kRingPrimeFrames; a primed ring yields what it has (the rest
// silent) and falls back to unprimed when it could not fill the block. Returns the frames taken.
std::size_t take_primed_block(SampleRing<StereoFrame>& ring, SharedFlag& primed, std::span<StereoFrame> block);

// Bytes of the status word; byte i is bits 8i..8i+7.
enum class BtAudioStatusByte : std::uint8_t {
    SpeakerActive = 0,
    HapticsActive = 1,
    MicActive = 2,
    ChimeRunning = 3,
    HapticsTestRunning = 4,
    SpeakerLevel = 5,
    HapticsLevel = 6,
    MicLevel = 7,
};

// The worker's status word. The worker is its only writer and stores single bytes; the session
// reads bytes or the whole word when it publishes. No byte is ever torn, but a word read while the
// worker is mid-tick can mix bytes of two ticks, which the readers accept.
class BtAudioStatus {
public:
    std::uint8_t get(BtAudioStatusByte b) const {
        return bytes_[static_cast<std::size_t>(b)].load(std::memory_order_relaxed);
    }
    void set(BtAudioStatusByte b, std::uint8_t value) {
        bytes_[static_cast<std::size_t>(b)].store(value, std::memory_order_relaxed);
    }
    void set_flag(BtAudioStatusByte b, bool on) { set(b, on ? 1 : 0); }
    bool flag(BtAudioStatusByte b) const { return get(b) != 0; }

    // Little-endian composition: byte 0 is the low byte.
    std::uint64_t word() const;
    // Writes all eight bytes (the worker writes 0 when it ends).
    void store_word(std::uint64_t word);

    bool speaker_active() const { return flag(BtAudioStatusByte::SpeakerActive); }
    bool haptics_active() const { return flag(BtAudioStatusByte::HapticsActive); }
    bool mic_active() const { return flag(BtAudioStatusByte::MicActive); }
    bool chime_running() const { return flag(BtAudioStatusByte::ChimeRunning); }
    bool haptics_test_running() const { return flag(BtAudioStatusByte::HapticsTestRunning); }
    std::uint8_t speaker_level() const { return get(BtAudioStatusByte::SpeakerLevel); }
    std::uint8_t haptics_level() const { return get(BtAudioStatusByte::HapticsLevel); }
    std::uint8_t mic_level() const { return get(BtAudioStatusByte::MicLevel); }

    // One byte of a copied word.
    static constexpr std::uint8_t byte_of(std::uint64_t word, BtAudioStatusByte b) {
        return static_cast<std::uint8_t>(word >> (8 * static_cast<unsigned>(b)));
    }

private:
    std::array<std::atomic<std::uint8_t>, 8> bytes_{};
};

}  // namespace tindrale::engine
