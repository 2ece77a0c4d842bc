// The forwarding client's own HTTP: reading a game's answer head, and
// keeping connections only while that is safe, against real loopback games.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "constants.hpp"
#include "forwarding_client.hpp"
#include "game_answer.hpp"
#include "loopback_game.hpp"

namespace relay_test {
namespace {

using namespace std::chrono_literals;
using webhook_relay::ForwardingClient;

// Each row is a complete head, so the parser must either accept or reject it, and never ask for
// more. A connection counts as reusable when nothing can follow the head: Content-Length is 0, or
// the status (204, 100) has no body. Beyond that, HTTP/1.1 keeps the connection unless Connection
// lists close, in any letter case, while HTTP/1.0 needs an explicit Keep-Alive. A folded header
// line also rules out reuse, though its status still counts.
TEST(GameAnswer, HeadGivesStatusAndWhetherTheConnectionCanBeKept) {
    struct Row {
        const char* head;
        std::optional<unsigned> status;  // nothing: not an answer
        bool reusable;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, true},
        {"HTTP/1.1 204 No Content\r\n\r\n", 204, true},
        {"HTTP/1.1 404\nContent-Length: 0\n\n", 404, true},
        {"HTTP/1.1 200 OK\r\ncontent-length:0\r\n\r\n", 200, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", 200, false},
        {"HTTP/1.1 200 OK\r\n\r\n", 200, false},  // body runs until the game closes
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 200, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 200, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: Upgrade, Close\r\n\r\n", 200, false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 200, false},
        {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", 200, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n folded\r\n\r\n", 200, false},
        {"HTTP/1.1 100 Continue\r\n\r\n", 100, true},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", 500, true},
        {"hello\r\n\r\n", std::nullopt, false},
        {"HTTP/2 200\r\n\r\n", std::nullopt, false},
        {"HTTP/1.1 2000 OK\r\n\r\n", std::nullopt, false},
        {"HTTP/1.1 20x OK\r\n\r\n", std::nullopt, false},
        {"HTTP/1.1 200OK\r\n\r\n", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.head);
        webhook_relay::AnswerHead head;
        const auto step = webhook_relay::parse_answer_head(row.head, head);
        // Ruled out first, because the next check only separates done from not done and would let
        // need_more pass for a rejected head.
        ASSERT_NE(step.status, webhook_relay::ParseStatus::need_more);
        ASSERT_EQ(step.status == webhook_relay::ParseStatus::done, row.status.has_value());
        // A rejected head has no status to compare, and reading the empty optional below would be
        // undefined.
        if (!row.status) continue;
        // No row has bytes after its empty line, so the parser must consume exactly the whole
        // text, bare \n line ends included.
        EXPECT_EQ(step.consumed, std::string_view(row.head).size());
        EXPECT_EQ(head.status, *row.status);
        EXPECT_EQ(head.reusable, row.reusable);
    }
}

// The end is reported as a count of bytes that includes the empty line itself, so whatever follows
// can be cut off at that offset.
TEST(GameAnswer, HeadEndsAtTheFirstEmptyLine) {
    using webhook_relay::answer_head_end;
    using webhook_relay::ParseStep;
    EXPECT_EQ(answer_head_end(""), ParseStep::need_more());
    EXPECT_EQ(answer_head_end("HTTP/1.1 200 OK\r\nContent-Len"), ParseStep::need_more());
    // One line end only finishes the status line; a header could still follow, so this is not yet
    // the end.
    EXPECT_EQ(answer_head_end("HTTP/1.1 200 OK\r\n"), ParseStep::need_more());
    // 15 characters of status line plus two CRLF pairs make 19; "body" is not counted.
    EXPECT_EQ(answer_head_end("HTTP/1.1 200 OK\r\n\r\nbody"), ParseStep::done(19));
    // With bare \n the sum is 15 + 1 for the status line, 4 + 1 for "A: b" and 1 for the empty
    // line, which makes 22.
    EXPECT_EQ(answer_head_end("HTTP/1.1 200 OK\nA: b\n\nbody"), ParseStep::done(22));
}

struct Delivery {
    const char* name;
    GameBehaviour game;
    std::optional<unsigned> status;  // of every one of three deliveries in a row
    // 1 means all three posts shared a connection, 3 means each post had to open its own.
    std::size_t connections;         // the game saw for the three
};

// One client posts three times to a fresh game per row, and the number of accepted connections
// tells whether it reused them. Reuse is expected only after an answer that was complete, had no
// body and was not followed by a close.
TEST(ForwardingClient, KeepsAConnectionOnlyWhenTheAnswerLeavesItClean) {
    const Delivery rows[] = {
        {"empty answers share one connection", {.status = 200}, 200, 1},
        {"error statuses are answers too", {.status = 500}, 500, 1},
        {"an answer with a body ends its connection", {.status = 200, .body = "thanks"}, 200, 3},
        {"interim answers are skipped",
         {.raw_answer = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n"},
         202,
         1},
        {"a game that drops kept connections unannounced is reached anew",
         {.status = 200, .close_after_answer = true},
         200,
         3},
        {"an answer cut off by a close", {.raw_answer = "HTTP/1.1 200 O", .close_after_answer = true}, std::nullopt, 3},
        {"garbage is no answer", {.raw_answer = "hello there\r\n\r\n"}, std::nullopt, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackGame game(row.game);
        ForwardingClient client;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(client.post(game.port(), "/webhook/gift", R"({"n":)" + std::to_string(i) + "}"), row.status);
            // A close the game makes after its answer must have arrived
            // before the next post, or that post would go out on a
            // connection only just dropped, which nothing can tell apart
            // from a game that read it and hung up.
            for (int wait = 0; wait < 500 && row.game.close_after_answer && game.connections_open() > 0; ++wait) {
                // At most 500 waits of 10 ms, about five seconds. Rows whose game keeps its
                // connections fail the loop condition at once and do not wait.
                std::this_thread::sleep_for(10ms);
            }
        }
        EXPECT_EQ(game.connections_accepted(), row.connections);
        const auto received = game.received();
        // Rows that expect no status still expect three requests here: the game read each one,
        // only its answer was unusable. The assert also guards the index below.
        ASSERT_EQ(received.size(), 3u);
        EXPECT_EQ(received[2].body, R"({"n":2})");
    }
}

// The first answer comes at once and leaves a kept connection; later ones take four times the
// forward timeout, so those posts give up without a status. Giving up must not lead to the same
// webhook being sent again.
TEST(ForwardingClient, DeliversEachWebhookOnceToAGameThatTurnsSlowOnAKeptConnection) {
    LoopbackGame game({.status = 200, .delay = 4 * webhook_relay::FORWARD_TIMEOUT, .answered_at_once = 1});
    ForwardingClient client;
    const std::vector<std::string> bodies{R"({"n":0})", R"({"n":1})", R"({"n":2})"};
    EXPECT_EQ(client.post(game.port(), "/webhook/gift", bodies[0]), 200u);
    EXPECT_EQ(client.post(game.port(), "/webhook/gift", bodies[1]), std::nullopt);
    EXPECT_EQ(client.post(game.port(), "/webhook/gift", bodies[2]), std::nullopt);

    // Everything the game will ever see is in once it has seen every connection close.
    for (int i = 0; i < 500 && (game.received().size() < bodies.size() || game.connections_open() > 0); ++i) {
        // Both conditions matter: a count of three alone could be reached before a repeated
        // request arrives, and closed connections alone could be seen before the last body is
        // recorded.
        std::this_thread::sleep_for(10ms);
    }
    std::vector<std::string> seen;
    for (const auto& request : game.received()) seen.push_back(request.body);
    // Comparing the whole list catches loss, reordering and repeats; a resend of the second
    // webhook would show {"n":1} twice.
    EXPECT_EQ(seen, bodies);
}

// The game reads one request more than it answers and then closes. From the client's side this
// resembles a stale connection, but the webhook has already been read, so the post must fail and
// not be retried on a new connection.
TEST(ForwardingClient, NeverSendsAgainARequestTheGameReadAndLeftUnanswered) {
    struct Row {
        const char* name;
        GameBehaviour game;
    };
    const Row rows[] = {
        {"closed", {.status = 200, .answers_per_connection = 0}},
        {"closed on a kept connection", {.status = 200, .answers_per_connection = 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackGame game(row.game);
        ForwardingClient client;
        // Both rows set this optional, so it can be read directly. With 0 the loop below does not
        // run and the unanswered post is the first on its connection.
        const std::size_t answered = *row.game.answers_per_connection;
        for (std::size_t i = 0; i < answered; ++i) {
            ASSERT_EQ(client.post(game.port(), "/webhook/gift", "{}"), 200u);
        }
        EXPECT_EQ(client.post(game.port(), "/webhook/gift", R"({"n":"once"})"), std::nullopt);

        for (int i = 0; i < 500 && game.connections_open() > 0; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(game.connections_accepted(), 1u);
        // The answered posts plus the single unanswered one: 1 in the first row, 2 in the second.
        EXPECT_EQ(game.received().size(), answered + 1);
    }
}

// A space, tab or line break inside the target would split the request line or start a new header,
// and an empty target leaves a gap in it.
TEST(ForwardingClient, RefusesTargetsThatWouldBreakItsRequestLine) {
    LoopbackGame game({.status = 200});
    ForwardingClient client;
    for (const char* target : {"/webhook/a b", "/webhook/a\r\nX-Injected: 1", "/webhook/a\tb", ""}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(client.post(game.port(), target, "{}"), std::nullopt);
    }
    // A failed delivery also gives no status, so only the empty list shows that the targets were
    // refused before a request was sent.
    EXPECT_TRUE(game.received().empty());
}

// Every game listens on its own port, so each post leaves one more idle connection in the client.
// Going past the limit by six must close the connections to the first six games and leave the
// later ones open.
TEST(ForwardingClient, KeepsAtMostTheIdleLimitAndDropsTheOldestFirst) {
    constexpr std::size_t extra = 6;
    // Held by pointer so that growing the vector does not move a running game.
    std::vector<std::unique_ptr<LoopbackGame>> games;
    ForwardingClient client;
    for (std::size_t i = 0; i < webhook_relay::FORWARD_IDLE_CONNECTIONS + extra; ++i) {
        games.push_back(std::make_unique<LoopbackGame>(GameBehaviour{.status = 200}));
        ASSERT_EQ(client.post(games.back()->port(), "/webhook/gift", "{}"), 200u);
    }

    // A game notices a close a moment later; wait for that, not for a time.
    const auto open_in = [&games](std::size_t from, std::size_t to) {
        // Sums open connections over the half-open range from..to, so (0, extra) covers the oldest
        // six and (extra, size) the rest.
        std::size_t open = 0;
        for (std::size_t i = from; i < to; ++i) open += games[i]->connections_open();
        return open;
    };
    for (int i = 0; i < 500 && open_in(0, extra) > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(open_in(0, extra), 0u);
    EXPECT_EQ(open_in(extra, games.size()), webhook_relay::FORWARD_IDLE_CONNECTIONS);

    // An open connection is not yet proof of reuse; posting again with the accepted count still at
    // 1 is.
    ASSERT_EQ(client.post(games.back()->port(), "/webhook/gift", "{}"), 200u);
    EXPECT_EQ(games.back()->connections_accepted(), 1u);
}

}  // namespace
}  // namespace relay_test
