#pragma once
// A scripted HID transport: each read takes the next scripted step (a report, a time-out, the
// device going away, an error, a stop), feature reports answer from a table, and every write is
// recorded with the time the clock gave. Tests keep the script (shared state) while the
// transport itself is moved into a device.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid_transport.h"
#include "platform/stop_event.h"

namespace tindrale::fakes {

struct FakeHidStep {
    using Status = platform::HidReadResult::Status;

    Status status = Status::Timeout;
    std::vector<std::uint8_t> report;  // for Data
    platform::OsError error;           // for Failed
    // Runs when the step is taken, before the read returns (advance a fake clock, change a cell).
    std::function<void()> action;

    static FakeHidStep data(std::vector<std::uint8_t> bytes) { return {Status::Data, std::move(bytes)}; }
    static FakeHidStep timeout() { return {Status::Timeout}; }
    static FakeHidStep gone() { return {Status::Gone}; }
    static FakeHidStep stopped() { return {Status::Stopped}; }
    static FakeHidStep failed(std::string call, std::uint32_t code) {
        return {Status::Failed, {}, platform::OsError{std::move(call), code}};
    }
    FakeHidStep then(std::function<void()> f) && {
        action = std::move(f);
        return std::move(*this);
    }
};

struct FakeHidWrite {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point time;
    std::chrono::milliseconds timeout;
};

struct FakeHidScript {
    using Clock = std::chrono::steady_clock;

    // Read steps, taken front first.
    std::deque<FakeHidStep> reads;
    // What a read returns once the script is used up: by default the device is gone, so a
    // session under test ends by itself.
    FakeHidStep when_empty = FakeHidStep::gone();
    // Feature replies by report id: the bytes copied into the caller's buffer (at most its size),
    // or a system error code. An id without an entry fails with ERROR_GEN_FAILURE (31).
    std::map<std::uint8_t, std::vector<std::uint8_t>> features;
    std::map<std::uint8_t, std::uint32_t> feature_errors;
    // The result of every write (recorded all the same).
    platform::HidWriteResult write_result{};
    // The time recorded with each write; the steady clock unless a test sets its own.
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };

    // What the transport saw.
    std::vector<FakeHidWrite> writes;
    std::vector<std::chrono::milliseconds> read_timeouts;
    std::vector<std::uint8_t> feature_requests;  // ids, in order
    bool closed = false;                         // the transport was released

    mutable std::mutex mutex;

    void push(FakeHidStep step) {
        std::lock_guard lock(mutex);
        reads.push_back(std::move(step));
    }
    std::vector<FakeHidWrite> written() const {
        std::lock_guard lock(mutex);
        return writes;
    }
};

class FakeHidTransport final : public platform::HidTransport {
public:
    explicit FakeHidTransport(std::shared_ptr<FakeHidScript> script, std::shared_ptr<platform::StopEvent> stop = nullptr)
        : script_(std::move(script)), stop_(std::move(stop)) {}

    ~FakeHidTransport() override {
        std::lock_guard lock(script_->mutex);
        script_->closed = true;
    }

    platform::HidReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        using S = platform::HidReadResult::Status;
        FakeHidStep step;
        {
            std::lock_guard lock(script_->mutex);
            script_->read_timeouts.push_back(timeout);
            if (stop_ && stop_->is_signalled()) return {S::Stopped};
            if (script_->reads.empty()) {
                step = script_->when_empty;
            } else {
                step = std::move(script_->reads.front());
                script_->reads.pop_front();
            }
        }
        if (step.action) step.action();
        if (step.status == S::Stopped && stop_) stop_->signal();
        if (step.status != S::Data) return {step.status, 0, step.error};
        const std::size_t n = std::min(step.report.size(), buffer.size());
        std::copy_n(step.report.begin(), n, buffer.begin());
        return {S::Data, n};
    }

    platform::HidWriteResult write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
        std::lock_guard lock(script_->mutex);
        script_->writes.push_back({{report.begin(), report.end()}, script_->clock(), timeout});
        return script_->write_result;
    }

    Result<void, platform::OsError> get_feature(std::span<std::uint8_t> buffer) override {
        std::lock_guard lock(script_->mutex);
        const std::uint8_t id = buffer.empty() ? 0 : buffer[0];
        script_->feature_requests.push_back(id);
        if (auto e = script_->feature_errors.find(id); e != script_->feature_errors.end()) {
            return err(platform::OsError{"HidD_GetFeature", e->second});
        }
        const auto reply = script_->features.find(id);
        if (reply == script_->features.end()) return err(platform::OsError{"HidD_GetFeature", 31});
        std::copy_n(reply->second.begin(), std::min(reply->second.size(), buffer.size()), buffer.begin());
        return {};
    }

private:
    std::shared_ptr<FakeHidScript> script_;
    std::shared_ptr<platform::StopEvent> stop_;
};

}  // namespace tindrale::fakes
