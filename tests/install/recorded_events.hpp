#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/events.hpp"

namespace fixtures {

struct Progress {
    std::string slug, phase;
    std::uint64_t downloaded, total, bps;
    bool operator==(const Progress&) const = default;
};

// Keeps every install-progress event, and the payload's member order.
class RecordedEvents : public zandori::EventEmitter {
public:
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        std::lock_guard lock(lock_);
        names.emplace_back(event);
        std::string keys;
        for (auto it = payload.begin(); it != payload.end(); ++it) keys += it.key() + ",";
        member_orders.push_back(keys);
        progress.push_back({payload.at("slug"), payload.at("phase"), payload.at("downloaded"), payload.at("total"),
                            payload.at("bps")});
    }
    // What arrived so far, for a test that watches an install on another thread.
    std::vector<Progress> snapshot() {
        std::lock_guard lock(lock_);
        return progress;
    }
    std::vector<std::string> names, member_orders;
    std::vector<Progress> progress;

private:
    std::mutex lock_;
};

// A monotonic clock that moves by `step` each time it is read.
struct SteppingClock {
    std::chrono::steady_clock::duration step;
    std::chrono::steady_clock::time_point now{};
    std::chrono::steady_clock::time_point operator()() { return now += step; }
};

}  // namespace fixtures
