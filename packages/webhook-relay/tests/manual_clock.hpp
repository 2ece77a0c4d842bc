#pragma once
// Time that moves only when the test says so, for what expires or ages.
#include <chrono>
#include <memory>

#include "clock.hpp"

namespace relay_test {

struct ManualClock {
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} +
                                                                std::chrono::seconds(1000));

    webhook_relay::MonotonicClock reader() const {
        return [now = now] { return *now; };
    }
    void advance(std::chrono::steady_clock::duration by) { *now += by; }
};

}  // namespace relay_test
