#pragma once
// The one list of open controllers: session handles keyed by the lower-cased interface path.
// Only the manager thread, the engine's start and its shutdown change it; the bridge servers, the
// cloak and the window read it. Handles that leave the map are handed back to the caller, who
// stops them after the lock is released, so a slow session end never holds up a reader.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/live_controllers.h"
#include "engine/session/session.h"

namespace tindrale::engine {

// The map key of an interface path: ASCII A-Z lowered, every other byte kept.
std::string session_key(std::string_view path);

class SessionMap {
public:
    bool contains(const std::string& key) const;
    std::size_t size() const;

    // Inserts under `key`; a handle already there is returned for the caller to stop.
    std::optional<SessionHandle> insert(const std::string& key, SessionHandle handle);
    std::optional<SessionHandle> remove(const std::string& key);
    // Every entry whose session has ended.
    std::vector<SessionHandle> take_ended();
    // Every entry, in map order; the map is empty afterwards.
    std::vector<SessionHandle> take_all();

    // The instance ids of all entries (live and ended) that have one, in map order.
    std::vector<std::string> instance_ids() const;
    // The entries whose session still runs, in map order.
    std::vector<LiveController> live() const;
    // The snapshot cells of every entry, in map order.
    std::vector<std::shared_ptr<SnapshotCell>> cells() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, SessionHandle> entries_;
};

// The bridge servers' view of the map.
LiveControllerSource live_controller_source(std::shared_ptr<const SessionMap> sessions);

}  // namespace tindrale::engine
