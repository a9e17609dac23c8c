#pragma once
// A virtual-controller backend for tests: it records the states it is given and hands back
// feedback that the test queues, as a game would send it. The factory stands in for both
// backends of the target switch, records every build and can refuse modes.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "engine/session/virtual_target.h"

namespace tindrale::fakes {

struct FakeBuild {
    config::EmulationMode mode = config::EmulationMode::None;
};

struct FakeTargetLog {
    std::mutex mutex;
    std::vector<FakeBuild> builds;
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

class FakeTargetFactory final : public engine::VigemConnection,
                                public engine::DualSenseBackend,
                                public std::enable_shared_from_this<FakeTargetFactory> {
public:
    explicit FakeTargetFactory(std::shared_ptr<FakeTargetLog> log) : log_(std::move(log)) {}

    // Modes that fail to build, as a missing driver would.
    std::set<config::EmulationMode> refused;

    engine::EmulationBackends backends() { return {shared_from_this(), shared_from_this()}; }

    Result<std::unique_ptr<engine::VirtualTarget>, engine::VirtualTargetError> plug_in(engine::VigemKind kind) override {
        return build(kind == engine::VigemKind::Xbox360 ? config::EmulationMode::Xbox360
                                                        : config::EmulationMode::DualShock4);
    }

    Result<std::unique_ptr<engine::VirtualTarget>, engine::VirtualTargetError> build(
        const engine::VirtualDualSenseIdentity&, const std::optional<std::array<std::uint8_t, 41>>&,
        std::shared_ptr<engine::BtAudioShared>) override {
        return build(config::EmulationMode::DualSense);
    }

private:
    Result<std::unique_ptr<engine::VirtualTarget>, engine::VirtualTargetError> build(config::EmulationMode mode) {
        {
            std::lock_guard lock(log_->mutex);
            log_->builds.push_back({mode});
        }
        if (refused.count(mode) != 0) return err(engine::VirtualTargetError::backend("refused"));
        return std::unique_ptr<engine::VirtualTarget>(std::make_unique<FakeTarget>(log_));
    }

    std::shared_ptr<FakeTargetLog> log_;
};

}  // namespace tindrale::fakes
