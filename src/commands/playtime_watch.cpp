/*
 * Runs a thread that asks for the running slugs, passes them to the tracker, and then sleeps until
 * the interval ends or the destructor wakes it. A failed look is logged and the loop goes on.
 */
#include "commands/playtime_watch.hpp"

#include "logging/log.hpp"

namespace zandori::commands {

PlaytimeWatch::PlaytimeWatch(std::shared_ptr<PlaytimeTracker> tracker, Running running,
                             std::chrono::milliseconds every)
    : tracker_(std::move(tracker)), running_(std::move(running)), every_(every), thread_([this] { run(); }) {}

PlaytimeWatch::~PlaytimeWatch() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PlaytimeWatch::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        // The lock is dropped during a look so that the destructor can set the flag meanwhile; its
        // join still waits for that look to finish.
        guard.unlock();
        if (auto observed = tracker_->observe(running_()); !observed) {
            logging::warn("zandori::playtime", observed.error());
        }
        guard.lock();
        wake_.wait_for(guard, every_, [this] { return stopping_; });
    }
}

}  // namespace zandori::commands
