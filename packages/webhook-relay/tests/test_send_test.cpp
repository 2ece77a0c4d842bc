// A test webhook sent through the relay's own route, and a webhook sent
// again from its kept body: both reach the game as the real path does.
#include <gtest/gtest.h>

#include <string>

#include "http_probe.hpp"
#include "loopback_game.hpp"
#include "relay_under_test.hpp"

namespace relay_test {
namespace {

using webhook_relay::TestSendOutcome;

TEST(TestSend, ReachesTheGameByteForByteAndIsRecordedAsATest) {
    LoopbackGame game({.status = 200});
    const auto relay = start_test_relay();
    ASSERT_EQ(register_over_http(relay.port, "goo-arena", game.port()), 200);

    const std::string body = "{\"food\": 3, \"viewer\": \"Zo\\u00eb\", \"note\": \"it's \\\"fine\\\"\"}\n";
    const auto sent = relay.handle.send_test("goo-arena", "food?amount=3", body);
    ASSERT_EQ(sent.outcome, TestSendOutcome::answered);
    EXPECT_EQ(sent.answered, 200u);

    const auto received = game.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/webhook/food?amount=3");
    EXPECT_EQ(received[0].body, body);
    for (const auto& [name, value] : received[0].headers) {
        EXPECT_NE(name, webhook_relay::TEST_MARK_HEADER) << "the mark is the relay's, not the game's";
    }

    // A stream tool's webhook, unmarked, beside it.
    ASSERT_EQ(round_trip(relay.port, request("POST", "/webhook/goo-arena/hunters", "{\"n\":2}"))->status, 200);
    const auto deliveries = relay.handle.recent_activity().deliveries;
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_FALSE(deliveries[0].test);
    EXPECT_TRUE(deliveries[1].test);
    EXPECT_EQ(deliveries[1].event, "food");

    // Sent again from what was kept: the same address and body.
    const auto kept = relay.handle.kept_webhook(deliveries[0].id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->slug, "goo-arena");
    EXPECT_EQ(kept->event_path, "hunters");
    EXPECT_EQ(kept->body, "{\"n\":2}");
    EXPECT_EQ(relay.handle.send_test(kept->slug, kept->event_path, kept->body).answered, 200u);
    ASSERT_EQ(game.received().size(), 3u);
    EXPECT_EQ(game.received()[2].body, "{\"n\":2}");
}

TEST(TestSend, ACloudWebhookReachesTheGameAsAnyOtherAndIsRecordedAsCloudNotTest) {
    LoopbackGame game({.status = 200});
    const auto relay = start_test_relay();
    ASSERT_EQ(register_over_http(relay.port, "goo-arena", game.port()), 200);

    const std::string body = "{\"tip\": 5, \"from\": \"Zo\\u00eb\"}";
    const auto sent = relay.handle.send_cloud("goo-arena", "tip?currency=eur", body);
    ASSERT_EQ(sent.outcome, TestSendOutcome::answered);
    EXPECT_EQ(sent.answered, 200u);
    const auto received = game.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/webhook/tip?currency=eur");
    EXPECT_EQ(received[0].body, body);
    for (const auto& [name, value] : received[0].headers) {
        EXPECT_NE(name, webhook_relay::CLOUD_MARK_HEADER) << "the mark is the relay's, not the game's";
    }

    ASSERT_EQ(relay.handle.send_test("goo-arena", "tip", "{}").answered, 200u);
    const auto deliveries = relay.handle.recent_activity().deliveries;
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_TRUE(deliveries[1].cloud);
    EXPECT_FALSE(deliveries[1].test);
    EXPECT_FALSE(deliveries[0].cloud);
    EXPECT_TRUE(deliveries[0].test);
}

TEST(TestSend, RefusesNamesOutsideThePlainRulesWithoutSendingAnything) {
    LoopbackGame game({.status = 200});
    const auto relay = start_test_relay();
    ASSERT_EQ(register_over_http(relay.port, "goo-arena", game.port()), 200);

    struct Row {
        const char* name;
        std::string slug;
        std::string event_path;
        TestSendOutcome outcome;
    };
    const Row rows[] = {
        {"empty slug", "", "food", TestSendOutcome::bad_slug},
        {"slug with a slash", "goo-arena/x", "food", TestSendOutcome::bad_slug},
        {"slug climbing", "..", "food", TestSendOutcome::bad_slug},
        {"slug with a space", "goo arena", "food", TestSendOutcome::bad_slug},
        {"slug too long", std::string(65, 'a'), "food", TestSendOutcome::bad_slug},
        {"empty event", "goo-arena", "", TestSendOutcome::bad_event},
        {"event with a line end", "goo-arena", "food HTTP/1.1\r\nHost: example.com\r\n\r\n",
         TestSendOutcome::bad_event},
        {"event climbing", "goo-arena", "../register", TestSendOutcome::bad_event},
        {"event with an empty segment", "goo-arena", "a//b", TestSendOutcome::bad_event},
        {"event naming a host", "goo-arena", "@evil.example:80/x", TestSendOutcome::bad_event},
        {"query with a space", "goo-arena", "food?a=b c", TestSendOutcome::bad_event},
        {"query with a fragment", "goo-arena", "food?a#b", TestSendOutcome::bad_event},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(relay.handle.send_test(row.slug, row.event_path, "{}").outcome, row.outcome);
    }
    EXPECT_TRUE(game.received().empty());
    EXPECT_TRUE(relay.handle.recent_activity().deliveries.empty()) << "nothing reached the relay";

    struct Accepted {
        const char* event_path;
    };
    for (const Accepted row : {Accepted{"food"}, Accepted{"a/b.c_d-e"}, Accepted{"gift?user=a&n=1%20+x~"}}) {
        SCOPED_TRACE(row.event_path);
        EXPECT_EQ(relay.handle.send_test("goo-arena", row.event_path, "{}").answered, 200u);
    }
}

TEST(TestSend, ToleratesAGameThatIsNotRunningAndAStoppedRelay) {
    const auto relay = start_test_relay();
    const auto missing = relay.handle.send_test("nobody", "food", "{}");
    EXPECT_EQ(missing.outcome, TestSendOutcome::answered);
    EXPECT_EQ(missing.answered, 404u);

    relay.handle.stop();
    EXPECT_EQ(relay.handle.send_test("nobody", "food", "{}").outcome, TestSendOutcome::relay_down);
}

TEST(TestSend, OnlyTheExactMarkMakesATest) {
    LoopbackGame game({.status = 200});
    const auto relay = start_test_relay();
    ASSERT_EQ(register_over_http(relay.port, "keyjam", game.port()), 200);
    struct Row {
        const char* name;
        const char* header;
        bool test;
    };
    const Row rows[] = {
        {"marked", "X-Relay-Test: 1\r\n", true},
        {"any case", "x-relay-test: 1\r\n", true},
        {"other value", "X-Relay-Test: yes\r\n", false},
        {"not marked", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(round_trip(relay.port, request("POST", "/webhook/keyjam/gift", "{}", row.header))->status, 200);
        EXPECT_EQ(relay.handle.recent_activity().deliveries.front().test, row.test);
    }
}

}  // namespace
}  // namespace relay_test
