#pragma once
// The bounded hand-over from the server thread to the relay workers.
//
// A place is reserved when a request's header has arrived, before its body
// is read: the shed decision must be made without reading the body, yet a
// worker must never wait on a slow sender. The body is read while the place
// is held and the request joins the line once it is complete.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace webhook_relay {

template <typename T>
class RequestQueue {
public:
    explicit RequestQueue(std::size_t capacity) : capacity_(capacity) {}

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

    void push_reserved(T item) {
        {
            std::lock_guard guard(lock_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    // Workers share the consuming end under one lock, held while waiting, so
    // one worker waits at the queue and requests leave in queue order.
    // Nothing means the queue was closed and is empty.
    std::optional<T> pop() {
        std::lock_guard consumer(consumer_lock_);
        std::unique_lock guard(lock_);
        ready_.wait(guard, [this] { return !items_.empty() || closed_; });
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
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
    std::deque<T> items_;
    std::size_t held_ = 0;
    bool closed_ = false;
};

}  // namespace webhook_relay
