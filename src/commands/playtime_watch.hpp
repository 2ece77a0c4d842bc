#pragma once
// Looks at the running games every few seconds on a thread of its own and
// hands each look to a PlaytimeTracker, until it is destroyed.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/playtime.hpp"

namespace zandori::commands {

class PlaytimeWatch {
public:
    using Running = std::function<std::vector<std::string>()>;

    PlaytimeWatch(std::shared_ptr<PlaytimeTracker> tracker, Running running, std::chrono::milliseconds every);
    ~PlaytimeWatch();
    PlaytimeWatch(const PlaytimeWatch&) = delete;
    PlaytimeWatch& operator=(const PlaytimeWatch&) = delete;

    const std::shared_ptr<PlaytimeTracker>& tracker() const { return tracker_; }

private:
    void run();

    const std::shared_ptr<PlaytimeTracker> tracker_;
    const Running running_;
    const std::chrono::milliseconds every_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zandori::commands
