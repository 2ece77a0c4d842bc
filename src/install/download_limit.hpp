#pragma once
// The user's cap on the package download rate, and the pacing that keeps a
// download under it. Only packages are paced, never the launcher's own update.
#include <chrono>
#include <cstdint>

#include "base/result.hpp"

namespace zandori::install {

// Bytes per second; 0 when there is no limit. Read once from the app data
// folder's download-settings.json; absent or unreadable reads as 0.
std::uint64_t download_limit();

// The limits a user can set, from 0.1 to 1000 MB/s: a slower one would
// hold a game's download for days, a faster one limits nothing.
constexpr std::uint64_t slowest_download_limit = 100'000;
constexpr std::uint64_t fastest_download_limit = 1'000'000'000;

// Takes effect at once, also for a download that is running, and is kept
// for the next start. A limit other than 0 outside the range above is
// refused: "speed limit refused: <n> bytes per second is outside 0.1 to
// 1000 MB/s (100000 to 1000000000 bytes per second, or 0 for none)".
Result<void> set_download_limit(std::uint64_t bytes_per_second);

class RateLimiter {
public:
    using Time = std::chrono::steady_clock::time_point;

    // How long to wait, after `bytes` more arrived at `now`, for the rate to
    // stay within `limit` bytes per second (0: no limit, no wait). Idle time
    // earns no credit beyond a second, so a resumed download cannot burst.
    std::chrono::steady_clock::duration owed(std::uint64_t bytes, Time now, std::uint64_t limit);

    // Starts the count afresh, after a pause or a reconnection.
    void restart() { started_ = false; }

private:
    bool started_ = false;
    std::uint64_t limit_ = 0;
    Time start_{};
    std::uint64_t bytes_ = 0;
};

}  // namespace zandori::install
