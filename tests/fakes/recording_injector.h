#pragma once
// An input injector that records every batch instead of sending it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/input_injection.h"

namespace tindrale::fakes {

class RecordingInjector final : public platform::InputInjector {
public:
    using Batch = std::vector<platform::InputEvent>;

    std::uint32_t send(std::span<const platform::InputEvent> batch) override {
        std::lock_guard lock(mutex_);
        batches_.emplace_back(batch.begin(), batch.end());
        return accept_ ? *accept_ : static_cast<std::uint32_t>(batch.size());
    }

    // Makes every later batch report `count` accepted events (a rejecting system).
    void set_accepted(std::optional<std::uint32_t> count) {
        std::lock_guard lock(mutex_);
        accept_ = count;
    }

    std::vector<Batch> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }

    std::vector<Batch> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(batches_, {});
    }

    void clear() {
        std::lock_guard lock(mutex_);
        batches_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Batch> batches_;
    std::optional<std::uint32_t> accept_;
};

}  // namespace tindrale::fakes
