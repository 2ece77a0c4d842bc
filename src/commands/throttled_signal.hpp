#pragma once
// Turns a stream of "something happened" into at most one call per interval,
// the last one always following the last notification. Notifying never
// blocks and, while a call is already due, costs one atomic read: the relay
// notifies from its delivery path.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zandori::commands {

class ThrottledSignal {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sleep = std::function<void(std::chrono::steady_clock::duration)>;

    // `fire` runs on the signal's own thread.
    ThrottledSignal(std::chrono::milliseconds interval, Clock clock, Sleep sleep, std::function<void()> fire);
    ~ThrottledSignal();
    ThrottledSignal(const ThrottledSignal&) = delete;
    ThrottledSignal& operator=(const ThrottledSignal&) = delete;

    void notify();

private:
    void run();

    const std::chrono::milliseconds interval_;
    const Clock clock_;
    const Sleep sleep_;
    const std::function<void()> fire_;
    std::atomic<bool> pending_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_fired_;
    std::thread thread_;
};

}  // namespace zandori::commands
