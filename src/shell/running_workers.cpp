/*
 * Keeps a locked count; each started() needs exactly one ended().
 */
#include "shell/running_workers.hpp"

namespace zandori::shell {

void RunningWorkers::started() {
    std::lock_guard guard(lock_);
    ++running_;
}

void RunningWorkers::ended() {
    {
        std::lock_guard guard(lock_);
        --running_;
    }
    idle_.notify_all();
}

std::size_t RunningWorkers::wait_until_idle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(lock_);
    // The count is checked again on each wake-up, so earlier endings don't finish the wait.
    idle_.wait_until(guard, deadline, [this] { return running_ == 0; });
    return running_;
}

}  // namespace zandori::shell
