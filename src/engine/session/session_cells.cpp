/*
 * Packs the window's motor-test request into one shared atomic word for sessions to poll, unpacks
 * it, and builds the engine's starting set of shared cells.
 */
#include "engine/session/session_cells.h"

namespace tindrale::engine {

void RumbleRequest::request(std::uint8_t left, std::uint8_t right, std::uint16_t duration_ms) {
    const auto previous = static_cast<std::uint16_t>(word_.load(std::memory_order_relaxed) >> 16);
    // The id is read back from the word itself and wraps from 65535 to 1, skipping 0 so a written
    // request never reads as never written; e.g. 5 becomes 6, 65535 becomes 1.
    const std::uint16_t id = previous == 0xFFFF ? 1 : static_cast<std::uint16_t>(previous + 1);
    // The length is stored first so that the release store of the word below publishes it to any
    // reader whose acquire load sees the new id.
    duration_ms_.store(duration_ms, std::memory_order_relaxed);
    word_.store(static_cast<std::uint32_t>(left) | (static_cast<std::uint32_t>(right) << 8) |
                    (static_cast<std::uint32_t>(id) << 16),
                std::memory_order_release);
}

RumbleRequest::Value RumbleRequest::load() const {
    const std::uint32_t word = word_.load(std::memory_order_acquire);
    Value v;
    v.left = static_cast<std::uint8_t>(word);
    v.right = static_cast<std::uint8_t>(word >> 8);
    v.request_id = static_cast<std::uint16_t>(word >> 16);
    // Loaded after the acquire load of the word, so the length is never older than the request
    // whose id was read.
    v.duration_ms = duration_ms_.load(std::memory_order_relaxed);
    return v;
}

EngineCells EngineCells::create(const ProfileSnapshot& profile) {
    EngineCells c;
    c.profile = std::make_shared<ProfileCell>(std::make_shared<const ProfileSnapshot>(profile));
    c.generation = std::make_shared<std::atomic<std::uint64_t>>(1);
    c.rumble_test = std::make_shared<RumbleRequest>();
    c.audio_test = std::make_shared<AudioTestRequests>();
    c.cloak_enabled = std::make_shared<std::atomic<bool>>(false);
    c.bt_idle_disconnect_mins = std::make_shared<std::atomic<std::uint16_t>>(0);
    c.dsx_override = std::make_shared<DsxOverrideSlot>();
    return c;
}

}  // namespace tindrale::engine
