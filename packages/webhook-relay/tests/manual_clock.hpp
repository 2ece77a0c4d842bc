#pragma once
// Time that moves only when the test says so, for what expires or ages.
#include <atomic>
#include <chrono>
#include <memory>

#include "clock.hpp"

namespace relay_test {

// Read from a relay's own threads while the test moves it.
struct ManualClock {
    using TimePoint = std::chrono::steady_clock::time_point;
    std::shared_ptr<std::atomic<TimePoint>> now =
        std::make_shared<std::atomic<TimePoint>>(TimePoint{} + std::chrono::seconds(1000));

    webhook_relay::MonotonicClock reader() const {
        return [now = now] { return now->load(); };
    }
    void advance(std::chrono::steady_clock::duration by) { now->store(now->load() + by); }
};

}  // namespace relay_test
