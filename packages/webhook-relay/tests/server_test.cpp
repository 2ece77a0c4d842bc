// The HTTP side of the relay over real sockets: framing, connections,
// hostile clients and the port it binds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "constants.hpp"
#include "http_probe.hpp"
#include "loopback_game.hpp"
#include "relay_under_test.hpp"
#include "test_socket.hpp"

namespace relay_test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string REGISTER_KEYJAM = request("POST", "/register", R"({"slug":"keyjam","port":9000})");

TEST(Server, AnswersCarryOneContentTypeAndTheirLength) {
    struct Row {
        const char* target;
        int status;
        const char* content_type;
        const char* body;
    };
    const Row rows[] = {
        {"/nothing", 404, "text/plain; charset=UTF-8", "not found"},
        {"/games", 200, "application/json", "[]"},
        {"/webhook/x", 400, "text/plain; charset=UTF-8", "usage: /webhook/<game>/<event>"},
    };
    const auto relay = start_test_relay();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        const auto answer = round_trip(relay.port, request("GET", row.target));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_THAT(answer->header_values("Content-Type"), ElementsAre(row.content_type));
        EXPECT_THAT(answer->header_values("Content-Length"), ElementsAre(std::to_string(std::strlen(row.body))));
        EXPECT_EQ(answer->body, row.body);
    }
}

TEST(Server, KeepAliveConnectionServesPipelinedRequestsInOrder) {
    const auto relay = start_test_relay();
    ProbeConnection connection(relay.port);
    ASSERT_TRUE(connection.send(request("GET", "/nothing") + REGISTER_KEYJAM + request("GET", "/games")));

    const auto first = connection.read_answer();
    const auto second = connection.read_answer();
    const auto third = connection.read_answer();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->status, 404);
    EXPECT_EQ(second->body, "ok");
    EXPECT_EQ(third->body, R"(["keyjam"])");

    // Idle between requests, then used again.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(connection.send(request("GET", "/games")));
    const auto later = connection.read_answer();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->status, 200);
}

// The launcher stops its relay as it closes: new connections are refused at
// once, while a tool already connected still gets its answer.
TEST(Server, StopClosesThePortButServesOpenConnections) {
    const auto relay = start_test_relay();
    ProbeConnection connected(relay.port);
    ASSERT_TRUE(connected.send(REGISTER_KEYJAM));
    ASSERT_TRUE(connected.read_answer());

    relay.handle.stop();

    EXPECT_ANY_THROW(ProbeConnection refused(relay.port));
    ASSERT_TRUE(connected.send(request("GET", "/games")));
    const auto answer = connected.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, R"(["keyjam"])");
}

TEST(Server, HeadAnswerStatesTheLengthButSendsNoBody) {
    const auto relay = start_test_relay();
    ProbeConnection connection(relay.port);
    ASSERT_TRUE(connection.send(request("HEAD", "/nothing") + request("GET", "/games")));
    const auto head = connection.read_answer(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 404);
    EXPECT_THAT(head->header_values("Content-Length"), ElementsAre("9"));
    const auto next = connection.read_answer();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, "[]");
}

TEST(Server, ContinueIsSentBeforeTheBodyIsRead) {
    const auto relay = start_test_relay();
    ProbeConnection connection(relay.port);
    const std::string body = R"({"slug":"keyjam","port":9000})";
    ASSERT_TRUE(connection.send("POST /register HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n"));
    const auto interim = connection.read_answer();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);

    ASSERT_TRUE(connection.send(body));
    const auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_THAT(relay.handle.registered_slugs(), ElementsAre("keyjam"));
}

TEST(Server, RequestSentOneByteAtATimeIsServed) {
    const auto relay = start_test_relay();
    ProbeConnection connection(relay.port);
    for (char byte : REGISTER_KEYJAM) ASSERT_TRUE(connection.send(std::string_view(&byte, 1)));
    const auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ok");
}

