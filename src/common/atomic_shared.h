#pragma once
// A slot holding an immutable record that is replaced as a whole. Readers take a reference that
// keeps the loaded record alive after a later store; they never wait on a lock held by a writer.

#include <atomic>
#include <memory>
#include <utility>

namespace tindrale::common {

template <class T>
class AtomicShared {
public:
    AtomicShared() = default;
    explicit AtomicShared(std::shared_ptr<const T> initial) : ptr_(std::move(initial)) {}
    AtomicShared(const AtomicShared&) = delete;
    AtomicShared& operator=(const AtomicShared&) = delete;

    std::shared_ptr<const T> load() const { return ptr_.load(std::memory_order_acquire); }
    void store(std::shared_ptr<const T> next) { ptr_.store(std::move(next), std::memory_order_release); }
    std::shared_ptr<const T> exchange(std::shared_ptr<const T> next) {
        return ptr_.exchange(std::move(next), std::memory_order_acq_rel);
    }

private:
    std::atomic<std::shared_ptr<const T>> ptr_;
};

}  // namespace tindrale::common
