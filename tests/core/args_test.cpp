#include <gtest/gtest.h>

#include "base/args.hpp"
#include "commands/command_table.hpp"
#include "commands/launcher_commands.hpp"

using nlohmann::json;
using namespace zandori;

namespace {

class NoEvents : public EventEmitter {
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

}  // namespace

TEST(Args, DecodesInTableOrderWithTheShellsTexts) {
    struct Row {
        const char* name;
        json args;
        const char* expected;  // error text, or "" when every key decodes
    };
    const Row rows[] = {
        {"empty object", json::object(),
         "invalid args `slug` for command `install_tool`: command install_tool missing required key slug"},
        {"not an object at all", json::array(),
         "invalid args `slug` for command `install_tool`: command install_tool missing required key slug"},
        {"number where a string belongs", {{"slug", 5}},
         "invalid args `slug` for command `install_tool`: invalid type: integer `5`, expected a string"},
        {"first bad key wins, in table order", {{"slug", "keyjam"}, {"url", 1}},
         "invalid args `version` for command `install_tool`: command install_tool missing required key version"},
        {"null is not a string for a required key", {{"slug", nullptr}},
         "invalid args `slug` for command `install_tool`: invalid type: null, expected a string"},
        {"optional key of the wrong type", {{"slug", "a"}, {"version", "1"}, {"url", "u"}, {"entrypoint", true}},
         "invalid args `entrypoint` for command `install_tool`: invalid type: boolean `true`, expected a string"},
        {"optional keys absent", {{"slug", "a"}, {"version", "1"}, {"url", "u"}}, ""},
        {"optional keys null, unknown keys ignored",
         {{"slug", "a"}, {"version", "1"}, {"url", "u"}, {"entrypoint", nullptr}, {"archiveType", nullptr}, {"extra", 1}},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        commands::Args args("install_tool", row.args);
        std::string error;
        for (const char* key : {"slug", "version", "url"}) {
            auto value = args.required_string(key);
            if (!value) { error = value.error(); break; }
        }
        for (const char* key : {"entrypoint", "archiveType"}) {
            if (!error.empty()) break;
            auto value = args.optional_string(key);
            if (!value) { error = value.error(); break; }
            EXPECT_FALSE(value->has_value());
        }
        EXPECT_EQ(error, row.expected);
    }
}

TEST(CommandTable, RefusesNamesItDoesNotHold) {
    commands::CommandTable table;
    commands::register_launcher_commands(table);
    EXPECT_NE(table.find("tool_installed_version"), nullptr);
    EXPECT_NE(table.find("launch_tool"), nullptr);
    EXPECT_EQ(table.find("format_disk"), nullptr);
    EXPECT_EQ(commands::unknown_command_text("format_disk"), "command format_disk not found");
}

TEST(Commands, ArgumentErrorsReachTheCaller) {
    NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    auto missing = commands::tool_installed_version(json::object(), context);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "invalid args `slug` for command `tool_installed_version`: command tool_installed_version missing "
              "required key slug");
    auto wrong = commands::launch_tool({{"slug", 5}}, context);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(), "invalid args `slug` for command `launch_tool`: invalid type: integer `5`, expected a string");
}
