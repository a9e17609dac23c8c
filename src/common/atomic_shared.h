#pragma once
// A slot holding an immutable record that is replaced as a whole. Readers take a reference that
// keeps the loaded record alive after a later store. The slot is held only while one pointer is
// copied or swapped, never while a record is built or destroyed, so a reader waits at most for a
// few instructions of a writer.
//
// Not std::atomic<std::shared_ptr>: libstdc++ 12 releases its internal lock with relaxed order
// in load(), which leaves the pointer read unordered against the next writer (ThreadSanitizer
// reports it as a race). This spin lock has the acquire/release pairs the model requires.

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace tindrale::common {

template <class T>
class AtomicShared {
public:
    AtomicShared() = default;
    explicit AtomicShared(std::shared_ptr<const T> initial) : ptr_(std::move(initial)) {}
    AtomicShared(const AtomicShared&) = delete;
    AtomicShared& operator=(const AtomicShared&) = delete;

    std::shared_ptr<const T> load() const {
        Guard guard(lock_);
        return ptr_;
    }

    // The replaced record is released after the slot is free again.
    void store(std::shared_ptr<const T> next) { exchange(std::move(next)); }

    std::shared_ptr<const T> exchange(std::shared_ptr<const T> next) {
        {
            Guard guard(lock_);
            ptr_.swap(next);
        }
        return next;
    }

private:
    class Guard {
    public:
        explicit Guard(std::atomic_flag& flag) : flag_(flag) {
            unsigned spins = 0;
            while (flag_.test_and_set(std::memory_order_acquire)) {
                // The holder only copies or swaps a pointer; yield in case it was preempted.
                if (++spins >= 64) std::this_thread::yield();
            }
        }
        ~Guard() { flag_.clear(std::memory_order_release); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::atomic_flag& flag_;
    };

    mutable std::atomic_flag lock_;  // clear on construction (C++20)
    std::shared_ptr<const T> ptr_;
};

}  // namespace tindrale::common
