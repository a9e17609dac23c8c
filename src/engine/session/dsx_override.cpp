/*
 * Generation-numbered override records and the slot that swaps them: publishers serialize on a
 * mutex and replace the whole shared record, while readers load the current pointer without
 * waiting.
 */
#include "engine/session/dsx_override.h"

#include <utility>

namespace tindrale::engine {

DsxOverride DsxOverride::cleared(std::uint64_t previous_generation) {
    DsxOverride record;
    // Default members are already the cleared state, so only the generation needs setting.
    record.generation = previous_generation + 1;
    return record;
}

DsxOverrideSlot::DsxOverrideSlot() : current_(std::make_shared<const DsxOverride>()) {}

std::uint64_t DsxOverrideSlot::publish(DsxOverride next) {
    std::lock_guard lock(publish_mutex_);
    return store_after(current_.load()->generation, std::move(next));
}

std::optional<std::uint64_t> DsxOverrideSlot::publish_if_current(std::uint64_t expected_generation,
                                                                 DsxOverride next) {
    std::lock_guard lock(publish_mutex_);
    // The check runs under the same lock as the store, so no publish can slip in between them.
    if (current_.load()->generation != expected_generation) return std::nullopt;
    return store_after(expected_generation, std::move(next));
}

std::uint64_t DsxOverrideSlot::store_after(std::uint64_t generation, DsxOverride next) {
    next.generation = generation + 1;
    current_.store(std::make_shared<const DsxOverride>(std::move(next)));
    return generation + 1;
}

// A default record published with the next generation is exactly DsxOverride::cleared.
std::uint64_t DsxOverrideSlot::clear() { return publish(DsxOverride{}); }

}  // namespace tindrale::engine
