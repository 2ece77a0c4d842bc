/*
 * Moves a clock by hand and checks how play seconds are counted and when they reach
 * `playtime.json`. The tests set the time with `at()` and then pass the running slugs to
 * `observe()`, in that order, because the tracker takes the time from that clock.
 * `load_playtimes()` shows what is on the disk, while `totals()` adds the part of a session not
 * written yet.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "commands/playtime.hpp"
#include "temp_app_data.hpp"

using namespace zandori;
using commands::Playtime;
using commands::PlaytimeTracker;
using std::chrono::seconds;

namespace {

// Seconds since the epoch at which the tests' clock starts.
constexpr std::int64_t start = 1'800'000'000;

}  // namespace

class PlaytimeCount : public TempAppData {
protected:
    std::unique_ptr<PlaytimeTracker> tracker() {
        // The clock is a callback that reads `now_` on each call, so `at()` also moves the time of
        // a tracker that already exists. The second argument is the interval between writes of a
        // running session.
        return std::make_unique<PlaytimeTracker>([this] { return now_; }, seconds(60));
    }
    void at(std::int64_t offset) { now_ = std::chrono::system_clock::time_point(seconds(start + offset)); }

    std::chrono::system_clock::time_point now_{};
};

TEST_F(PlaytimeCount, SessionsAddUpAndTheFileKeepsThemAcrossARestart) {
    struct Step {
        const char* name;
        std::int64_t at;
        std::vector<std::string> running;
        // What the file holds afterwards for goo-arena and crowd-quiz.
        Playtime goo;
        Playtime quiz;
    };
    // Goo starts at 10. At 40 only 30 seconds have passed since the last write, so the file still
    // says 0; at 75 the minute is over and 65 is written. At 100 it is not, yet the start of quiz
    // writes goo's 90 too. The last session adds 1030 - 1000 = 30 to 120.
    const Step steps[] = {
        {"nothing runs", 0, {}, {}, {}},
        {"goo starts", 10, {"goo-arena"}, {0, start + 10}, {}},
        {"a look before the minute writes nothing", 40, {"goo-arena"}, {0, start + 10}, {}},
        {"a running session is written each minute", 75, {"goo-arena"}, {65, start + 75}, {}},
        {"quiz starts beside it", 100, {"goo-arena", "crowd-quiz"}, {90, start + 100}, {0, start + 100}},
        {"goo ends, quiz written with it", 130, {"crowd-quiz"}, {120, start + 130}, {30, start + 130}},
        {"quiz ends", 145, {}, {120, start + 130}, {45, start + 145}},
        {"goo again", 1000, {"goo-arena"}, {120, start + 1000}, {45, start + 145}},
        {"the second session adds to the first", 1030, {}, {150, start + 1030}, {45, start + 145}},
    };
    auto counting = tracker();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        at(step.at);
        ASSERT_TRUE(counting->observe(step.running).ok());
        auto kept = commands::load_playtimes();
        EXPECT_EQ(kept["goo-arena"], step.goo);
        EXPECT_EQ(kept["crowd-quiz"], step.quiz);
    }
    // A new launcher reads what the last one kept.
    at(2000);
    auto restarted = tracker();
    // Nothing has been observed yet, so these totals come from the file alone, and the 970 seconds
    // since the last session add nothing.
    auto totals = restarted->totals();
    EXPECT_EQ(totals["goo-arena"], (Playtime{150, start + 1030}));
    EXPECT_EQ(totals["crowd-quiz"], (Playtime{45, start + 145}));
}

TEST_F(PlaytimeCount, TotalsIncludeTheRunningSessionAndACrashLosesAtMostAMinute) {
    auto counting = tracker();
    at(0);
    ASSERT_TRUE(counting->observe({"goo-arena"}).ok());
    at(70);
    ASSERT_TRUE(counting->observe({"goo-arena"}).ok());
    at(110);
    ASSERT_TRUE(counting->observe({"goo-arena"}).ok());
    // The last write was at 70, so 40 of these 110 seconds exist in memory only.
    EXPECT_EQ(counting->totals()["goo-arena"], (Playtime{110, start + 110}));
    // The launcher dies here; the file has the session up to its last minute.
    counting.reset();
    EXPECT_EQ(commands::load_playtimes()["goo-arena"], (Playtime{70, start + 70}));

    // The game, still running, is seen again by the next launcher as a new session.
    at(300);
    auto next = tracker();
    ASSERT_TRUE(next->observe({"goo-arena"}).ok());
    at(330);
    ASSERT_TRUE(next->observe({}).ok());
    // The gap from 70 to 300 is not counted: 70 + (330 - 300) = 100.
    EXPECT_EQ(commands::load_playtimes()["goo-arena"], (Playtime{100, start + 330}));
}

TEST_F(PlaytimeCount, AClockSetBackCountsNothingAndABrokenFileStartsAfresh) {
    // One unusable record is dropped by itself; the one for keyjam must survive both the load and
    // the later write.
    write(app_dir() / "playtime.json", R"({"goo-arena": {"seconds": "many"}, "keyjam": {"seconds": 5, "last_played": 9}})");
    auto counting = tracker();
    at(100);
    ASSERT_TRUE(counting->observe({"goo-arena"}).ok());
    at(40);
    ASSERT_TRUE(counting->observe({}).ok());
    auto kept = commands::load_playtimes();
    // The session would last 40 - 100 = -60 seconds and is held at 0, while the time last played
    // follows the clock back.
    EXPECT_EQ(kept["goo-arena"], (Playtime{0, start + 40}));
    EXPECT_EQ(kept["keyjam"], (Playtime{5, 9}));

    write(app_dir() / "playtime.json", "{not json");
    EXPECT_TRUE(commands::load_playtimes().empty());
}
