#pragma once
// The bounded hand-over from the server thread to the relay workers.
//
// A place is reserved when a request's header has arrived, before its body
// is read: the shed decision must be made without reading the body, yet a
// worker must never wait on a slow sender. The body is read while the place
// is held and the request joins the line once it is complete.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace webhook_relay {

template <typename T>
class RequestQueue {
public:
    // Every place exists from the start, so joining the line never
    // allocates and cannot fail once a place is reserved.
    explicit RequestQueue(std::size_t capacity) : capacity_(capacity), items_(capacity) {}

    // Never waits: false means every place is taken.
    bool try_reserve() {
        std::lock_guard guard(lock_);
        if (held_ >= capacity_) return false;
        ++held_;
        return true;
    }

    // Gives back a place whose request will never arrive.
    void cancel_reservation() {
        std::lock_guard guard(lock_);
        --held_;
    }

    void push_reserved(T item) noexcept {
        {
            std::lock_guard guard(lock_);
            items_[(first_ + count_) % capacity_].emplace(std::move(item));
            ++count_;
        }
        ready_.notify_one();
    }

    // Workers share the consuming end under one lock, held while waiting, so
    // one worker waits at the queue and requests leave in queue order.
    // Nothing means the queue was closed and is empty.
    std::optional<T> pop() {
        std::lock_guard consumer(consumer_lock_);
        std::unique_lock guard(lock_);
        ready_.wait(guard, [this] { return count_ > 0 || closed_; });
        if (count_ == 0) return std::nullopt;
        std::optional<T> item = std::move(items_[first_]);
        items_[first_].reset();
        first_ = (first_ + 1) % capacity_;
        --count_;
        --held_;
        return item;
    }

    void close() {
        {
            std::lock_guard guard(lock_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    const std::size_t capacity_;
    std::mutex consumer_lock_;
    std::mutex lock_;
    std::condition_variable ready_;
    // A ring: `count_` waiting requests from `first_` on.
    std::vector<std::optional<T>> items_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::size_t held_ = 0;
    bool closed_ = false;
};

}  // namespace webhook_relay
