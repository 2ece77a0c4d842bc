/*
 * Sends install progress as an "install-progress" event and decides when a download is due another
 * one. Throttle remembers the time and byte count of the last report; due compares them with the
 * current ones, and restart replaces them without reporting.
 */
#include "install/progress.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace zandori::install {

namespace {
constexpr double interval_seconds = 0.15;
}

void emit_progress(EventEmitter& events, std::string_view slug, std::string_view phase, std::uint64_t downloaded,
                   std::uint64_t total, std::uint64_t bps) {
    nlohmann::ordered_json payload;
    payload["slug"] = std::string(slug);
    payload["phase"] = std::string(phase);
    payload["downloaded"] = downloaded;
    payload["total"] = total;
    payload["bps"] = bps;
    events.emit("install-progress", payload);
}

std::uint64_t bytes_per_second(double bytes, double seconds) {
    double rate = bytes / seconds;
    if (std::isnan(rate) || rate <= 0) return 0;
    // 2^64 is exactly representable; anything at or past it saturates.
    if (rate >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rate);
}

Throttle::Throttle(Clock clock) : clock_(std::move(clock)), last_time_(clock_()) {}

std::optional<std::uint64_t> Throttle::due(std::uint64_t downloaded) {
    auto now = clock_();
    // A clock that steps back counts as no time passed. With the check below, due never divides by
    // zero.
    double elapsed = now < last_time_ ? 0.0 : std::chrono::duration<double>(now - last_time_).count();
    if (elapsed < interval_seconds) return std::nullopt;
    double fresh = downloaded >= last_count_ ? static_cast<double>(downloaded - last_count_) : 0.0;
    std::uint64_t bps = bytes_per_second(fresh, elapsed);
    // Moved on only when a rate is returned, so bytes from calls turned down still count: 500,000
    // bytes over 0.25 s give 2,000,000.
    last_count_ = downloaded;
    last_time_ = now;
    return bps;
}

void Throttle::restart(std::uint64_t downloaded) {
    last_count_ = downloaded;
    last_time_ = clock_();
}

}  // namespace zandori::install
