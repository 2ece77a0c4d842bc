#pragma once
// The launcher's whole view of the webhook relay: start it once, then ask it
// which games are registered and what reached them lately. Everything else
// (routes, queue, forwarding) lives behind this header.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace webhook_relay {

inline constexpr std::uint16_t RELAY_PORT = 9870;

class GameRegistry;
class ActivityLog;

enum class DeliveryOutcome {
    delivered,    // the game took it (answered below 400)
    no_game,      // 404: nothing registered under the slug
    unreachable,  // 502: the game failed to take it and was dropped
    refused,      // 400, 403 or 413: not a webhook the relay accepts
    shed,         // 503: the relay's queue was full
};

// One webhook as the relay answered it. The body's content is never kept:
// it may carry viewers' names and messages.
struct DeliveryRecord {
    std::chrono::system_clock::time_point at;
    // Cut to ACTIVITY_NAME_LIMIT bytes; bytes that are not UTF-8 text show as '?'.
    std::string slug;
    std::string event;
    std::uint64_t body_bytes = 0;
    DeliveryOutcome outcome = DeliveryOutcome::delivered;
    // What the sender got from the relay.
    unsigned answered = 0;
    // The game's own answer; 0 when it gave none.
    unsigned game_status = 0;
    std::chrono::microseconds took{0};
};

// A registered game's tally since it registered. Renewals keep it; it starts
// again once the game unregisters or lets its registration expire.
struct GameActivity {
    std::string slug;
    std::chrono::system_clock::time_point registered_at;
    std::chrono::system_clock::time_point last_renewal;
    std::uint64_t delivered = 0;
    // Webhooks addressed to it that did not reach it.
    std::uint64_t failed = 0;
};

struct ActivitySnapshot {
    // Every webhook recorded since the start, also those the ring no longer holds.
    std::uint64_t recorded = 0;
    // Newest first, at most ACTIVITY_RING_SIZE.
    std::vector<DeliveryRecord> deliveries;
    // The games registered at the moment of the call, in no particular order.
    std::vector<GameActivity> games;
};

inline constexpr std::size_t ACTIVITY_RING_SIZE = 256;
inline constexpr std::size_t ACTIVITY_NAME_LIMIT = 64;
class StopSignal;

// Copies share the one registry. The relay's own threads hold references of
// their own, so dropping every handle does not stop the relay.
class RelayHandle {
public:
    RelayHandle(std::shared_ptr<GameRegistry> registry, std::shared_ptr<ActivityLog> activity,
                std::shared_ptr<StopSignal> stop);

    // The slugs of every entry present at the moment of the call, in no
    // particular order.
    std::vector<std::string> registered_slugs() const;

    // A copy: the relay goes on recording while the caller reads it.
    ActivitySnapshot recent_activity() const;

    // Stops taking connections: the listening socket is closed, so the port
    // is free and a game's next registration is refused. Connections already
    // open are still served. Returns once the port is closed (at most about
    // a second), and at once when it was never bound.
    void stop() const;

private:
    std::shared_ptr<GameRegistry> registry_;
    std::shared_ptr<ActivityLog> activity_;
    std::shared_ptr<StopSignal> stop_;
};

struct RelayOptions {
    // Only benchmarks, tests and the stand-alone executable change this; the
    // launcher always listens on RELAY_PORT. 0 asks the system for a free port.
    std::uint16_t port = RELAY_PORT;
    // Called on a relay thread after each webhook, registration or
    // unregistration is recorded. It runs in the delivery path: it must
    // return at once and never block.
    std::function<void()> on_activity;
};

// Returns as soon as the relay's threads are started; whether the port could
// be bound is reported only on the standard error stream.
RelayHandle start_relay();
RelayHandle start_relay(const RelayOptions& options);

}  // namespace webhook_relay
