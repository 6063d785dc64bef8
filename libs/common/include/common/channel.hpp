/*
 * Both ends hold one shared ChannelState, which channel() creates, and every field in it is read
 * and written under its mutex. The senders field counts live Sender handles and receiver_alive
 * records whether the Receiver exists, so each side learns of the other's departure through that
 * state. Sends and the last sender's exit wake the receiver with common::notify_all, because its
 * timed and untimed waits go through the process clock. Queued values outlive the senders and are
 * dropped only when the receiver closes.
 */
#pragma once
// A multi-producer, single-consumer channel. Senders are copyable; the
// receiver is unique. Sending fails once the receiver is gone (the value is
// handed back); the receiver sees the channel closed once every sender is
// gone and the queue is empty. Receives wait through the process clock.

#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/clock.hpp"

namespace common {

enum class TryRecvError { Empty, Disconnected };
enum class RecvTimeoutError { Timeout, Disconnected };
struct RecvError {};

template <class T>
struct SendError {
    T value;  // the value that could not be delivered
};

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<T> queue;
    // It starts at 1 because channel() makes exactly one Sender. Copies add to it through attach,
    // while moves hand over the state without counting.
    size_t senders = 1;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    // The moved-from handle is left with a null state_, so its detach does nothing and the count
    // stays the same.
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    // The old channel loses this sender before the new one gains it. The self-check matters
    // because detach resets state_.
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            detach();
            state_ = other.state_;
            attach();
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // The value is queued under the lock and waiters are woken after it is released. A value that
    // cannot be delivered is moved back to the caller inside SendError.
    [[nodiscard]] std::expected<void, SendError<T>> send(T value) const {
        {
            std::lock_guard g(state_->mutex);
            if (!state_->receiver_alive) {
                return std::unexpected(SendError<T>{std::move(value)});
            }
            state_->queue.push_back(std::move(value));
        }
        common::notify_all(state_->cv);
        return {};
    }

    /// True while the receiving end exists.
    bool is_connected() const {
        std::lock_guard g(state_->mutex);
        return state_->receiver_alive;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

    void attach() {
        if (state_) {
            std::lock_guard g(state_->mutex);
            ++state_->senders;
        }
    }
    void detach() {
        if (!state_) {
            return;
        }
        bool last = false;
        {
            std::lock_guard g(state_->mutex);
            last = --state_->senders == 0;
        }
        // Only the last departure needs a wake-up, since only then can senders == 0 make a waiting
        // receiver's predicate true.
        if (last) {
            common::notify_all(state_->cv);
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
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    [[nodiscard]] std::expected<T, TryRecvError> try_recv() {
        std::lock_guard g(state_->mutex);
        if (!state_->queue.empty()) {
            return pop();
        }
        // Values still queued are delivered after every sender is gone, so Disconnected appears
        // only once the queue is empty.
        return std::unexpected(state_->senders == 0 ? TryRecvError::Disconnected
                                                    : TryRecvError::Empty);
    }

    [[nodiscard]] std::expected<T, RecvTimeoutError> recv_timeout(Clock::duration timeout) {
        std::unique_lock lock(state_->mutex);
        auto ready = [this] { return !state_->queue.empty() || state_->senders == 0; };
        // The result of wait_for is ignored and the queue is checked again instead. A wait cut
        // short by a clock being replaced reports Timeout unless a value or a disconnect arrived.
        clock()->wait_for(state_->cv, lock, timeout, ready);
        if (!state_->queue.empty()) {
            return pop();
        }
        return std::unexpected(state_->senders == 0 ? RecvTimeoutError::Disconnected
                                                    : RecvTimeoutError::Timeout);
    }

    /// Blocks until a value arrives or every sender is gone.
    [[nodiscard]] std::expected<T, RecvError> recv() {
        std::unique_lock lock(state_->mutex);
        // Unlike recv_timeout, this wait keeps going across clock replacements, so it returns only
        // once a value is queued or the senders are all gone.
        common::wait(state_->cv, lock,
                     [this] { return !state_->queue.empty() || state_->senders == 0; });
        if (!state_->queue.empty()) {
            return pop();
        }
        return std::unexpected(RecvError{});
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

    T pop() {
        T v = std::move(state_->queue.front());
        state_->queue.pop_front();
        return v;
    }
    void close() {
        if (!state_) {
            return;
        }
        // Clearing receiver_alive makes every later send fail and hand its value back. Close does
        // not notify, since nothing waits on the sending side.
        std::deque<T> dropped;
        {
            std::lock_guard g(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);  // destroyed outside the lock
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    // Neither constructor touches the counters, which matches senders starting at 1 and
    // receiver_alive starting true.
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace common
