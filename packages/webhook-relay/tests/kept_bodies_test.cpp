/*
 * Checks the store that keeps webhook bodies within bounds, then the activity log that ties a kept
 * body to its delivery record. The store tests number webhooks from 1 in the order they are
 * offered and ask for each number afterwards, so a list of numbers shows which ones survived. The
 * log test goes through the public log calls and counts how often the change callback runs.
 */
#include "kept_bodies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activity_log.hpp"
#include "manual_clock.hpp"

namespace webhook_relay {
namespace {

KeptWebhook webhook_of(std::size_t body_bytes, char fill = 'x') {
    return KeptWebhook{"g", "e", std::string(body_bytes, fill)};
}

// What a store of 4 webhooks and 100 bytes (the names count too: "g" and
// "e" add 2 to each) holds after keeping bodies of the given sizes in order.
TEST(KeptBodies, HoldsTheNewestWithinItsBoundAndNothingAboveTheBodyLimit) {
    struct Row {
        const char* name;
        std::vector<std::size_t> sizes;
        std::vector<std::uint64_t> held;
    };
    // Worked sums: 48+2 twice is exactly 100 and both stay, while 50+51 is 101 and number 1 goes.
    // For 30, 30, 30, 50 the costs are 32+32+32+52 = 148, so dropping 1 leaves 116 and dropping 2
    // leaves 84, which fits.
    const Row rows[] = {
        {"all fit", {10, 20, 30}, {1, 2, 3}},
        {"exactly at the bound", {48, 48}, {1, 2}},
        {"one byte past the bound drops the oldest", {48, 49}, {2}},
        {"oldest dropped until the newest fits", {30, 30, 30, 50}, {3, 4}},
        {"a body above the body limit is never kept", {10, 61, 10}, {1, 3}},
        {"at the body limit it is kept", {60}, {1}},
        {"empty bodies are kept", {0, 0}, {1, 2}},
        {"no more than the count, however small", {0, 1, 0, 1, 0, 1}, {3, 4, 5, 6}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KeptBodies kept(4, 100, 60);
        std::uint64_t id = 0;
        // The number goes up even when the body is refused, which is why the row with 61 bytes
        // expects 1 and 3 and not 1 and 2.
        for (const std::size_t size : row.sizes) kept.keep(++id, webhook_of(size));
        std::vector<std::uint64_t> held;
        std::size_t bytes = 0;
        for (std::uint64_t probe = 1; probe <= id; ++probe) {
            if (!kept.holds(probe)) continue;
            held.push_back(probe);
            bytes += kept.find(probe)->body.size() + 2;
            EXPECT_EQ(kept.find(probe)->body.size(), row.sizes[probe - 1]);
        }
        EXPECT_EQ(held, row.held);
        // The sum is built from what can still be found, so a count that drifts when webhooks are
        // dropped shows up here.
        EXPECT_EQ(kept.bytes(), bytes);
        EXPECT_LE(kept.bytes(), 100u);
    }
}

TEST(KeptBodies, ClearEmptiesAndKeepingGoesOnAfterwards) {
    KeptBodies kept(4, 100, 60);
    kept.keep(1, webhook_of(5, 'a'));
    kept.keep(2, webhook_of(5, 'b'));
    EXPECT_EQ(kept.clear().size(), 2u);
    EXPECT_FALSE(kept.find(1));
    EXPECT_FALSE(kept.holds(2));
    EXPECT_EQ(kept.bytes(), 0u);

    kept.keep(3, webhook_of(5, 'c'));
    ASSERT_TRUE(kept.find(3));
    EXPECT_EQ(kept.find(3)->body, "ccccc");
}

TEST(ActivityLog, KeptBodyFollowsItsRecordAndIsForgottenOnRequest) {
    int told = 0;
    // The clock is a temporary, but its reader holds a shared pointer to the time and stays valid
    // after this line.
    ActivityLog log(relay_test::ManualClock{}.reader(), [&told] { ++told; });
    const Delivery test_delivery{"keyjam", "gift", 7, DeliveryOutcome::delivered, 200, 200, {}, true};
    log.record(test_delivery, KeptWebhook{"keyjam", "gift?user=a", R"({"a":1})"});
    log.record({"keyjam", "gift", 3, DeliveryOutcome::delivered, 200, 200, {}});

    auto snapshot = log.snapshot();
    ASSERT_EQ(snapshot.deliveries.size(), 2u);
    // The snapshot lists the newest first, so the second record is at index 0.
    const auto& plain = snapshot.deliveries[0];
    const auto& test = snapshot.deliveries[1];
    EXPECT_EQ(test.id, 1u);
    EXPECT_EQ(plain.id, 2u);
    EXPECT_TRUE(test.test);
    EXPECT_FALSE(plain.test);
    EXPECT_TRUE(test.body_kept);
    EXPECT_FALSE(plain.body_kept) << "recorded without a body to keep";
    const auto kept = log.kept_webhook(1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->event_path, "gift?user=a");
    EXPECT_EQ(kept->body, R"({"a":1})");

    // Taken after both records, so their own notices cannot satisfy the check below.
    const int before = told;
    log.forget_kept_bodies();
    EXPECT_GT(told, before) << "the page is told to read again";
    EXPECT_FALSE(log.kept_webhook(1));
    EXPECT_FALSE(log.snapshot().deliveries[1].body_kept);
    EXPECT_TRUE(log.snapshot().deliveries[1].test) << "the record itself stays";
}

}  // namespace
}  // namespace webhook_relay
