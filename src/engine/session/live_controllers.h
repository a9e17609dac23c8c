#pragma once
// How the bridge servers see the open controllers: the session map's live entries (their session
// still running), in the map's iteration order, each with its key and its snapshot cell.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/snapshot.h"

namespace tindrale::engine {

struct LiveController {
    std::string key;
    std::shared_ptr<const SnapshotCell> cell;
};

// Called with the session map's lock taken for the time of the call only; the cells are read
// after it returns.
using LiveControllerSource = std::function<std::vector<LiveController>()>;

}  // namespace tindrale::engine
