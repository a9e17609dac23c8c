/*
 * Creates the shared Bluetooth audio state, reads speaker and haptics blocks with priming, and
 * packs and unpacks the status word byte by byte.
 */
#include "engine/session/bt_audio_state.h"

#include <algorithm>

namespace tindrale::engine {

std::shared_ptr<BtAudioShared> make_bt_audio_shared() {
    auto [tx, rx] = common::make_channel<MicPacket>(kMicChannelCapacity);
    return std::make_shared<BtAudioShared>(std::move(tx), std::move(rx));
}

std::size_t take_primed_block(SampleRing<StereoFrame>& ring, SharedFlag& primed, std::span<StereoFrame> block) {
    // The length check and the pop run under one lock, so no writer can change the count between
    // them.
    const std::size_t taken = ring.with_lock([&](auto& locked) -> std::size_t {
        const std::size_t available = locked.size();
        if (!primed.get()) {
            // With 500 frames buffered and the ring unprimed, nothing is taken and the whole block
            // is silence. At 960 frames the ring primes and the pop follows in the same call.
            if (available < kRingPrimeFrames) return 0;
            primed.set(true);
        }
        if (available == 0) {
            primed.set(false);
            return 0;
        }
        const std::size_t n = locked.pop(block);
        // A short block unprimes the ring, so the next block waits for 960 frames of lead again.
        if (n < block.size()) primed.set(false);
        return n;
    });
    // Frames past the taken ones are zeroed, so the caller always gets a full block.
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(taken), block.end(), StereoFrame{});
    return taken;
}

std::uint64_t BtAudioStatus::word() const {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < bytes_.size(); ++i)
        w |= static_cast<std::uint64_t>(bytes_[i].load(std::memory_order_relaxed)) << (8 * i);
    return w;
}

void BtAudioStatus::store_word(std::uint64_t word) {
    for (std::size_t i = 0; i < bytes_.size(); ++i)
        bytes_[i].store(static_cast<std::uint8_t>(word >> (8 * i)), std::memory_order_relaxed);
}

}  // namespace tindrale::engine
