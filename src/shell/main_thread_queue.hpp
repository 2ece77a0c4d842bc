#pragma once
// Work for the window's thread from any thread. The work waits here, in the
// process's own memory; what wakes the window's thread carries nothing, so
// nobody outside the process can hand it something to run.
#include <deque>
#include <functional>
#include <mutex>

namespace zandori::shell {

class MainThreadQueue {
public:
    // Queues `work` for the next drain. Each post gets a wake-up of its own:
    // one that is lost (a full message queue) leaves nothing behind for good.
    void post(std::function<void()> work);

    // Runs, in the order they were posted, the pieces of work queued when it
    // starts; work they post waits for the next wake-up. Answers how many ran.
    std::size_t drain();

private:
    std::mutex lock_;
    std::deque<std::function<void()>> waiting_;
};

}  // namespace zandori::shell
