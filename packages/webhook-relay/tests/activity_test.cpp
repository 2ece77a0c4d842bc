// What the relay records about webhooks, driven through the real server,
// workers and forwarding client to games on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>

#include "constants.hpp"
#include "http_probe.hpp"
#include "loopback_game.hpp"
#include "relay_under_test.hpp"

namespace relay_test {
namespace {

using namespace std::chrono_literals;
using webhook_relay::DeliveryOutcome;

// The rows share one relay and run in order, so each finds its own record at the front, and the
// totals at the end depend on what all of them did to the registered games.
TEST(Activity, EachOutcomeIsRecordedWithItsKind) {
    LoopbackGame slow_game({.status = 204, .delay = 30ms});
    LoopbackGame failing_game({.status = 500});
    std::uint16_t stopped_port = 0;
    {
        // The game lives only long enough to lend its port. With it gone, forwarding gets no
        // status at all, so that row expects game_status 0, while the game that answers 500 has
        // its status recorded.
        LoopbackGame stopped({.status = 200});
        stopped_port = stopped.port();
    }
    // Shared with the callback, so the counter stays valid for as long as the relay may still call
    // it, and atomic because those calls need not come from the test's thread.
    auto notified = std::make_shared<std::atomic<int>>(0);
    webhook_relay::RelayConfig config;
    config.on_activity = [notified] { ++*notified; };
    const auto relay = start_test_relay(std::move(config));
    ASSERT_EQ(register_over_http(relay.port, "keyjam", slow_game.port()), 200);
    ASSERT_EQ(register_over_http(relay.port, "crowd-quiz", failing_game.port()), 200);
    ASSERT_EQ(register_over_http(relay.port, "stopped", stopped_port), 200);

    struct Row {
        const char* name;
        std::string url;
        std::string extra_headers;
        DeliveryOutcome outcome;
        unsigned answered;
        unsigned game_status;
        const char* slug;
        const char* event;
    };
    const std::string viewer_data = R"({"viewer":"Ann","message":"hello"})";
    const Row rows[] = {
        {"delivered", "/webhook/keyjam/gift?user=ann", "", DeliveryOutcome::delivered, 200, 204, "keyjam", "gift"},
        {"no such game", "/webhook/nobody/gift", "", DeliveryOutcome::no_game, 404, 0, "nobody", "gift"},
        {"game answers 500", "/webhook/crowd-quiz/vote", "", DeliveryOutcome::unreachable, 502, 500, "crowd-quiz",
         "vote"},
        {"game stopped", "/webhook/stopped/gift", "", DeliveryOutcome::unreachable, 502, 0, "stopped", "gift"},
        {"no event", "/webhook/keyjam", "", DeliveryOutcome::refused, 400, 0, "keyjam", ""},
        {"foreign host", "/webhook/keyjam/gift", "Host: example.com\r\n", DeliveryOutcome::refused, 403, 0, "keyjam",
         "gift"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto answer = round_trip(relay.port, request("POST", row.url, viewer_data, row.extra_headers));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, static_cast<int>(row.answered));

        // The answer is sent after the recording: it is already there.
        const auto recorded = relay.handle.recent_activity().deliveries;
        // Stops here when nothing was recorded, because front on an empty list is undefined.
        ASSERT_FALSE(recorded.empty());
        const auto& latest = recorded.front();
        EXPECT_EQ(latest.outcome, row.outcome);
        EXPECT_EQ(latest.answered, row.answered);
        EXPECT_EQ(latest.game_status, row.game_status);
        EXPECT_EQ(latest.slug, row.slug);
        EXPECT_EQ(latest.event, row.event);
        // The body's size is recorded for refused and unroutable webhooks too, not just for
        // forwarded ones.
        EXPECT_EQ(latest.body_bytes, viewer_data.size());
    }

    const auto snapshot = relay.handle.recent_activity();
    // Registrations do not count as recorded webhooks; they only add to the notifications, giving
    // 6 + 3 = 9 calls. The two games dropped after failing add no call of their own.
    EXPECT_EQ(snapshot.recorded, std::size(rows));
    // Each registration is told as well.
    EXPECT_EQ(*notified, static_cast<int>(std::size(rows)) + 3);
    // The game took at least its own delay to answer.
    EXPECT_GE(snapshot.deliveries.back().took, 30ms);
    // Games dropped after failing are no longer shown; keyjam's refusals count as failures.
    ASSERT_EQ(snapshot.games.size(), 1u);
    // The name nobody was never registered, so its webhook left a record but no tally. The two
    // failures here are the 400 for the missing event and the 403 for the foreign host; unlike an
    // unreachable game, a refusal does not drop the registration.
    EXPECT_EQ(snapshot.games[0].slug, "keyjam");
    EXPECT_EQ(snapshot.games[0].delivered, 1u);
    EXPECT_EQ(snapshot.games[0].failed, 2u);
}

TEST(Activity, EveryWorkerRecordsConcurrentlyWithoutLosingAWebhook) {
    // The game answers at once, in the workers' own threads: what is under
    // test is every worker recording at the same time, not how fast the
    // machine's loopback is (under wine a real game falls behind and is dropped).
    webhook_relay::RelayConfig config;
    // Stands in for the forwarding client and answers 200 without touching the network, so the
    // port registered below is never connected to.
    config.deliver = [](std::uint16_t, std::string_view, std::string_view) { return std::optional<unsigned>(200); };
    const auto relay = start_test_relay(std::move(config));
    constexpr std::uint16_t unused_game_port = 40000;
    ASSERT_EQ(register_over_http(relay.port, "keyjam", unused_game_port), 200);

    // Eight more senders than workers, so that requests can be waiting whenever a worker becomes
    // free.
    constexpr int senders = static_cast<int>(webhook_relay::WORKER_COUNT) + 8;
    constexpr int per_sender = 20;
    std::vector<std::thread> threads;
    std::atomic<int> delivered = 0;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([&, s] {
            // Each sender keeps one connection and waits for an answer before sending again, so at
            // most one request per sender is under way.
            ProbeConnection connection(relay.port);
            for (int i = 0; i < per_sender; ++i) {
                // Event names are unique as long as per_sender stays at or below 1000: sender 2
                // sends e2000 to e2019 and sender 3 starts at e3000. The set below relies on this.
                connection.send(request("POST", "/webhook/keyjam/e" + std::to_string(s * 1000 + i), "{}"));
                const auto answer = connection.read_answer();
                // Successes are counted here and checked once after the join, since a fatal
                // assertion inside a thread would only leave its lambda, not the test.
                if (answer && answer->status == 200) ++delivered;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(delivered, senders * per_sender);

    // Every answer has been read by now, and a webhook is recorded before its answer is sent, so
    // the snapshot is complete without waiting.
    const auto snapshot = relay.handle.recent_activity();
    EXPECT_EQ(snapshot.recorded, static_cast<std::uint64_t>(senders * per_sender));
    // This holds only while all senders together send at least as many webhooks as the ring has
    // places; lowering the sender or message counts can break it.
    ASSERT_EQ(snapshot.deliveries.size(), webhook_relay::ACTIVITY_RING_SIZE);
    // Equal names collapse in the set, so a delivery that appears twice leaves it smaller than the
    // ring.
    std::set<std::string> events;
    for (const auto& delivery : snapshot.deliveries) {
        EXPECT_EQ(delivery.outcome, DeliveryOutcome::delivered);
        EXPECT_EQ(delivery.slug, "keyjam");
        events.insert(delivery.event);
    }
    EXPECT_EQ(events.size(), webhook_relay::ACTIVITY_RING_SIZE) << "a slot was written twice";
    ASSERT_EQ(snapshot.games.size(), 1u);
    // The tally covers all the webhooks, including those that the ring has already overwritten.
    EXPECT_EQ(snapshot.games[0].delivered, static_cast<std::uint64_t>(senders * per_sender));
}

}  // namespace
}  // namespace relay_test
