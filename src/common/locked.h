#pragma once
// A value shared between threads behind its own short-held lock.

#include <mutex>
#include <utility>

namespace tindrale::common {

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    // Runs `f` on the value under the lock and returns what it returns.
    template <class F>
    auto update(F&& f) {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    template <class F>
    auto update(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    T read() const { return update([](const T& v) { return v; }); }
    void set(T value) {
        update([&](T& v) { v = std::move(value); });
    }
    // The value, leaving a default one in its place. Swapped out rather than exchanged: GCC 12 at
    // -O2 misreads the move-assignment of an exchange into an optional as a read of uninitialised
    // memory.
    T take() {
        T taken{};
        update([&](T& v) {
            using std::swap;
            swap(taken, v);
        });
        return taken;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace tindrale::common
