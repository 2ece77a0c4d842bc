#pragma once
// Which games run and on which local port each takes webhooks. One lock,
// held for a single map operation only, never across network I/O or sleep.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "clock.hpp"

namespace webhook_relay {

struct GameEntry {
    std::uint16_t port;
    std::chrono::steady_clock::time_point registered_at;
};

class GameRegistry {
public:
    explicit GameRegistry(MonotonicClock clock);

    // Also renews: an existing slug gets the new port and a fresh lifetime.
    void register_game(const std::string& slug, std::uint16_t port);
    void unregister(const std::string& slug);
    std::optional<std::uint16_t> port_of(const std::string& slug) const;
    std::vector<std::string> registered_slugs() const;
    // Drops every entry whose age in whole seconds is ENTRY_LIFETIME or more.
    void sweep();

private:
    MonotonicClock clock_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, GameEntry> entries_;
};

}  // namespace webhook_relay
