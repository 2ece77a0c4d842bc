#include "shell/main_thread_queue.hpp"

#include <utility>

namespace zandori::shell {

void MainThreadQueue::post(std::function<void()> work) {
    std::lock_guard guard(lock_);
    waiting_.push_back(std::move(work));
}

std::size_t MainThreadQueue::drain() {
    std::deque<std::function<void()>> taken;
    {
        std::lock_guard guard(lock_);
        taken.swap(waiting_);
    }
    // Run unlocked: a piece of work may post more.
    for (auto& work : taken) work();
    return taken.size();
}

}  // namespace zandori::shell
