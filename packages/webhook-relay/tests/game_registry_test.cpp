/*
 * Exercises the registry of slugs and ports on a clock moved by hand, so ages are exact and no
 * test sleeps. Each test hands the clock's reader to a registry, registers slugs, advances the
 * time and then looks at ports or the slug list. Entries do not vanish merely because time passes:
 * a sweep has to run before an expired one is gone.
 */
#include "game_registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "manual_clock.hpp"

namespace webhook_relay {
namespace {

using namespace std::chrono_literals;
using relay_test::ManualClock;
using ::testing::UnorderedElementsAre;

TEST(GameRegistry, RegistrationRenewsOneEntryWithTheNewPort) {
    ManualClock clock;
    GameRegistry registry(clock.reader());
    registry.register_game("keyjam", 9000);
    clock.advance(25s);
    registry.register_game("keyjam", 9100);

    EXPECT_THAT(registry.registered_slugs(), UnorderedElementsAre("keyjam"));
    EXPECT_EQ(registry.port_of("keyjam"), 9100);
    // The lifetime restarted at the second registration.
    clock.advance(29s);
    registry.sweep();
    EXPECT_EQ(registry.port_of("keyjam"), 9100);
}

// Case and trailing spaces count as differences. An empty slug is an ordinary key and port 0 an
// ordinary value, distinct from an absent entry, and removing an unknown slug changes nothing.
TEST(GameRegistry, SlugsAreComparedByteForByte) {
    ManualClock clock;
    GameRegistry registry(clock.reader());
    registry.register_game("keyjam", 9000);
    registry.register_game("", 0);

    EXPECT_EQ(registry.port_of("Keyjam"), std::nullopt);
    EXPECT_EQ(registry.port_of(""), 0);
    registry.unregister("keyjam ");
    registry.unregister("absent");
    EXPECT_THAT(registry.registered_slugs(), UnorderedElementsAre("keyjam", ""));
    registry.unregister("keyjam");
    EXPECT_THAT(registry.registered_slugs(), UnorderedElementsAre(""));
}

// The limit itself is already expired: one nanosecond less is kept, exactly 30 s is removed. A
// clock that reads earlier than the registration gives a negative age, which counts as fresh.
TEST(GameRegistry, SweepRemovesEntriesAgedThirtyWholeSecondsOrMore) {
    struct Row {
        const char* name;
        std::chrono::steady_clock::duration age;
        bool kept;
    };
    const Row rows[] = {
        {"fresh", 0s, true},
        {"just under thirty seconds", 30s - 1ns, true},
        {"exactly thirty seconds", 30s, false},
        {"forty seconds", 40s, false},
        {"clock behind the registration", -5s, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        GameRegistry registry(clock.reader());
        registry.register_game("keyjam", 9000);
        clock.advance(row.age);
        registry.sweep();
        EXPECT_EQ(registry.port_of("keyjam").has_value(), row.kept);
    }
}

TEST(GameRegistry, ListingKeepsStaleEntriesUntilTheNextSweep) {
    ManualClock clock;
    GameRegistry registry(clock.reader());
    registry.register_game("keyjam", 9000);
    registry.register_game("crowd-quiz", 9001);
    clock.advance(20s);
    registry.register_game("crowd-quiz", 9001);
    clock.advance(15s);

    // At 35 s keyjam is 35 s old and crowd-quiz, renewed at 20 s, is 15 s old. Both are listed
    // until the sweep removes the first.
    EXPECT_THAT(registry.registered_slugs(), UnorderedElementsAre("keyjam", "crowd-quiz"));
    registry.sweep();
    EXPECT_THAT(registry.registered_slugs(), UnorderedElementsAre("crowd-quiz"));
}

}  // namespace
}  // namespace webhook_relay
