/*
 * Keeps the current DSX override in an atomically swapped shared pointer, so readers load it
 * without taking a lock.
 */
#include "engine/dsx_override.h"

#include <utility>

namespace tindrale::engine {

DsxOverride DsxOverride::cleared(std::uint64_t previous_generation) {
    DsxOverride record;
    record.generation = previous_generation + 1;
    return record;
}

DsxOverrideSlot::DsxOverrideSlot() : current_(std::make_shared<const DsxOverride>()) {}

// The mutex makes read-increment-store one step, so concurrent publishers get distinct, increasing
// generations. From generation 4, two publishes give 5 and 6.
std::uint64_t DsxOverrideSlot::publish(DsxOverride next) {
    std::lock_guard lock(publish_mutex_);
    next.generation = current_.load()->generation + 1;
    const std::uint64_t generation = next.generation;
    current_.store(std::make_shared<const DsxOverride>(std::move(next)));
    return generation;
}

// A default record published with the next generation is exactly DsxOverride::cleared.
std::uint64_t DsxOverrideSlot::clear() { return publish(DsxOverride{}); }

}  // namespace tindrale::engine
