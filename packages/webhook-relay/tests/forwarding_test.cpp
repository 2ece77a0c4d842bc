// Forwarding through the real relay and its real HTTP client to a game
// listening on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_socket.hpp"

#include "http_probe.hpp"
#include "loopback_game.hpp"
#include "relay_under_test.hpp"
#include "webhook_relay/relay.hpp"

namespace relay_test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Lets the system pick a port, then releases it and returns the number. Nothing holds the port
// afterwards, so it suits both a relay about to listen and a target where no one listens, but it
// is not a reservation.
std::uint16_t free_port() {
    const int fd = test_socket::open_tcp();
    const std::uint16_t port = test_socket::bind_loopback_any_port(fd);
    test_socket::close(fd);
    return port;
}

// Keeps order and repeats, so a header sent twice appears twice.
std::vector<std::string> names_of(const ReceivedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) names.push_back(name);
    return names;
}

// The incoming request differs on purpose from what the game should get: PUT, a text content type
// and an extra header go in, while a POST with application/json and without that header must come
// out.
TEST(Forwarding, DeliversBodyAsPostToTheGamesPortThroughThePublicEntryPoint) {
    LoopbackGame game({.status = 200, .body = "game's own answer"});
    const std::uint16_t relay_port = free_port();
    const auto handle = webhook_relay::start_relay({.port = relay_port});
    // start_relay does not wait for the socket; retry until it listens.
    int registered = 0;
    // With 50 ms after each failed connection, 100 attempts allow roughly five seconds for the
    // relay to start listening.
    for (int attempt = 0; attempt < 100 && registered != 200; ++attempt) {
        try {
            registered = register_over_http(relay_port, "keyjam", game.port());
        } catch (const std::runtime_error&) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_EQ(registered, 200);
    EXPECT_THAT(handle.registered_slugs(), ElementsAre("keyjam"));

    // The relay accepts a Host only with its own port, so the header has to be built from the port
    // chosen at run time.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(relay_port) + "\r\n";
    const auto answer = round_trip(relay_port, request("PUT", "/webhook/keyjam/gift?user=a", R"({"gift":"rose"})",
                                                       host + "X-Sender: tool\r\nContent-Type: text/plain\r\n"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The sender gets the relay's fixed text, not the body the game answered with.
    EXPECT_EQ(answer->body, "ok");

    const auto received = game.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    // The slug is cut out of the path, while the event and the query string stay as they were.
    EXPECT_EQ(received[0].target, "/webhook/gift?user=a");
    EXPECT_EQ(received[0].body, R"({"gift":"rose"})");
    // Gathers every Content-Type value, so a sender's text/plain passed along beside the relay's
    // own would fail the check.
    std::vector<std::string> content_types;
    for (const auto& [name, value] : received[0].headers) {
        if (name == "Content-Type") content_types.push_back(value);
    }
    EXPECT_THAT(content_types, ElementsAre("application/json"));
    EXPECT_THAT(names_of(received[0]), Not(Contains("X-Sender")));
}

// The requests are written as raw text, so no client library tidies the URLs first. Dot segments,
// percent escapes and even a fragment must reach the game as sent, with only the slug removed.
TEST(Forwarding, EventPathIsPassedOnUnchanged) {
    LoopbackGame game({.status = 204});
    const auto relay = start_test_relay();
    ASSERT_EQ(register_over_http(relay.port, "keyjam", game.port()), 200);

    for (const char* url : {"/webhook/keyjam/a/b", "/webhook/keyjam/a/../b", "/webhook/keyjam/x%20y#frag"}) {
        SCOPED_TRACE(url);
        const auto answer = round_trip(relay.port, request("GET", url));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    const auto received = game.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].target, "/webhook/a/b");
    EXPECT_EQ(received[1].target, "/webhook/a/../b");
    EXPECT_EQ(received[2].target, "/webhook/x%20y#frag");
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "");
}

// Whether the game refuses, is too slow, stays silent or is not there, the sender sees the same
// 502 and the slug is gone afterwards. The row with a 300 ms delay relies on the relay giving up
// sooner than that.
TEST(Forwarding, FailedDeliveryAnswers502AndDropsTheGame) {
    struct Row {
        const char* name;
        std::optional<GameBehaviour> game;  // nothing: a port where no one listens
    };
    const Row rows[] = {
        {"game answers 404", GameBehaviour{.status = 404}},
        {"game answers 500", GameBehaviour{.status = 500}},
        {"game answers after 300 ms", GameBehaviour{.status = 200, .delay = 300ms}},
        {"game never answers", GameBehaviour{.answers = false}},
        {"port closed", std::nullopt},
    };
    // Shared by all rows; each row registers the slug again, because the row before it ended with
    // the slug dropped.
    const auto relay = start_test_relay();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<LoopbackGame> game;
        if (row.game) game.emplace(*row.game);
        const std::uint16_t game_port = game ? game->port() : free_port();
        // Registration succeeds even for the closed port: the relay finds out that no one listens
        // only when it delivers.
        ASSERT_EQ(register_over_http(relay.port, "keyjam", game_port), 200);

        const auto failed = round_trip(relay.port, request("POST", "/webhook/keyjam/gift", "{}"));
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status, 502);
        EXPECT_EQ(failed->body, "game not reachable");
        EXPECT_THAT(relay.handle.registered_slugs(), Not(Contains("keyjam")));

        // The slug is no longer registered, so this is answered 404 from the registry instead of
        // trying the game again.
        const auto refused = round_trip(relay.port, request("POST", "/webhook/keyjam/gift", "{}"));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404);
        EXPECT_EQ(refused->body, "no running game \"keyjam\"");
        if (game) {
            // Two webhooks were sent to the relay, but only the first may have reached the game.
            EXPECT_EQ(game->received().size(), 1u);
        }
    }
}

