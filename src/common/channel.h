#pragma once
// Bounded multi-producer channel. Producers that must never block use try_send, which drops the
// message when the queue is full or the receiver is gone. The channel is closed when every sender
// or the receiver has been dropped; a receiver still drains what was queued before.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tindrale::common {

enum class SendError { Full, Closed };

namespace detail {

// Wakes a thread blocked in `select` when any of the channels it watches changes.
struct Waker {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;

    void wake() {
        {
            std::lock_guard lock(mutex);
            signalled = true;
        }
        cv.notify_all();
    }
};

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t cap) : capacity(cap) {}

    std::mutex mutex;
    std::condition_variable readable;
    std::deque<T> queue;
    std::size_t capacity;
    std::size_t senders = 1;
    bool receiver_alive = true;
    std::vector<std::shared_ptr<Waker>> wakers;

    // Called with the mutex held.
    void notify_locked() {
        for (auto& w : wakers) w->wake();
    }
    bool closed_locked() const { return senders == 0 || !receiver_alive; }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender(const Sender& other) : state_(other.state_) { add_ref(); }
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            release();
            state_ = other.state_;
            add_ref();
        }
        return *this;
    }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { release(); }

    // Never waits. On failure the message is dropped.
    std::optional<SendError> try_send(T value) {
        if (!state_) return SendError::Closed;
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return SendError::Closed;
        if (state_->queue.size() >= state_->capacity) return SendError::Full;
        state_->queue.push_back(std::move(value));
        state_->readable.notify_one();
        state_->notify_locked();
        return std::nullopt;
    }

    bool is_closed() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

    void add_ref() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void release() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->senders == 0) {
                state_->readable.notify_all();
                state_->notify_locked();
            }
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { release(); }

    // Blocks until a message arrives; nullopt once the channel is closed and drained.
    std::optional<T> recv() {
        std::unique_lock lock(state_->mutex);
        state_->readable.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop_locked();
    }

    // Waits at most `timeout`; nullopt on time-out or when closed and drained.
    std::optional<T> recv_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(state_->mutex);
        state_->readable.wait_for(lock, timeout,
                                  [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop_locked();
    }

    std::optional<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        return pop_locked();
    }

    // True when every sender is gone and nothing is left to receive.
    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0 && state_->queue.empty();
    }

    // True when a receive would not wait: a message is queued or the channel is closed.
    bool ready() const {
        std::lock_guard lock(state_->mutex);
        return !state_->queue.empty() || state_->senders == 0;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
    template <class... R>
    friend std::optional<std::size_t> select(std::chrono::milliseconds, R&...);
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

    std::optional<T> pop_locked() {
        if (state_->queue.empty()) return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    void attach(const std::shared_ptr<detail::Waker>& w) {
        std::lock_guard lock(state_->mutex);
        state_->wakers.push_back(w);
    }
    void detach(const std::shared_ptr<detail::Waker>& w) {
        std::lock_guard lock(state_->mutex);
        std::erase(state_->wakers, w);
    }

    void release() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            state_->queue.clear();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

// Waits until one of the receivers is ready (a message queued or closed) and returns the index
// of the first ready one, in argument order; nullopt after `timeout`.
template <class... R>
std::optional<std::size_t> select(std::chrono::milliseconds timeout, R&... receivers) {
    auto waker = std::make_shared<detail::Waker>();
    (receivers.attach(waker), ...);
    const auto first_ready = [&]() -> std::optional<std::size_t> {
        std::size_t index = 0;
        std::optional<std::size_t> found;
        ((found || !receivers.ready() ? void(++index) : void(found = index)), ...);
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<std::size_t> result;
    for (;;) {
        if ((result = first_ready())) break;
        std::unique_lock lock(waker->mutex);
        if (!waker->signalled && waker->cv.wait_until(lock, deadline) == std::cv_status::timeout &&
            !waker->signalled) {
            lock.unlock();
            result = first_ready();
            break;
        }
        waker->signalled = false;
    }
    (receivers.detach(waker), ...);
    return result;
}

}  // namespace tindrale::common
