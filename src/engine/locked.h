/*
 * Keeps one value behind a mutex; with() holds the lock only while the callable runs and returns
 * the callable's result.
 */
#pragma once

#include <mutex>
#include <utility>

namespace tindrale::engine {

// A value behind its own short-held lock.
template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    template <class F>
    auto with(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    // Returns a copy of the value taken under the lock.
    T get() const { return with([](const T& v) { return v; }); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace tindrale::engine
