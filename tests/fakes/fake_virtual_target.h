#pragma once
// A virtual-controller backend for tests: it records the states it is given and hands back
// feedback that the test queues, as a game would send it. The factory records every build and
// can refuse modes.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "engine/virtual_target.h"

namespace tindrale::fakes {

struct FakeTargetLog {
    std::mutex mutex;
    std::vector<engine::TargetRequest> builds;
    std::vector<engine::PadState> submitted;
    std::deque<engine::TargetFeedback> feedback;  // taken front first
    int live = 0;                                 // backends not yet released

    void queue(engine::TargetFeedback f) {
        std::lock_guard lock(mutex);
        feedback.push_back(std::move(f));
    }
};

class FakeTarget final : public engine::VirtualTarget {
public:
    explicit FakeTarget(std::shared_ptr<FakeTargetLog> log) : log_(std::move(log)) {
        std::lock_guard lock(log_->mutex);
        ++log_->live;
    }
    ~FakeTarget() override {
        std::lock_guard lock(log_->mutex);
        --log_->live;
    }

    Result<void, engine::VirtualTargetError> submit_state(const engine::PadState& state) override {
        std::lock_guard lock(log_->mutex);
        log_->submitted.push_back(state);
        return {};
    }

    std::optional<engine::TargetFeedback> take_feedback() override {
        std::lock_guard lock(log_->mutex);
        if (log_->feedback.empty()) return std::nullopt;
        engine::TargetFeedback f = std::move(log_->feedback.front());
        log_->feedback.pop_front();
        return f;
    }

private:
    std::shared_ptr<FakeTargetLog> log_;
};

class FakeTargetFactory final : public engine::TargetFactory {
public:
    explicit FakeTargetFactory(std::shared_ptr<FakeTargetLog> log) : log_(std::move(log)) {}

    // Modes that fail to build, as a missing driver would.
    std::set<config::EmulationMode> refused;

    Result<std::unique_ptr<engine::VirtualTarget>, engine::VirtualTargetError> build(
        const engine::TargetRequest& request) override {
        {
            std::lock_guard lock(log_->mutex);
            log_->builds.push_back(request);
        }
        if (refused.count(request.mode) != 0) return err(engine::VirtualTargetError{"refused"});
        return std::unique_ptr<engine::VirtualTarget>(std::make_unique<FakeTarget>(log_));
    }

private:
    std::shared_ptr<FakeTargetLog> log_;
};

}  // namespace tindrale::fakes
