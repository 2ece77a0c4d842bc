// Work for the window's thread waits in the process's own queue; what wakes
// that thread only says "look".
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/main_thread_queue.hpp"

using zandori::shell::MainThreadQueue;

TEST(MainThreadQueue, AWakeUpRunsOnlyWhatWasPostedInOrder) {
    struct Row {
        const char* name;
        int posted;            // pieces of work posted before the wake-ups
        int wake_ups;          // wake-ups that arrive, each one drains
        std::vector<int> ran;  // the work that ran, by number
        std::size_t last_ran;  // what the last wake-up ran
    };
    const Row rows[] = {
        {"a wake-up with no work runs nothing", 0, 1, {}, 0},
        {"one wake-up runs everything waiting, in order", 3, 1, {0, 1, 2}, 3},
        {"the wake-ups of work already run run nothing more", 3, 3, {0, 1, 2}, 0},
        {"work whose wake-up has not come waits", 2, 0, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MainThreadQueue queue;
        std::vector<int> ran;
        for (int i = 0; i < row.posted; ++i) queue.post([&ran, i] { ran.push_back(i); });
        std::size_t last_ran = 0;
        for (int i = 0; i < row.wake_ups; ++i) last_ran = queue.drain();
        EXPECT_EQ(ran, row.ran);
        EXPECT_EQ(last_ran, row.last_ran);
    }
}

// Work posted while the queue drains runs at the next wake-up: a drain never
// runs without end, and nothing is left behind.
TEST(MainThreadQueue, WorkPostedByWorkWaitsForTheNextWakeUp) {
    MainThreadQueue queue;
    std::vector<std::string> ran;
    queue.post([&] {
        ran.push_back("first");
        queue.post([&] { ran.push_back("posted by first"); });
    });
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "posted by first"}));
}

// Several threads post at once: every piece runs exactly once, on the
// draining thread, and each thread's pieces in the order it posted them.
TEST(MainThreadQueue, WorkFromManyThreadsRunsOnceEachInOrderOnTheDrainingThread) {
    constexpr int threads = 4;
    constexpr int per_thread = 2000;
    MainThreadQueue queue;
    const auto drainer = std::this_thread::get_id();
    std::vector<std::vector<int>> ran(threads);  // touched only by the draining thread
    int elsewhere = 0;
    std::atomic<int> done{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                queue.post([&, t, i] {
                    if (std::this_thread::get_id() != drainer) ++elsewhere;
                    ran[t].push_back(i);
                });
            }
            ++done;
        });
    }
    // Drains while the others post, as the window's thread does.
    while (done < threads) queue.drain();
    for (auto& poster : posters) poster.join();
    queue.drain();
    EXPECT_EQ(elsewhere, 0);
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        ASSERT_EQ(ran[t].size(), static_cast<std::size_t>(per_thread));
        for (int i = 0; i < per_thread; ++i) ASSERT_EQ(ran[t][i], i);
    }
}
