/*
 * Exercises the activity log on its own, with no server: the ring of recent deliveries, the tally
 * kept for each registered game, and the cleaning of names for display. Deliveries go in through
 * record and are read back from snapshots. Time moves only when a test advances its clock, and the
 * expiry checks call sweep themselves, so the order of advance, sweep and snapshot decides what
 * each check sees.
 */
#include "activity_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "constants.hpp"
#include "manual_clock.hpp"

namespace webhook_relay {
namespace {

using namespace std::chrono_literals;
using relay_test::ManualClock;

// The byte count, statuses and duration are the same whatever the outcome, so the tallies can
// differ only by slug and outcome.
Delivery webhook(std::string_view slug, std::string_view event, DeliveryOutcome outcome = DeliveryOutcome::delivered) {
    return Delivery{slug, event, 2, outcome, 200, 200, 0us};
}

// Null means the snapshot lists no tally for the slug, which is different from a tally whose
// counts are zero.
const GameActivity* tally_of(const ActivitySnapshot& snapshot, std::string_view slug) {
    for (const auto& game : snapshot.games) {
        if (game.slug == slug) return &game;
    }
    return nullptr;
}

TEST(ActivityLog, RingHoldsTheNewestAndCountsEveryRecording) {
    ActivityLog log(ManualClock{}.reader(), nullptr);
    EXPECT_TRUE(log.snapshot().deliveries.empty());

    // Going 44 past the ring's size makes the 44 oldest deliveries fall out, while the recorded
    // count still includes them.
    const std::size_t total = ACTIVITY_RING_SIZE + 44;
    for (std::size_t i = 0; i < total; ++i) log.record(webhook("keyjam", "e" + std::to_string(i)));

    const auto snapshot = log.snapshot();
    EXPECT_EQ(snapshot.recorded, total);
    ASSERT_EQ(snapshot.deliveries.size(), ACTIVITY_RING_SIZE);
    // Snapshots list the newest first: the front is the last one recorded and the back is e44, as
    // e0 to e43 were overwritten.
    EXPECT_EQ(snapshot.deliveries.front().event, "e" + std::to_string(total - 1));
    EXPECT_EQ(snapshot.deliveries.back().event, "e" + std::to_string(total - ACTIVITY_RING_SIZE));
}

TEST(ActivityLog, TallyLastsThroughRenewalsAndStartsAgainAfterExpiryOrUnregistering) {
    ManualClock clock;
    ActivityLog log(clock.reader(), nullptr);
    log.record(webhook("keyjam", "gift"));
    EXPECT_EQ(tally_of(log.snapshot(), "keyjam"), nullptr) << "no tally before registering";

    log.game_registered("keyjam");
    const auto first = *tally_of(log.snapshot(), "keyjam");
    // Of these five, keyjam gets two delivered and two failed, since unreachable and no_game both
    // count as failures. The crowd-quiz webhook must not leak into its tally, nor the one recorded
    // before registering.
    log.record(webhook("keyjam", "gift"));
    log.record(webhook("keyjam", "gift"));
    log.record(webhook("keyjam", "gift", DeliveryOutcome::unreachable));
    log.record(webhook("keyjam", "gift", DeliveryOutcome::no_game));
    log.record(webhook("crowd-quiz", "vote"));

    // The sweep comes 54 s after the first registration but only 29 s after the renewal, so the
    // tally survives only if its age is counted from the renewal.
    clock.advance(25s);
    log.game_registered("keyjam");
    clock.advance(29s);
    log.sweep();
    auto renewed = tally_of(log.snapshot(), "keyjam");
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(renewed->delivered, 2u);
    EXPECT_EQ(renewed->failed, 2u);
    // A renewal leaves the time of first registration alone.
    EXPECT_EQ(renewed->registered_at, first.registered_at);
    EXPECT_GE(renewed->last_renewal, first.last_renewal);

    // This makes it exactly 30 s since the renewal, so the boundary itself already counts as
    // expired.
    clock.advance(1s);
    log.sweep();
    EXPECT_EQ(tally_of(log.snapshot(), "keyjam"), nullptr) << "expired thirty seconds after the last renewal";
    // Registering after expiry starts from zero: the one new delivery is all it shows, and the two
    // earlier failures are gone.
    log.game_registered("keyjam");
    log.record(webhook("keyjam", "gift"));
    EXPECT_EQ(tally_of(log.snapshot(), "keyjam")->delivered, 1u);
    EXPECT_EQ(tally_of(log.snapshot(), "keyjam")->failed, 0u);

    // No sweep and no time passes between these two calls, so unregistering must drop the tally by
    // itself.
    log.game_unregistered("keyjam");
    log.game_registered("keyjam");
    EXPECT_EQ(tally_of(log.snapshot(), "keyjam")->delivered, 0u);
}

TEST(ActivityLog, NamesAreCutAndKeptPrintable) {
    struct Row {
        const char* name;
        std::string given;
        std::string shown;
    };
    const std::string e_acute = "\xC3\xA9";
    std::string thirty_two_e_acute;
    for (int i = 0; i < 32; ++i) thirty_two_e_acute += e_acute;
    // In the split row, "a" and 31 two-byte characters make 63 bytes, one under the limit. In the
    // row that is not UTF-8, the stray byte and the unfinished character at the end each become
    // one question mark.
    const Row rows[] = {
        {"short text unchanged", "gift" + e_acute, "gift" + e_acute},
        {"cut at the limit", std::string(100, 'a'), std::string(ACTIVITY_NAME_LIMIT, 'a')},
        // 65 bytes: the limit falls inside the last character, which goes whole.
        {"cut before a split character", "a" + thirty_two_e_acute, "a" + thirty_two_e_acute.substr(0, 62)},
        {"not UTF-8",
         "gi\xFF"
         "ft\xC3",
         "gi?ft?"},
        {"percent escapes are not decoded", "x%20y", "x%20y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled beforehand to show that the old contents are replaced, not added to.
        std::string shown = "previous contents";
        assign_shown_name(shown, row.given);
        EXPECT_EQ(shown, row.shown);
    }
}

}  // namespace
}  // namespace webhook_relay