// The relay keeps its connection to a game after a delivery. One the game
// closed while idle is noticed before the next webhook is written to it;
// one the game closed after reading a webhook must not carry that webhook
// to it a second time on a fresh connection.
TEST(Forwarding, AWebhookReachesItsGameAtMostOnce) {
    struct Row {
        const char* name;
        GameBehaviour game;
        int status;
        const char* body;
        // 2 when the second webhook needs a fresh connection after an idle close; 1 when it went
        // out on the kept connection and must not be repeated on another.
        std::size_t connections;
    };
    const Row rows[] = {
        {"kept connection closed while idle", {.status = 200, .close_after_answer = true}, 200, "ok", 2},
        {"webhook read, then the connection closed unanswered",
         {.status = 200, .answers_per_connection = 1},
         502,
         "game not reachable",
         1},
    };
    const auto relay = start_test_relay();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackGame game(row.game);
        ASSERT_EQ(register_over_http(relay.port, "keyjam", game.port()), 200);
        const auto first = round_trip(relay.port, request("POST", "/webhook/keyjam/gift", R"({"n":1})"));
        ASSERT_TRUE(first);
        ASSERT_EQ(first->status, 200);
        // Applies only to the row whose game closes after answering: the close must have happened
        // before the second webhook, or this would not test an idle close.
        for (int i = 0; i < 500 && row.game.close_after_answer && game.connections_open() > 0; ++i) {
            std::this_thread::sleep_for(10ms);
        }

        const auto second = round_trip(relay.port, request("POST", "/webhook/keyjam/gift", R"({"n":2})"));
        ASSERT_TRUE(second);
        EXPECT_EQ(second->status, row.status);
        EXPECT_EQ(second->body, row.body);
        // The slug is dropped exactly when the second webhook fails. Each row starts by
        // registering it, so the shared relay holds at most this one game.
        EXPECT_EQ(relay.handle.registered_slugs().empty(), row.status == 502);

        // All the game will see is in once the relay holds no connection to it.
        for (int i = 0; i < 500 && game.connections_open() > 0; ++i) std::this_thread::sleep_for(10ms);
        std::vector<std::string> seen;
        for (const auto& received : game.received()) seen.push_back(received.body);
        // Fixes both order and number: a repeated second webhook would add a third element.
        EXPECT_THAT(seen, ElementsAre(R"({"n":1})", R"({"n":2})"));
        EXPECT_EQ(game.connections_accepted(), row.connections);
    }
}

// Eight threads with one connection each send 25 webhooks, 200 in total, while the relay delivers
// them all to one game.
TEST(Forwarding, ManyConcurrentWebhooksAllReachTheGame) {
    LoopbackGame game({.status = 200});
    const auto relay = start_test_relay();
    ASSERT_EQ(register_over_http(relay.port, "keyjam", game.port()), 200);

    constexpr int senders = 8;
    constexpr int per_sender = 25;
    std::vector<std::thread> threads;
    std::atomic<int> delivered = 0;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([&, s] {
            ProbeConnection connection(relay.port);
            for (int i = 0; i < per_sender; ++i) {
                // Bodies differ between all sends, since i stays below 1000: sender 3 sends 3007
                // as its eighth.
                connection.send(request("POST", "/webhook/keyjam/gift", std::to_string(s * 1000 + i)));
                // Each sender waits for its answer before sending again, so at most eight webhooks
                // are in flight at a time.
                const auto answer = connection.read_answer();
                if (answer && answer->status == 200) ++delivered;
            }
        });
    }
    // Joined before the counts are read, so no sender is still adding to them.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(delivered, senders * per_sender);
    // An exact count, so a webhook delivered twice fails the test just as a lost one does.
    EXPECT_EQ(game.received().size(), static_cast<std::size_t>(senders * per_sender));
}

}  // namespace
}  // namespace relay_test
