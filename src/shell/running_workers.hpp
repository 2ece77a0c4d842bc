#pragma once
// Counts the commands running on workers of their own, so that closing can
// wait for them instead of destroying what they still use.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zandori::shell {

class RunningWorkers {
public:
    void started();
    void ended();

    // Waits until none runs or `deadline` passes; answers how many still run.
    std::size_t wait_until_idle(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex lock_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

}  // namespace zandori::shell
