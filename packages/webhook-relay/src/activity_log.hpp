#pragma once
// What reached the games lately: a fixed ring of the last webhooks and each
// game's tally. Written once per webhook under one short lock that is never
// held across I/O; the ring's strings keep their capacity, so after the
// first few hundred webhooks a recording allocates nothing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "clock.hpp"
#include "kept_bodies.hpp"
#include "webhook_relay/relay.hpp"

namespace webhook_relay {

struct Delivery {
    std::string_view slug;
    std::string_view event;
    std::uint64_t body_bytes;
    DeliveryOutcome outcome;
    unsigned answered;
    unsigned game_status;
    std::chrono::microseconds took;
    bool test = false;
    bool cloud = false;
};

class ActivityLog {
public:
    // `on_record` runs after each webhook, registration and unregistration is
    // recorded, outside the lock.
    ActivityLog(MonotonicClock clock, std::function<void()> on_record);

    // `keep`: the webhook to hold for sending again, when it fits; built
    // by the caller, outside the lock.
    void record(const Delivery& delivery, std::optional<KeptWebhook> keep = std::nullopt);

    std::optional<KeptWebhook> kept_webhook(std::uint64_t id) const;
    void forget_kept_bodies();

    // A first registration, or one after the last has ended, starts a fresh tally.
    void game_registered(const std::string& slug);
    void game_unregistered(const std::string& slug);
    // Ends the tallies of games not renewed for ENTRY_LIFETIME, by the same
    // rule as the registry's expiry. A game dropped after a failed delivery
    // keeps its tally until then, so one that registers again shows the failure.
    void sweep();

    // Deliveries newest first; games: every tally not yet ended.
    ActivitySnapshot snapshot() const;

private:
    struct Tally {
        GameActivity shown;
        std::chrono::steady_clock::time_point renewed;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    MonotonicClock clock_;
    std::function<void()> on_record_;
    mutable std::mutex lock_;
    std::vector<DeliveryRecord> ring_;
    std::uint64_t recorded_ = 0;
    KeptBodies kept_{ACTIVITY_RING_SIZE, KEPT_BODIES_LIMIT, KEPT_BODY_LIMIT};
    std::unordered_map<std::string, Tally, NameHash, std::equal_to<>> tallies_;
};

// Up to ACTIVITY_NAME_LIMIT bytes of a name taken from a url, cut at a
// character boundary; names that are not UTF-8 text keep their ASCII bytes
// and show '?' for the rest.
void assign_shown_name(std::string& shown, std::string_view name);

}  // namespace webhook_relay
