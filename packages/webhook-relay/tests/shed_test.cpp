// Overload: the queue holds 2048 waiting requests; the next is answered
// 503 at once while every worker is stuck on a game that never answers.
#include <poll.h>
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "constants.hpp"
#include "http_probe.hpp"
#include "loopback_game.hpp"
#include "relay_under_test.hpp"
#include "shed_counter.hpp"

namespace webhook_relay {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;

TEST(ShedCounter, LogsTheFirstAndEveryHundredth) {
    ShedCounter counter;
    std::vector<std::uint64_t> logged;
    for (std::uint64_t count = 1; count <= 1000; ++count) {
        const auto line = counter.record();
        if (!line) continue;
        logged.push_back(count);
        EXPECT_EQ(*line, "[webhook] queue saturated \xE2\x80\x94 shed " + std::to_string(count) + " request(s)");
    }
    EXPECT_EQ(logged, (std::vector<std::uint64_t>{1, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
}

TEST(Shedding, FullQueueAnswers503AtOnceAndOnlyWhenFull) {
    // Two sockets per request on this side plus the game's.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    relay_test::LoopbackGame silent_game({.answers = false});
    const auto relay = relay_test::start_test_relay();

    // One slug per request, so a failed delivery does not turn the rest into
    // quick 404s: every worker stays stuck for the whole forwarding time-out.
    constexpr std::size_t admitted = REQUEST_QUEUE_CAPACITY + WORKER_COUNT;
    constexpr std::size_t total = admitted + 1000;
    {
        relay_test::ProbeConnection registrar(relay.port);
        for (std::size_t i = 0; i < total; ++i) {
            registrar.send(relay_test::request(
                "POST", "/register",
                R"({"slug":"g)" + std::to_string(i) + R"(","port":)" + std::to_string(silent_game.port()) + "}"));
            const auto answer = registrar.read_answer();
            ASSERT_TRUE(answer && answer->status == 200);
        }
    }

    // Connect first and send afterwards in one quick pass, so the whole
    // burst arrives long before any worker is free again.
    std::vector<std::unique_ptr<relay_test::ProbeConnection>> senders;
    for (std::size_t i = 0; i < total; ++i)
        senders.push_back(std::make_unique<relay_test::ProbeConnection>(relay.port));
    for (std::size_t i = 0; i < total; ++i) {
        senders[i]->send(relay_test::request("POST", "/webhook/g" + std::to_string(i) + "/gift", "{}"));
    }

    // Shed answers come without waiting for any worker; collect answers
    // while five rounds of workers fail their deliveries (502). Even on a
    // busy machine the burst is taken in long before the workers could
    // drain the margin of requests beyond the queue's capacity.
    std::vector<int> statuses;
    std::vector<bool> answered(total, false);
    std::size_t failures = 0;
    std::vector<std::string> shed_slugs;
    while (failures < 5 * WORKER_COUNT) {
        std::vector<pollfd> waiting;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < total; ++i) {
            if (answered[i]) continue;
            waiting.push_back({senders[i]->fd(), POLLIN, 0});
            index.push_back(i);
        }
        ASSERT_GT(poll(waiting.data(), waiting.size(), 10'000), 0) << "no answer within ten seconds";
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            if (!(waiting[k].revents & POLLIN)) continue;
            const auto answer = senders[index[k]]->read_answer();
            ASSERT_TRUE(answer);
            answered[index[k]] = true;
            statuses.push_back(answer->status);
            if (answer->status == 503) {
                EXPECT_EQ(answer->body, "overloaded");
                shed_slugs.push_back("g" + std::to_string(index[k]));
            } else {
                EXPECT_EQ(answer->status, 502);
                EXPECT_EQ(answer->body, "game not reachable");
                ++failures;
            }
        }
    }

    const auto shed = static_cast<std::size_t>(std::ranges::count(statuses, 503));
    EXPECT_GE(shed, 1u);
    // Nothing is shed while a place is free.
    EXPECT_LE(shed, total - admitted);
    // A shed webhook never reaches a worker, so its game stays registered
    // and its tally shows the one failure.
    std::map<std::string, std::uint64_t> failed;
    for (const auto& game : relay.handle.recent_activity().games) failed[game.slug] = game.failed;
    for (const auto& slug : shed_slugs) {
        SCOPED_TRACE(slug);
        ASSERT_TRUE(failed.contains(slug));
        EXPECT_EQ(failed[slug], 1u);
    }
    const auto lines = relay.log->lines();
    EXPECT_THAT(lines, Contains("[webhook] queue saturated \xE2\x80\x94 shed 1 request(s)"));
    EXPECT_THAT(lines, Not(Contains("[webhook] queue saturated \xE2\x80\x94 shed 2 request(s)")));
}

}  // namespace
}  // namespace webhook_relay
