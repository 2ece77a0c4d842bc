#include "commands/throttled_signal.hpp"

namespace zandori::commands {

ThrottledSignal::ThrottledSignal(std::chrono::milliseconds interval, Clock clock, Sleep sleep,
                                 std::function<void()> fire)
    : interval_(interval), clock_(std::move(clock)), sleep_(std::move(sleep)), fire_(std::move(fire)), thread_([this] {
          run();
      }) {}

ThrottledSignal::~ThrottledSignal() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ThrottledSignal::notify() {
    if (pending_.load(std::memory_order_relaxed)) return;
    if (pending_.exchange(true)) return;
    // Taking the lock orders this wake-up after the thread's check of `pending_`.
    { std::lock_guard guard(lock_); }
    wake_.notify_one();
}

void ThrottledSignal::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_.load(); });
        if (stopping_) return;
        lock.unlock();
        if (last_fired_) {
            const auto opens = *last_fired_ + interval_;
            const auto now = clock_();
            if (now < opens) sleep_(opens - now);
        }
        // Cleared before firing: whatever is notified from here on gets a call of its own.
        pending_.store(false);
        last_fired_ = clock_();
        fire_();
        lock.lock();
    }
}

}  // namespace zandori::commands
