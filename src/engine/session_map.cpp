/*
 * Keeps session handles in an ordered map under one mutex, which every member holds for its whole
 * body. Members that drop entries move the handles out and return them rather than destroying
 * them, so stopping stays with the caller. Readers copy what they need into fresh vectors while
 * locked. live_controller_source wraps a shared const map as a callable that returns live() on
 * each call.
 */
#include "engine/session_map.h"

#include <algorithm>

namespace tindrale::engine {

// Done by hand rather than with std::tolower, whose result depends on the C locale. For example,
// "Pad_A" becomes "pad_a", and bytes of multi-byte UTF-8 characters are never in 'A'..'Z', so they
// pass unchanged.
std::string session_key(std::string_view path) {
    std::string key(path);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

bool SessionMap::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(key);
}

std::size_t SessionMap::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<SessionHandle> SessionMap::insert(const std::string& key, SessionHandle handle) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = entries_.try_emplace(key, std::move(handle));
    // A fresh key has no earlier handle for the caller to stop.
    if (inserted) return std::nullopt;
    // try_emplace left `handle` untouched: swap it in and give the old one back.
    std::optional<SessionHandle> previous(std::move(it->second));
    it->second = std::move(handle);
    return previous;
}

std::optional<SessionHandle> SessionMap::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    // extract unlinks the node without destroying its handle, so the handle can be moved out. An
    // absent key gives an empty node and so nullopt.
    auto node = entries_.extract(key);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

std::vector<SessionHandle> SessionMap::take_ended() {
    std::vector<SessionHandle> ended;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.ended()) {
            ended.push_back(std::move(it->second));
            // erase returns the next iterator, so the loop advances by hand only when nothing was
            // erased.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

std::vector<SessionHandle> SessionMap::take_all() {
    std::vector<SessionHandle> all;
    std::lock_guard lock(mutex_);
    all.reserve(entries_.size());
    for (auto& [key, handle] : entries_) all.push_back(std::move(handle));
    // The moved-from handles stay in the map until clear() destroys them, still under the lock.
    entries_.clear();
    return all;
}

std::vector<std::string> SessionMap::instance_ids() const {
    std::vector<std::string> ids;
    std::lock_guard lock(mutex_);
    for (const auto& [key, handle] : entries_) {
        // Entries with an empty id are skipped, so the result can be shorter than size().
        if (!handle.instance_id().empty()) ids.push_back(handle.instance_id());
    }
    return ids;
}

std::vector<LiveController> SessionMap::live() const {
    std::vector<LiveController> live;
    std::lock_guard lock(mutex_);
    for (const auto& [key, handle] : entries_) {
        // The map key names the controller. The snapshot pointer is shared with the handle, not
        // copied, so the reader holds the same cell.
        if (!handle.ended()) live.push_back(LiveController{key, handle.snapshot()});
    }
    return live;
}

std::vector<std::shared_ptr<SnapshotCell>> SessionMap::cells() const {
    std::vector<std::shared_ptr<SnapshotCell>> cells;
    std::lock_guard lock(mutex_);
    // Unlike live(), this includes the cells of ended sessions.
    for (const auto& [key, handle] : entries_) cells.push_back(handle.snapshot());
    return cells;
}

LiveControllerSource live_controller_source(std::shared_ptr<const SessionMap> sessions) {
    // The lambda owns a share of the map, so the map lives as long as any copy of the source.
    return [sessions = std::move(sessions)] { return sessions->live(); };
}

}  // namespace tindrale::engine
