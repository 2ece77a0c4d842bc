// The expiry sweeper as the relay starts it: it sweeps the registry the
// routes fill, by the clock the relay was given.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "http_probe.hpp"
#include "manual_clock.hpp"
#include "relay_under_test.hpp"

namespace relay_test {
namespace {

using namespace std::chrono_literals;

TEST(ExpirySweep, AGameThatStopsRenewingLeavesTheListOfGames) {
    ManualClock clock;
    webhook_relay::RelayConfig config;
    config.clock = clock.reader();
    config.sweep_interval = 10ms;
    const auto relay = start_test_relay(std::move(config));
    ASSERT_EQ(register_over_http(relay.port, "keyjam", 9000), 200);
    ASSERT_EQ(register_over_http(relay.port, "crowd-quiz", 9001), 200);
    clock.advance(20s);
    ASSERT_EQ(register_over_http(relay.port, "crowd-quiz", 9001), 200);
    clock.advance(15s);

    // keyjam's registration is 35 s old and crowd-quiz's renewal 15 s: the
    // next sweep, whenever it comes, drops keyjam alone.
    const std::string renewed_only = R"(["crowd-quiz"])";
    std::optional<HttpAnswer> games;
    for (int i = 0; i < 500; ++i) {
        games = round_trip(relay.port, request("GET", "/games"));
        if (!games || games->body == renewed_only) break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(games);
    EXPECT_EQ(games->body, renewed_only);
}

}  // namespace
}  // namespace relay_test
