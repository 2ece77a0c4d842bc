/*
 * Sends messages through dispatch as a page would and checks the reply envelopes, for commands on
 * the calling thread and on workers. Replies come through a callback that may run on a worker, so
 * they are collected under a lock and waited for. The second test holds a worker inside its
 * handler to show that RunningWorkers counts it until it is done.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "no_events.hpp"
#include "shell/dispatch.hpp"

using namespace zandori;
using commands::Answer;
using commands::RunsOn;

namespace {

// Collects the one reply, whichever thread the command ran on.
struct Replies {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> texts;

    // The condition looks at the list itself, so a reply that came before the wait began is not
    // missed. The text is copied out while the lock is held.
    std::string wait_for_one() {
        std::unique_lock guard(lock);
        arrived.wait(guard, [&] { return !texts.empty(); });
        return texts.front();
    }
};

}  // namespace

TEST(Dispatch, EveryCallGetsExactlyOneEnvelope) {
    commands::CommandTable table;
    // The order rid, currentVersion, version is not alphabetical, so an object type that sorts its
    // members would change the reply and fail the first row.
    table.add("ordered", RunsOn::main_thread, [](const nlohmann::json&, commands::Context&) -> Result<Answer> {
        return Answer{{"rid", 7}, {"currentVersion", "1.0.0"}, {"version", "2.0.0"}};
    });
    table.add("refuses", RunsOn::main_thread,
              [](const nlohmann::json&, commands::Context&) -> Result<Answer> { return fail("no \"x\" here"); });
    table.add("echo_on_worker", RunsOn::worker, [](const nlohmann::json& args, commands::Context&) -> Result<Answer> {
        return Answer(args.value("slug", ""));
    });
    table.add("throws", RunsOn::main_thread, [](const nlohmann::json&, commands::Context&) -> Result<Answer> {
        throw std::runtime_error("disk on fire");
    });
    // An exception that left a thread's function would end the whole process, so it has to be
    // turned into a reply on the worker itself.
    table.add("exhausts_memory_on_worker", RunsOn::worker,
              [](const nlohmann::json&, commands::Context&) -> Result<Answer> { throw std::bad_alloc(); });
    // A thrown number has no what() text, so the reply can only name the command.
    table.add("throws_a_number_on_worker", RunsOn::worker,
              [](const nlohmann::json&, commands::Context&) -> Result<Answer> { throw 42; });

    struct Row {
        const char* name;
        const char* message;
        const char* reply;
    };
    const Row rows[] = {
        {"members keep their written order", R"({"name":"ordered","args":{}})",
         R"({"value":{"rid":7,"currentVersion":"1.0.0","version":"2.0.0"}})"},
        {"errors are one string", R"({"name":"refuses"})", R"({"error":"no \"x\" here"})"},
        {"worker answers come back", R"({"name":"echo_on_worker","args":{"slug":"keyjam"}})", R"({"value":"keyjam"})"},
        {"unknown names are refused", R"({"name":"format_disk","args":{}})",
         R"({"error":"command format_disk not found"})"},
        {"a handler that throws answers with its text", R"({"name":"throws"})", R"({"error":"disk on fire"})"},
        {"running out of memory on a worker is an answer too", R"({"name":"exhausts_memory_on_worker"})",
         R"({"error":"std::bad_alloc"})"},
        {"something thrown that is no exception", R"({"name":"throws_a_number_on_worker"})",
         R"({"error":"command throws_a_number_on_worker failed"})"},
        {"a message that is not JSON", "{", R"({"error":"invalid command message"})"},
        {"a message without a name", R"({"args":{}})", R"({"error":"invalid command message"})"},
    };
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    shell::RunningWorkers workers;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Shared with the callback, because a worker may still be inside notify_all when this row
        // is finished and its own pointer is gone.
        auto replies = std::make_shared<Replies>();
        // The function passed before workers runs the work it is given at once, on whichever
        // thread calls it, so no event loop is needed here.
        shell::dispatch(
            table, context, row.message,
            [replies](const Result<Answer>& answer) {
                std::lock_guard guard(replies->lock);
                replies->texts.push_back(shell::reply_text(answer));
                replies->arrived.notify_all();
            },
            [](std::function<void()> work) { work(); }, workers);
        EXPECT_EQ(replies->wait_for_one(), row.reply);
        std::lock_guard guard(replies->lock);
        EXPECT_EQ(replies->texts.size(), 1u);
    }
}

// Closing waits on this count: a worker still in its handler must be in it.
TEST(Dispatch, AWorkerIsCountedUntilItsHandlerReturns) {
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
    };
    // The handler holds its own share, so the gate lives as long as the worker can wait on it.
    auto gate = std::make_shared<Gate>();
    commands::CommandTable table;
    table.add("slow_install", RunsOn::worker, [gate](const nlohmann::json&, commands::Context&) -> Result<Answer> {
        std::unique_lock guard(gate->lock);
        gate->opened.wait(guard, [&] { return gate->open; });
        return Answer(nullptr);
    });
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    shell::RunningWorkers workers;
    auto replies = std::make_shared<Replies>();
    shell::dispatch(
        table, context, R"({"name":"slow_install"})",
        [replies](const Result<Answer>& answer) {
            std::lock_guard guard(replies->lock);
            replies->texts.push_back(shell::reply_text(answer));
            replies->arrived.notify_all();
        },
        [](std::function<void()> work) { work(); }, workers);

    // A deadline of now makes the wait return at once with the number still running. The closed
    // gate keeps the handler from ending, and the count must already be 1 when dispatch returns,
    // even if the thread has hardly started.
    EXPECT_EQ(workers.wait_until_idle(std::chrono::steady_clock::now()), 1u);
    {
        // The flag changes under the lock so that the worker cannot check it and fall asleep
        // between the change and the notification.
        std::lock_guard guard(gate->lock);
        gate->open = true;
    }
    gate->opened.notify_all();
    // The hour is only an upper limit; the wait ends as soon as the count falls to 0.
    EXPECT_EQ(workers.wait_until_idle(std::chrono::steady_clock::now() + std::chrono::hours(1)), 0u);
    // A handler with nothing to say still gets its envelope, with null as the value.
    EXPECT_EQ(replies->wait_for_one(), R"({"value":null})");
}