TEST(Server, ChunkedBodyIsReadWhole) {
    const auto relay = start_test_relay();
    const auto answer = round_trip(relay.port,
                                   "POST /register HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "9\r\n{\"slug\":\"\r\n14\r\nkeyjam\",\"port\":9000}\r\n0\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ok");
    EXPECT_THAT(relay.handle.registered_slugs(), ElementsAre("keyjam"));
}

TEST(Server, BrokenRequestsEndInBadRequestOrAClosedConnection) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"garbage bytes", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n"},
        {"no request line", "\r\n\r\n\r\n\r\n"},
        {"header line without colon", "GET /games HTTP/1.1\r\nHost\r\n\r\n"},
        {"bad version", "GET /games HTTP/9\r\n\r\n"},
        {"space in target", "GET /ga mes HTTP/1.1\r\n\r\n"},
        {"huge header", "GET /games HTTP/1.1\r\nX-Fill: " + std::string(64 * 1024, 'a') + "\r\n\r\n"},
        {"bad content length", "POST /register HTTP/1.1\r\nContent-Length: ten\r\n\r\n"},
        {"bad chunk size", "POST /register HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
    };
    const auto relay = start_test_relay();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeConnection connection(relay.port);
        connection.send(row.bytes);
        const auto answer = connection.read_answer();
        if (answer) {
            EXPECT_EQ(answer->status, 400);
            EXPECT_EQ(answer->body, "bad request");
        }
        EXPECT_TRUE(connection.peer_closed());
    }
    // Still serving.
    const auto answer = round_trip(relay.port, request("GET", "/games"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST(Server, SenderThatLeavesMidBodyChangesNothing) {
    struct Row {
        const char* name;
        const char* content_length;
    };
    const Row rows[] = {
        {"body cut short", "100"},
        // Far more than memory: must not be taken as an allocation size.
        {"claimed length beyond memory", "888888888888888880"},
    };
    const auto relay = start_test_relay();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            ProbeConnection connection(relay.port);
            ASSERT_TRUE(connection.send(std::string("POST /register HTTP/1.1\r\nContent-Length: ") +
                                        row.content_length + "\r\n\r\n{\"slug\":\"keyjam\",\"port\":90"));
        }
        const auto answer = round_trip(relay.port, request("GET", "/games"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "[]");
    }
    EXPECT_THAT(relay.handle.registered_slugs(), IsEmpty());
}

TEST(Server, SendersThatStallAreCutOffAtTheirTimeouts) {
    webhook_relay::RelayConfig config;
    config.timeouts = {.idle = 300ms, .body = 300ms, .write = 300ms, .linger = 300ms};
    const auto relay = start_test_relay(std::move(config));
    struct Row {
        const char* name;
        std::string bytes;
        bool answered;
    };
    const Row rows[] = {
        {"nothing sent", "", false},
        {"head never finished", "GET /games HTTP/1.1\r\nHo", false},
        {"body never finished", "POST /register HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"slug\":\"keyjam\"", false},
        {"idle after an answer", request("GET", "/games"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeConnection connection(relay.port);
        ASSERT_TRUE(connection.send(row.bytes));
        if (row.answered) {
            const auto answer = connection.read_answer();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 200);
        }
        // The probe gives up after ten seconds; the relay's own limits
        // are far shorter here.
        EXPECT_TRUE(connection.peer_closed());
    }
    EXPECT_THAT(relay.handle.registered_slugs(), IsEmpty());
    const auto answer = round_trip(relay.port, request("GET", "/games"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST(Server, ForeignHostHeaderIsRefusedOnEveryRoute) {
    LoopbackGame game({.status = 200});
    const auto relay = start_test_relay();
    ASSERT_EQ(register_over_http(relay.port, "keyjam", game.port()), 200);
    const std::string port = std::to_string(relay.port);
    struct Row {
        std::string host_header;
        bool refused;
    };
    const Row rows[] = {
        {"Host: 127.0.0.1:" + port + "\r\n", false},
        {"Host: localhost:" + port + "\r\n", false},
        {"Host: rebound.example:" + port + "\r\n", true},
        {"Host: 127.0.0.1\r\n", true},
    };
    for (const auto& row : rows) {
        for (const char* url : {"/games", "/register", "/unregister", "/webhook/keyjam/gift", "/nothing"}) {
            SCOPED_TRACE(row.host_header + url);
            const auto answer =
                round_trip(relay.port, request("POST", url, R"({"slug":"other","port":9000})", row.host_header));
            ASSERT_TRUE(answer);
            if (row.refused) {
                EXPECT_EQ(answer->status, 403);
                EXPECT_EQ(answer->body, "forbidden");
            } else {
                EXPECT_NE(answer->status, 403);
            }
        }
    }
    // Only the two accepted hosts' webhooks arrived, and only their
    // registration of "other" came and went.
    EXPECT_EQ(game.received().size(), 2u);
    EXPECT_THAT(relay.handle.registered_slugs(), ElementsAre("keyjam"));
}

// A refused request's body is never waited for: the answer comes while the
// sender has sent a few bytes of the gigabyte it announced, and the
// connection ends, so nothing can make the relay hold such a body.
TEST(Server, RefusalsAnswerAtTheHeadWithoutWaitingForTheBody) {
    const std::string huge = "Content-Length: 838860800\r\n";
    const std::string past_ceiling = "Content-Length: " + std::to_string(webhook_relay::BODY_LIMIT + 1) + "\r\n";
    struct Row {
        const char* name;
        std::string head;
        int status;
        const char* body;
    };
    const Row rows[] = {
        {"a page's webhook", "POST /webhook/keyjam/gift HTTP/1.1\r\nOrigin: https://evil.example\r\n" + huge, 403,
         "forbidden"},
        {"a page's registration asking to continue",
         "POST /register HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\nExpect: 100-continue\r\n" + huge, 403, "forbidden"},
        {"a page's chunked webhook",
         "POST /webhook/keyjam/gift HTTP/1.1\r\nOrigin: null\r\nTransfer-Encoding: chunked\r\n", 403, "forbidden"},
        {"a foreign host", "POST /register HTTP/1.1\r\nHost: rebound.example\r\n" + huge, 403, "forbidden"},
        {"a webhook longer than the ceiling", "POST /webhook/keyjam/gift HTTP/1.1\r\n" + past_ceiling, 413,
         "body too large"},
        {"a registration longer than the ceiling asking to continue",
         "POST /register HTTP/1.1\r\nExpect: 100-continue\r\n" + past_ceiling, 413, "body too large"},
    };
    const auto relay = start_test_relay();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeConnection connection(relay.port);
        ASSERT_TRUE(connection.send(row.head + "\r\n" + R"({"gift":)"));
        const auto answer = connection.read_answer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_EQ(answer->body, row.body);
        EXPECT_THAT(answer->header_values("Connection"), ElementsAre("close"));
        EXPECT_TRUE(connection.peer_closed());
    }
    EXPECT_THAT(relay.handle.registered_slugs(), IsEmpty());
}

TEST(Server, BodiesUpToTheCeilingAreReadAndLargerChunkedOnesCutOff) {
    constexpr std::size_t MIB = 1024 * 1024;
    const std::string chunk = "100000\r\n" + std::string(MIB, 'a') + "\r\n";
    const auto chunked = [&chunk](std::size_t mebibytes) {
        std::string bytes = "POST /register HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (std::size_t i = 0; i < mebibytes; ++i) bytes += chunk;
        return bytes + "0\r\n\r\n";
    };
    struct Row {
        const char* name;
        std::string bytes;
        int status;
        const char* body;
    };
    const Row rows[] = {
        // Read whole and routed: a registration that is no JSON.
        {"a length at the ceiling", request("POST", "/register", std::string(webhook_relay::BODY_LIMIT, 'a')), 400,
         "bad request"},
        {"chunks up to the ceiling", chunked(webhook_relay::BODY_LIMIT / MIB), 400, "bad request"},
        {"chunks past the ceiling", chunked(webhook_relay::BODY_LIMIT / MIB + 1), 413, "body too large"},
    };
    const auto relay = start_test_relay();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeConnection connection(relay.port);
        // The relay may end the connection before the last bytes of a body it refused.
        connection.send(row.bytes);
        const auto answer = connection.read_answer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_EQ(answer->body, row.body);
    }
}

TEST(Server, RequestsFromWebPagesAreRefusedBeforeRouting) {
    const auto relay = start_test_relay();
    const auto registration = [](std::string_view slug, std::string_view headers) {
        return request("POST", "/register", R"({"slug":")" + std::string(slug) + R"(","port":9000})", headers);
    };
    struct Row {
        const char* name;
        std::string bytes;
        int status;
        const char* body;
    };
    const Row rows[] = {
        {"no origin", registration("no-origin", ""), 200, "ok"},
        {"origin null", registration("origin-null", "Origin: null\r\n"), 403, "forbidden"},
        {"foreign origin", registration("origin-foreign", "Origin: https://evil.example\r\n"), 403, "forbidden"},
        {"the relay's own origin",
         registration("origin-relay", "Origin: http://127.0.0.1:" + std::to_string(relay.port) + "\r\n"), 403,
         "forbidden"},
        {"cross-site fetch", registration("fetch-cross-site", "Sec-Fetch-Site: cross-site\r\n"), 403, "forbidden"},
        {"an address the user typed", registration("fetch-typed", "Sec-Fetch-Site: none\r\n"), 200, "ok"},
        // Without a body there is nothing to read, yet a page must still
        // not learn which games run nor trigger anything.
        {"a page's game list without a body", "GET /games HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n", 403,
         "forbidden"},
        {"a page's unregistration with an empty body",
         request("POST", "/unregister", "", "Origin: https://evil.example\r\n"), 403, "forbidden"},
        {"a page's webhook without a body",
         "GET /webhook/keyjam/gift HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\n\r\n", 403, "forbidden"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto answer = round_trip(relay.port, row.bytes);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_EQ(answer->body, row.body);
    }
    EXPECT_THAT(relay.handle.registered_slugs(), ::testing::UnorderedElementsAre("no-origin", "fetch-typed"));
}

TEST(Server, LogsTheListeningLine) {
    const auto relay = start_test_relay();
    EXPECT_THAT(relay.log->lines(),
                ElementsAre("[webhook-router] listening on http://127.0.0.1:" + std::to_string(relay.port)));
}

TEST(Server, PortInUseLeavesTheRelayDownButStartReturns) {
    const int occupant = test_socket::open_tcp();
    const std::uint16_t port = test_socket::bind_loopback_any_port(occupant);
    ASSERT_NE(port, 0);
    ASSERT_EQ(::listen(occupant, 1), 0);

    auto log = std::make_shared<LogCapture>();
    webhook_relay::RelayConfig config;
    config.port = port;
    config.log = [log](std::string_view line) { log->add(line); };
    const auto handle = webhook_relay::launch_relay(std::move(config));

    for (int attempt = 0; attempt < 200 && log->lines().empty(); ++attempt) std::this_thread::sleep_for(10ms);
    const std::string failed = "[webhook-router] failed to bind port " + std::to_string(port) + ": ";
#ifdef _WIN32
    // Windows words WSAEADDRINUSE in the system's language.
    EXPECT_THAT(log->lines(), ElementsAre(::testing::StartsWith(failed)));
#else
    EXPECT_THAT(log->lines(), ElementsAre(failed + "Address already in use"));
#endif
    EXPECT_THAT(handle.registered_slugs(), IsEmpty());
    test_socket::close(occupant);
}

}  // namespace
}  // namespace relay_test
