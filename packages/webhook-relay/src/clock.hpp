#pragma once
// Expiry depends on time, so the registry reads it through this seam: tests
// hand in a clock they move by hand instead of sleeping for half a minute.
#include <chrono>
#include <functional>

namespace webhook_relay {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

inline MonotonicClock system_monotonic_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace webhook_relay
