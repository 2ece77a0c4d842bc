#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "no_events.hpp"
#include "shell/close_guard.hpp"

using namespace zandori;
using shell::CloseRequest;

// The page turns the guard on and off; a malformed call leaves it as it was,
// and a page that was lost no longer holds the window open.
TEST(CloseGuard, FollowsThePageAndIsDroppedWithIt) {
    struct Step {
        const char* name;
        const char* args;  // empty: the page was lost
        const char* error;
        bool guards_after;
    };
    const Step steps[] = {
        {"the page guards closing", R"({"enabled":true})", "", true},
        {"saying so twice changes nothing", R"({"enabled":true})", "", true},
        {"a text is not a flag", R"({"enabled":"no"})",
         "invalid args `enabled` for command `window.set_close_guard`: expected a boolean", true},
        {"a missing flag", R"({})", "invalid args `enabled` for command `window.set_close_guard`: expected a boolean",
         true},
        {"a lost page cannot answer a close request", "", "", false},
        {"the page, loaded again, guards again", R"({"enabled":true})", "", true},
        {"and lets go", R"({"enabled":false})", "", false},
    };
    commands::CommandTable table;
    shell::CloseGuard guard;
    guard.add_command(table);
    const commands::Command* command = table.find("window.set_close_guard");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->runs_on, commands::RunsOn::main_thread);
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (std::string_view(step.args).empty()) {
            guard.page_lost();
        } else {
            auto answer = command->handler(nlohmann::json::parse(step.args), context);
            EXPECT_EQ(answer.ok() ? "" : answer.error(), step.error);
        }
        EXPECT_EQ(guard.guards(), step.guards_after);
    }
}

// Every way to the window's end goes through the guard: a destroy that
// neither a close request let through nor the page nor the launcher itself
// asked for is refused, whoever sends it.
TEST(CloseGuard, TheWindowIsDestroyedOnlyWithConsent) {
    enum class Act { guard_on, guard_off, page_lost, close_request, close_request_no_page, allow };
    struct Row {
        const char* name;
        std::vector<Act> acts;
        CloseRequest last_answer;  // of the last close request, if any
        bool may_destroy;
        std::uint64_t requests_asked;
    };
    using enum Act;
    const Row rows[] = {
        {"a forced close with nothing asked is refused", {}, CloseRequest::close, false, 0},
        {"a forced close while the page guards is refused", {guard_on}, CloseRequest::close, false, 0},
        {"a close request while the page guards asks the page",
         {guard_on, close_request},
         CloseRequest::ask_page,
         false,
         1},
        {"asked twice, the page is asked twice and still nothing closes",
         {guard_on, close_request, close_request},
         CloseRequest::ask_page,
         false,
         2},
        {"the page agrees", {guard_on, close_request, allow}, CloseRequest::ask_page, true, 1},
        {"a close request with no guard closes", {close_request}, CloseRequest::close, true, 0},
        {"a guard let go of closes", {guard_on, guard_off, close_request}, CloseRequest::close, true, 0},
        {"a page that is not ours cannot hold the window",
         {guard_on, close_request_no_page},
         CloseRequest::close,
         true,
         0},
        {"a lost page cannot hold the window", {guard_on, page_lost, close_request}, CloseRequest::close, true, 0},
        {"the launcher ends on its own", {guard_on, allow}, CloseRequest::close, true, 0},
    };
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        commands::CommandTable table;
        shell::CloseGuard guard;
        guard.add_command(table);
        const commands::Command* set = table.find("window.set_close_guard");
        ASSERT_NE(set, nullptr);
        CloseRequest answer = CloseRequest::close;
        for (Act act : row.acts) {
            switch (act) {
                case guard_on:
                    ASSERT_TRUE(set->handler({{"enabled", true}}, context).ok());
                    break;
                case guard_off:
                    ASSERT_TRUE(set->handler({{"enabled", false}}, context).ok());
                    break;
                case page_lost:
                    guard.page_lost();
                    break;
                case close_request:
                    answer = guard.request_close(true);
                    break;
                case close_request_no_page:
                    answer = guard.request_close(false);
                    break;
                case allow:
                    guard.allow_close();
                    break;
            }
        }
        EXPECT_EQ(answer, row.last_answer);
        EXPECT_EQ(guard.may_destroy(), row.may_destroy);
        EXPECT_EQ(guard.last_request(), row.requests_asked);
    }
}

// A page that does not take a close request in time is passed over: the
// user is asked, once at a time, and only about a page that has shown no sign
// of life since the request.
TEST(CloseGuard, AnUnansweredCloseRequestAsksTheUserOnce) {
    struct Step {
        const char* name;
        char act;  // 'r' close request, 't' page took request `n`, 'd' deadline of request `n`, 'a' user answered
        std::uint64_t n;
        bool asks;  // for 'd': whether the user is asked now
    };
    const Step steps[] = {
        {"a page that takes the request in time is left to decide", 'r', 1, false},
        {"", 't', 1, false},
        {"", 'd', 1, false},
        {"a page that never takes the next one", 'r', 2, false},
        {"has the user asked at its deadline", 'd', 2, true},
        {"another request meanwhile", 'r', 3, false},
        {"does not ask a second time while the question is open", 'd', 3, false},
        {"the user says no and keeps waiting", 'a', 0, false},
        {"a new unanswered request asks again", 'r', 4, false},
        {"", 'd', 4, true},
        {"", 'a', 0, false},
        {"a page that took a later request is alive", 'r', 5, false},
        {"", 'r', 6, false},
        {"", 't', 6, false},
        {"so the earlier deadline asks nothing", 'd', 5, false},
        {"and a late answer to the earlier one changes nothing", 't', 5, false},
        {"", 'd', 6, false},
    };
    shell::CloseGuard guard;
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    commands::CommandTable table;
    guard.add_command(table);
    ASSERT_TRUE(table.find("window.set_close_guard")->handler({{"enabled", true}}, context).ok());
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.name) + " (" + step.act + std::to_string(step.n) + ")");
        switch (step.act) {
            case 'r':
                ASSERT_EQ(guard.request_close(true), CloseRequest::ask_page);
                ASSERT_EQ(guard.last_request(), step.n);
                break;
            case 't':
                guard.page_took(step.n);
                break;
            case 'd':
                EXPECT_EQ(guard.overdue(step.n), step.asks);
                break;
            case 'a':
                guard.question_closed();
                break;
        }
        EXPECT_FALSE(guard.may_destroy());
    }
}
