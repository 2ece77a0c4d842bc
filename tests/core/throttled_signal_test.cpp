#include "commands/throttled_signal.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zandori::commands {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// Time read and moved only by the signal's own thread: sleeping advances it.
struct ManualTime {
    TimePoint now = TimePoint{} + 1000s;
};

struct Firing {
    TimePoint at;
    int notified_before;
};

class Firings {
public:
    void add(Firing firing) {
        {
            std::lock_guard guard(lock_);
            firings_.push_back(firing);
        }
        changed_.notify_all();
    }
    // Waits (ten seconds at most) for a firing that saw `count` notifications.
    std::vector<Firing> wait_for_one_after(int count) {
        std::unique_lock lock(lock_);
        changed_.wait_for(lock, 10s, [&] { return !firings_.empty() && firings_.back().notified_before >= count; });
        return firings_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Firing> firings_;
};

TEST(ThrottledSignal, BurstsFireSpacedByTheIntervalAndAlwaysAfterTheLastNotification) {
    ManualTime time;
    Firings firings;
    std::atomic<int> notified = 0;
    constexpr int threads = 8;
    constexpr int per_thread = 2000;
    {
        ThrottledSignal signal(
            250ms, [&time] { return time.now; },
            [&time](std::chrono::steady_clock::duration pause) { time.now += pause; },
            [&] {
                firings.add({time.now, notified.load()});
            });

        std::vector<std::thread> notifiers;
        for (int t = 0; t < threads; ++t) {
            notifiers.emplace_back([&] {
                for (int i = 0; i < per_thread; ++i) {
                    ++notified;
                    signal.notify();
                }
            });
        }
        for (auto& thread : notifiers) thread.join();

        const auto seen = firings.wait_for_one_after(threads * per_thread);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().notified_before, threads * per_thread) << "the last notifications were never signalled";
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_GE(seen[i].at - seen[i - 1].at, 250ms) << "firing " << i;
        }
    }
}

// One notification, its firing, then the next notification: the second
// firing waits out what is left of the interval, whatever the threads' timing.
TEST(ThrottledSignal, ANotificationSoonAfterAFiringWaitsOutTheRestOfTheInterval) {
    struct Row {
        const char* name;
        std::chrono::milliseconds notified_after;  // time from the first firing to the next notification
        std::chrono::milliseconds fired_after;     // time between the two firings
    };
    const Row rows[] = {
        {"notified at once", 0ms, 250ms},
        {"notified within the interval", 100ms, 250ms},
        {"notified after the interval", 300ms, 300ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ManualTime time;
        Firings firings;
        std::atomic<int> notified = 0;
        ThrottledSignal signal(
            250ms, [&time] { return time.now; },
            [&time](std::chrono::steady_clock::duration pause) { time.now += pause; },
            [&] {
                firings.add({time.now, notified.load()});
            });

        ++notified;
        signal.notify();
        const auto first = firings.wait_for_one_after(1);
        ASSERT_EQ(first.size(), 1u);
        // The signal's thread is idle until the next notification, which
        // orders this change before its next reading of the time.
        time.now += row.notified_after;
        ++notified;
        signal.notify();
        const auto both = firings.wait_for_one_after(2);
        ASSERT_EQ(both.size(), 2u);
        EXPECT_EQ(both[1].at - both[0].at, row.fired_after);
    }
}

TEST(ThrottledSignal, TheFirstNotificationFiresWithoutWaiting) {
    ManualTime time;
    Firings firings;
    std::atomic<int> notified = 0;
    std::atomic<int> sleeps = 0;
    ThrottledSignal signal(
        250ms, [&time] { return time.now; },
        [&](std::chrono::steady_clock::duration pause) {
            ++sleeps;
            time.now += pause;
        },
        [&] {
            firings.add({time.now, notified.load()});
        });

    ++notified;
    signal.notify();
    ASSERT_EQ(firings.wait_for_one_after(1).size(), 1u);
    EXPECT_EQ(sleeps, 0);
}

}  // namespace
}  // namespace zandori::commands
