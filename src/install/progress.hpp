#pragma once
// The install-progress event and the throttle that spaces "download" events.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/events.hpp"

namespace zandori::install {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Fire-and-forget: sending never affects the install.
void emit_progress(EventEmitter& events, std::string_view slug, std::string_view phase, std::uint64_t downloaded,
                   std::uint64_t total, std::uint64_t bps);

// `bytes / seconds` truncated toward zero; negative and not-a-number give 0,
// values past the range give the largest one.
std::uint64_t bytes_per_second(double bytes, double seconds);

// Lets a "download" event through at most every 0.15 s, with the plain average
// rate over the interval since the previous one.
class Throttle {
public:
    explicit Throttle(Clock clock);

    // Called after each read that returned bytes: the rate to report, or none
    // when the last event is too recent.
    std::optional<std::uint64_t> due(std::uint64_t downloaded);

    // Counts the next interval from now and `downloaded`, after a pause.
    void restart(std::uint64_t downloaded);

private:
    Clock clock_;
    std::chrono::steady_clock::time_point last_time_;
    std::uint64_t last_count_ = 0;
};

}  // namespace zandori::install
