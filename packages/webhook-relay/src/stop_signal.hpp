#pragma once
// The launcher's request, as it closes, that the relay stop taking
// connections, and the server thread's answer once its port is closed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace webhook_relay {

class StopSignal {
public:
    void request() { requested_.store(true); }
    bool requested() const { return requested_.load(); }

    // From the server thread: the port is closed, or was never bound.
    void listener_closed() {
        {
            std::lock_guard guard(lock_);
            closed_ = true;
        }
        done_.notify_all();
    }

    bool wait_closed(std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        return done_.wait_for(guard, limit, [this] { return closed_; });
    }

private:
    std::atomic<bool> requested_{false};
    std::mutex lock_;
    std::condition_variable done_;
    bool closed_ = false;
};

}  // namespace webhook_relay
