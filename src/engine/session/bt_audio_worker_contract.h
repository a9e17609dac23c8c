#pragma once
// What a Bluetooth session hands its audio and haptics worker, and how it starts and ends one.
// The worker itself lives in engine/bt_audio/ and depends on this, not the reverse; the engine's
// system services plug the real spawner in.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/session/bt_audio_state.h"
#include "engine/session/session_cells.h"

namespace tindrale::engine {

struct BtAudioWorkerArgs {
    std::string path;  // the controller interface, for the worker's own write handle
    std::size_t output_report_len = 0;
    std::shared_ptr<ProfileCell> profile;
    std::shared_ptr<AudioTestRequests> audio_test;
    std::shared_ptr<BtAudioShared> shared;
    std::shared_ptr<std::atomic<bool>> cloak_enabled;
    std::shared_ptr<BtAudioStatus> status;
    std::shared_ptr<std::atomic<bool>> stop;  // set by the session to end the worker
};

// A running worker; destroying it waits for the thread after the session has set the stop flag.
class BtAudioWorker {
public:
    virtual ~BtAudioWorker() = default;
};

// Starts the worker thread; null when it could not be started (the session then runs without one).
using BtAudioWorkerSpawner = std::function<std::unique_ptr<BtAudioWorker>(BtAudioWorkerArgs)>;

}  // namespace tindrale::engine
