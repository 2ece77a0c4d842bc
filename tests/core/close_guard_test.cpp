#include <gtest/gtest.h>

#include "no_events.hpp"
#include "shell/close_guard.hpp"

using namespace zandori;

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
