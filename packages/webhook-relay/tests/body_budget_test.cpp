// The budget's arithmetic: the share of large bodies, allowances that give
// back exactly what they hold, and bodies that grow only into covered room.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "body_budget.hpp"
#include "constants.hpp"

namespace relay_test {
namespace {

using webhook_relay::BodyAllowance;
using webhook_relay::BodyBudget;
using webhook_relay::BodyBudgetLimits;

constexpr BodyBudgetLimits SMALL_LIMITS{.total = 1000, .large = 600, .large_from = 100};

TEST(BodyBudget, LargeBodiesTakeOnlyTheirShareAndSmallOnesTheRest) {
    struct Row {
        const char* name;
        std::uint64_t others_hold;
        std::uint64_t body_held;    // by the body before it asks
        std::uint64_t asks_for;
        bool granted;
    };
    const Row rows[] = {
        {"small, within the total", 850, 0, 100, true},
        {"small, past the total", 901, 0, 100, false},
        {"large, within its share", 100, 0, 500, true},
        {"large, past its share while the total has room", 200, 0, 500, false},
        {"a small body growing large counts as large", 500, 90, 110, false},
        {"a small body growing within the share", 400, 90, 110, true},
        {"more than the whole budget", 0, 0, 1001, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto budget = std::make_shared<BodyBudget>(SMALL_LIMITS);
        // Many small bodies, each within `large_from`.
        ASSERT_TRUE(budget->take(row.others_hold, SMALL_LIMITS.large_from));
        BodyAllowance body(budget);
        ASSERT_TRUE(body.grow_to(row.body_held));

        EXPECT_EQ(body.grow_to(row.asks_for), row.granted);
        const std::uint64_t holds = row.granted ? row.asks_for : row.body_held;
        EXPECT_EQ(body.held(), holds);
        EXPECT_EQ(budget->in_use(), row.others_hold + holds);
    }
}

TEST(BodyBudget, AnAllowanceGivesBackWhatItHoldsOnceAndOnlyOnce) {
    auto budget = std::make_shared<BodyBudget>(SMALL_LIMITS);
    {
        BodyAllowance first(budget);
        ASSERT_TRUE(first.grow_to(300));
        BodyAllowance moved = std::move(first);
        EXPECT_EQ(budget->in_use(), 300u);

        BodyAllowance replaced(budget);
        ASSERT_TRUE(replaced.grow_to(50));
        replaced = std::move(moved);
        EXPECT_EQ(budget->in_use(), 300u);

        replaced.release();
        EXPECT_EQ(budget->in_use(), 0u);
        ASSERT_TRUE(replaced.grow_to(40));
        EXPECT_EQ(budget->in_use(), 40u);
    }
    EXPECT_EQ(budget->in_use(), 0u);
}

// The figures the relay runs with: two bodies at the ceiling at once, and
// with those held every queue place and every worker still has room for a
// webhook of 15 KiB.
TEST(BodyBudget, TheRelaysFiguresKeepRoomForWebhooksBesideTwoBodiesAtTheCeiling) {
    using namespace webhook_relay;
    BodyBudget budget({BODY_BUDGET, LARGE_BODIES_BUDGET, LARGE_BODY});
    EXPECT_TRUE(budget.take(BODY_LIMIT, BODY_LIMIT));
    EXPECT_TRUE(budget.take(BODY_LIMIT, BODY_LIMIT));
    EXPECT_FALSE(budget.take(LARGE_BODY + 1, LARGE_BODY + 1));
    for (std::size_t place = 0; place < REQUEST_QUEUE_CAPACITY + WORKER_COUNT; ++place) {
        ASSERT_TRUE(budget.take(15 * 1024, 15 * 1024)) << place;
    }
}

TEST(BodyBudget, ABodyGrowsOnlyIntoRoomItsAllowanceCovers) {
    struct Row {
        const char* name;
        std::size_t starts_with;  // bytes already in the body, which fill it
        std::size_t needed;
        std::size_t ceiling;
        std::uint64_t budget;
        bool granted;
        std::size_t room;  // held by the allowance afterwards
    };
    const Row rows[] = {
        {"a first piece gets what it needs", 0, 700, 10'000, 100'000, true, 700},
        {"growing at least doubles", 700, 701, 10'000, 100'000, true, 1400},
        {"doubling stops at the ceiling", 6000, 6001, 10'000, 100'000, true, 10'000},
        {"past the ceiling only what is needed", 10'000, 10'050, 10'000, 100'000, true, 10'050},
        {"room it already has costs nothing more", 700, 700, 10'000, 100'000, true, 700},
        {"refused when the budget cannot cover the room", 700, 701, 10'000, 1000, false, 700},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto budget = std::make_shared<BodyBudget>(BodyBudgetLimits{row.budget, row.budget, row.budget});
        BodyAllowance allowance(budget);
        std::string body;
        ASSERT_TRUE(webhook_relay::make_room(body, row.starts_with, row.starts_with, allowance));
        body.assign(row.starts_with, 'b');
        const std::uint64_t held_before = allowance.held();

        EXPECT_EQ(webhook_relay::make_room(body, row.needed, row.ceiling, allowance), row.granted);
        EXPECT_EQ(body, std::string(row.starts_with, 'b'));
        EXPECT_EQ(allowance.held(), row.granted ? row.room : held_before);
        if (row.granted) {
            EXPECT_GE(body.capacity(), row.needed);
        }
        // What the body takes in memory never runs ahead of its allowance.
        EXPECT_LE(body.capacity(), allowance.held());
    }
}

}  // namespace
}  // namespace relay_test
