#pragma once
// The launcher's whole view of the webhook relay: start it once, then ask it
// which games are registered and what reached them lately. Everything else
// (routes, queue, forwarding) lives behind this header.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// One webhook as the relay answered it. The record never holds the body's
// content: it may carry viewers' names and messages. A copy of the body is
// kept apart, in memory only and within KEPT_BODIES_LIMIT, so that it can
// be sent again (`RelayHandle::kept_webhook`).
struct DeliveryRecord {
    // Counts every webhook from 1: the handle by which its body is found.
    std::uint64_t id = 0;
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
    // Its sender marked it with TEST_MARK_HEADER: a rehearsal, not a viewer.
    bool test = false;
    // Marked with CLOUD_MARK_HEADER: carried by the launcher from the streamer's
    // address on the backend.
    bool cloud = false;
    // Its body is still held and can be sent again.
    bool body_kept = false;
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

// The bodies of recent webhooks are held for sending again, never written
// anywhere: only those of webhooks still in the activity ring, at most this
// many bytes of them in all, the oldest dropped first, and none larger than
// KEPT_BODY_LIMIT.
inline constexpr std::size_t KEPT_BODIES_LIMIT = 8 * 1024 * 1024;
inline constexpr std::size_t KEPT_BODY_LIMIT = 64 * 1024;

// A request header ("X-Relay-Test: 1") that marks a webhook as a test in
// the record. It changes nothing of the delivery: the game gets the same
// POST as for any other webhook.
inline constexpr std::string_view TEST_MARK_HEADER = "X-Relay-Test";

// Likewise ("X-Relay-Cloud: 1") for a webhook the launcher carries from the
// streamer's address on the backend; the delivery is the same.
inline constexpr std::string_view CLOUD_MARK_HEADER = "X-Relay-Cloud";

// A kept webhook, as its sender addressed it.
struct KeptWebhook {
    std::string slug;
    // The event path after the slug, query string included.
    std::string event_path;
    std::string body;
};

enum class TestSendOutcome {
    answered,    // the relay answered; see `answered`
    bad_slug,    // not a name a test may address
    bad_event,   // likewise for the event path
    relay_down,  // the relay does not listen
    no_answer,   // the relay took the request but gave no answer in time
};

struct TestSend {
    TestSendOutcome outcome = TestSendOutcome::no_answer;
    // The relay's answer status: 200 once the game took it, 404, 502...
    unsigned answered = 0;
    // From the first byte sent to the relay's answer.
    std::chrono::microseconds took{0};
};

class StopSignal;
class ListeningPort;

// Copies share the one registry. The relay's own threads hold references of
// their own, so dropping every handle does not stop the relay.
class RelayHandle {
public:
    RelayHandle(std::shared_ptr<GameRegistry> registry, std::shared_ptr<ActivityLog> activity,
                std::shared_ptr<StopSignal> stop, std::shared_ptr<ListeningPort> listening);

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

    // The webhook recorded under `id`, while its body is still kept.
    std::optional<KeptWebhook> kept_webhook(std::uint64_t id) const;
    // Drops every kept body at once; the records stay.
    void forget_kept_bodies() const;

    // Posts `body` to this relay's own webhook route, /webhook/<slug>/<event
    // path>, on 127.0.0.1, marked as a test: the same way a stream tool's
    // webhook comes in. Only plain names are sent (`is_plain_slug`,
    // `is_plain_event_path`). Blocks until the relay answers, for at most a
    // few seconds.
    TestSend send_test(std::string_view slug, std::string_view event_path, std::string_view body) const;

    // The same, marked as carried from the cloud instead of as a test.
    TestSend send_cloud(std::string_view slug, std::string_view event_path, std::string_view body) const;

private:
    std::shared_ptr<GameRegistry> registry_;
    std::shared_ptr<ActivityLog> activity_;
    std::shared_ptr<StopSignal> stop_;
    std::shared_ptr<ListeningPort> listening_;
};

// 1 to ACTIVITY_NAME_LIMIT letters, digits, '-', '_' or '.', not starting
// with '.'.
bool is_plain_slug(std::string_view slug);
// One or more such names joined by '/', then optionally '?' and a query of
// letters, digits and "-_.~=&%+". Nothing that could end a request line,
// climb a path or name another host.
bool is_plain_event_path(std::string_view event_path);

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
