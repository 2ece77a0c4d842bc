// Senders of large bodies against the relay's one budget for all bodies:
// shed at the head once it is spent, while small webhooks still get in, and
// admitted again once a held body is delivered or times out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "constants.hpp"
#include "http_probe.hpp"
#include "http_timeouts.hpp"
#include "manual_clock.hpp"
#include "relay_under_test.hpp"

namespace relay_test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

std::string large_head(std::string_view extra_headers) {
    return "POST /webhook/nobody/gift HTTP/1.1\r\n" + std::string(extra_headers) +
           "Content-Length: " + std::to_string(webhook_relay::BODY_LIMIT) + "\r\n\r\n";
}

// A sender announcing a body at the ceiling and asking to continue: the
// relay's first answer says whether the body was admitted.
std::unique_ptr<ProbeConnection> announce(std::uint16_t port, int& first_status) {
    auto connection = std::make_unique<ProbeConnection>(port);
    first_status = 0;
    if (!connection->send(large_head("Expect: 100-continue\r\n"))) return connection;
    if (const auto answer = connection->read_answer()) first_status = answer->status;
    return connection;
}

void expect_shed(ProbeConnection& connection) {
    const auto answer = connection.read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(answer->body, "overloaded");
    EXPECT_THAT(answer->header_values("Connection"), ElementsAre("close"));
    EXPECT_TRUE(connection.peer_closed());
}

TEST(BodyBudgetShedding, SendersOfLargeBodiesAreShedAtTheHeadUntilTheBudgetComesBack) {
    ManualClock clock;
    webhook_relay::RelayConfig config;
    config.clock = clock.reader();
    const auto relay = start_test_relay(std::move(config));
    const std::string part_of_body(1024 * 1024, 'a');

    // Two slow senders of bodies at the ceiling, each having sent a part.
    int status = 0;
    auto delivered = announce(relay.port, status);
    ASSERT_EQ(status, 100);
    ASSERT_TRUE(delivered->send(part_of_body));
    auto stalled = announce(relay.port, status);
    ASSERT_EQ(status, 100);
    ASSERT_TRUE(stalled->send(part_of_body));

    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"announced, asking to continue", large_head("Expect: 100-continue\r\n")},
        {"announced, its body following", large_head("") + std::string(64 * 1024, 'a')},
        {"chunked, growing past a small body",
         "POST /webhook/nobody/gift HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20000\r\n" +
             std::string(0x20000, 'c') + "\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProbeConnection connection(relay.port);
        // The relay may end the connection before the last bytes arrive.
        connection.send(row.bytes);
        expect_shed(connection);
    }

    // Small webhooks and registrations still have their room.
    EXPECT_EQ(register_over_http(relay.port, "small", 9000), 200);

    // Delivered (here: answered, as nobody runs), a body's share is back
    // before its sender hears.
    ASSERT_TRUE(delivered->send(std::string(webhook_relay::BODY_LIMIT - part_of_body.size(), 'a')));
    const auto answer = delivered->read_answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body, "no running game \"nobody\"");
    auto admitted_after_delivery = announce(relay.port, status);
    EXPECT_EQ(status, 100);
    {
        ProbeConnection over(relay.port);
        ASSERT_TRUE(over.send(large_head("")));
        expect_shed(over);
    }

    // Both held bodies run out of time; their shares come back.
    clock.advance(webhook_relay::HttpTimeouts{}.body + 1s);
    EXPECT_TRUE(stalled->peer_closed());
    EXPECT_TRUE(admitted_after_delivery->peer_closed());
    auto first_after_timeout = announce(relay.port, status);
    EXPECT_EQ(status, 100);
    auto second_after_timeout = announce(relay.port, status);
    EXPECT_EQ(status, 100);
}

}  // namespace
}  // namespace relay_test
