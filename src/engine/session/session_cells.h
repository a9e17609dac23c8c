#pragma once
// The engine's shared cells that every session reads: the active profile, the change counter, the
// window's test requests, the cloak flag, the Bluetooth idle minutes and the mod override. Nothing
// is pushed into a running session; it reads these once per report or timed pass.

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/atomic_shared.h"
#include "config/model.h"
#include "engine/session/dsx_override.h"

namespace tindrale::engine {

// An immutable copy of the active profile, replaced as a whole.
using ProfileSnapshot = config::ControllerProfile;
using ProfileCell = common::AtomicShared<ProfileSnapshot>;

// The motor-test request the window writes and every session polls: the left and right strengths
// and a request id in one 32-bit word, and the test length beside it. The writer stores the length
// first and the word second; readers load the word first, so a new id never comes with the
// previous request's length.
class RumbleRequest {
public:
    struct Value {
        std::uint8_t left = 0;
        std::uint8_t right = 0;
        std::uint16_t request_id = 0;  // 1..65535 once written; 0 = never
        std::uint16_t duration_ms = 0;
        bool operator==(const Value&) const = default;
    };

    // The window's request: the next id (65535 is followed by 1).
    void request(std::uint8_t left, std::uint8_t right, std::uint16_t duration_ms);
    Value load() const;

private:
    std::atomic<std::uint32_t> word_{0};
    std::atomic<std::uint16_t> duration_ms_{0};
};

// The speaker-chime and haptics-test counters: a change asks for a test; the values carry no meaning.
struct AudioTestRequests {
    std::atomic<std::uint32_t> speaker_test{0};
    std::atomic<std::uint32_t> haptics_test{0};
};

// The engine's cells as a session holds them: shared references, each living as long as its
// last holder.
struct EngineCells {
    std::shared_ptr<ProfileCell> profile;
    std::shared_ptr<std::atomic<std::uint64_t>> generation;  // starts at 1
    std::shared_ptr<RumbleRequest> rumble_test;
    std::shared_ptr<AudioTestRequests> audio_test;
    std::shared_ptr<std::atomic<bool>> cloak_enabled;
    std::shared_ptr<std::atomic<std::uint16_t>> bt_idle_disconnect_mins;  // 0 = never
    std::shared_ptr<DsxOverrideSlot> dsx_override;

    // Fresh cells: the given profile, generation 1, no requests, not cloaked, never disconnect.
    static EngineCells create(const ProfileSnapshot& profile);
};

}  // namespace tindrale::engine
