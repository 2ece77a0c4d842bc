/*
 * Checks how command arguments are decoded from JSON and pins the exact error texts callers
 * receive. Two table-driven tests run the getters of Args directly, one over a full set of keys
 * and one over single typed values. The tests between them cover lookup in the command table and
 * show that commands pass the same argument errors on. Expected texts are compared whole, so a
 * change of wording in the decoder fails here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "no_events.hpp"
#include "base/args.hpp"
#include "commands/command_table.hpp"
#include "commands/launcher_commands.hpp"

using nlohmann::json;
using namespace zandori;

// Reads the keys one after another and stops at the first error, so each row shows which key is
// reported when several are bad.
TEST(Args, DecodesInTableOrderWithTheShellsTexts) {
    struct Row {
        const char* name;
        json args;
        const char* expected;  // error text, or "" when every key decodes
    };
    // In the row with only "slug" and a numeric "url", both "version" and "url" are bad; "version"
    // is read first, so its missing-key text is the one expected. The two rows without any usable
    // object expect the same text, since an array has no "slug" either.
    const Row rows[] = {
        {"empty object", json::object(),
         "invalid args `slug` for command `install_tool`: command install_tool missing required key slug"},
        {"not an object at all", json::array(),
         "invalid args `slug` for command `install_tool`: command install_tool missing required key slug"},
        {"number where a string belongs",
         {{"slug", 5}},
         "invalid args `slug` for command `install_tool`: invalid type: integer `5`, expected a string"},
        {"first bad key wins, in table order",
         {{"slug", "keyjam"}, {"url", 1}},
         "invalid args `version` for command `install_tool`: command install_tool missing required key version"},
        {"null is not a string for a required key",
         {{"slug", nullptr}},
         "invalid args `slug` for command `install_tool`: invalid type: null, expected a string"},
        {"optional key of the wrong type",
         {{"slug", "a"}, {"version", "1"}, {"url", "u"}, {"entrypoint", true}},
         "invalid args `entrypoint` for command `install_tool`: invalid type: boolean `true`, expected a string"},
        {"optional keys absent", {{"slug", "a"}, {"version", "1"}, {"url", "u"}}, ""},
        {"optional keys null, unknown keys ignored",
         {{"slug", "a"},
          {"version", "1"},
          {"url", "u"},
          {"entrypoint", nullptr},
          {"archiveType", nullptr},
          {"extra", 1}},
         ""},
    };
    for (const auto& row : rows) {
        // Adds the row's name to a failure message, as the expectations below are shared by all
        // rows.
        SCOPED_TRACE(row.name);
        commands::Args args("install_tool", row.args);
        // Stays empty as long as every key decodes, which is what a row with expected "" compares
        // against.
        std::string error;
        for (const char* key : {"slug", "version", "url"}) {
            auto value = args.required_string(key);
            if (!value) {
                error = value.error();
                break;
            }
        }
        // Optional keys come after the required ones, and an error found above skips them, so it
        // can't be overwritten by a later one.
        for (const char* key : {"entrypoint", "archiveType"}) {
            if (!error.empty()) break;
            auto value = args.optional_string(key);
            if (!value) {
                error = value.error();
                break;
            }
            // Only rows whose optional keys are absent or null get this far; a wrong type such as
            // the boolean "entrypoint" has left the loop with an error. Both cases must decode to
            // no value. A row giving an optional key a valid string would fail here.
            EXPECT_FALSE(value->has_value());
        }
        EXPECT_EQ(error, row.expected);
    }
}

// A lookup answers a registered name with a non-null pointer and an unknown one with null; the
// text for an unknown command is built from the name alone, without the table.
TEST(CommandTable, RefusesNamesItDoesNotHold) {
    commands::CommandTable table;
    commands::register_launcher_commands(table);
    EXPECT_NE(table.find("tool_installed_version"), nullptr);
    EXPECT_NE(table.find("launch_tool"), nullptr);
    EXPECT_EQ(table.find("format_disk"), nullptr);
    EXPECT_EQ(commands::unknown_command_text("format_disk"), "command format_disk not found");
}

// Calls two commands directly, one with a required key missing and one with a wrong type, and
// expects the decoder's text unchanged, with the command's own name in it.
TEST(Commands, ArgumentErrorsReachTheCaller) {
    fixtures::NoEvents events;
    SharedState state;
    commands::Context context{events, state};
    auto missing = commands::tool_installed_version(json::object(), context);
    // Asserted rather than expected, so that the test ends here instead of reading an error from a
    // successful result.
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "invalid args `slug` for command `tool_installed_version`: command tool_installed_version missing "
              "required key slug");
    auto wrong = commands::launch_tool({{"slug", 5}}, context);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(),
              "invalid args `slug` for command `launch_tool`: invalid type: integer `5`, expected a string");
}

// The typed getters answer a value as text, or the error text, so one table
// holds every kind.
TEST(Args, TypedGettersDecodeOrNameTheFault) {
    using Getter = std::function<std::string(const commands::Args&)>;
    // Turns any getter's result into one string: `show` formats a decoded value, and a failure
    // becomes "error: " plus its text. The prefix keeps a decoded string from passing for an
    // error.
    auto text = [](const auto& result, auto show) -> std::string {
        return result ? show(*result) : "error: " + result.error();
    };
    const Getter rid = [&](const commands::Args& a) {
        return text(a.required_u32("rid"), [](std::uint32_t v) { return std::to_string(v); });
    };
    // An optional has two successful outcomes: null decodes to "none", 1500 to "1500".
    const Getter timeout = [&](const commands::Args& a) {
        return text(a.optional_u64("timeout"),
                    [](const std::optional<std::uint64_t>& v) { return v ? std::to_string(*v) : "none"; });
    };
    const Getter channel = [&](const commands::Args& a) {
        return text(a.required_channel("onEvent"), [](const std::string& v) { return v; });
    };
    // Joins the pairs as "name=value;" in list order, so a row checks content and order at once:
    // two pairs give "X-A=1;X-B=2;".
    const Getter headers = [&](const commands::Args& a) {
        return text(a.optional_headers("headers"), [](const auto& list) {
            if (!list) return std::string("none");
            std::string out;
            for (const auto& [name, value] : *list) out += name + "=" + value + ";";
            return out;
        });
    };
    const Getter flag = [&](const commands::Args& a) {
        return text(a.required_flag("enabled"), [](bool v) { return std::string(v ? "true" : "false"); });
    };
    // This getter has no error outcome, so it needs no `text`: a value of another type, or
    // arguments that aren't an object, give the fallback 0.
    const Getter code = [](const commands::Args& a) { return std::to_string(a.integer_or("code", 0)); };

    struct Row {
        const char* name;
        Getter getter;
        json args;
        // A std::string, not a literal pointer as in the first table, because many rows build it
        // from `prefix`.
        std::string expected;
    };
    // Starts with the "error: " that `text` puts before a failure; rows append the key and the
    // rest of the message.
    const std::string prefix = "error: invalid args ";
    // Lists of pairs are spelled with json::array because nlohmann turns plain braces around
    // string-keyed pairs into an object, which is the form the "headers as an object" row wants.
    // The u32 rows sit on both sides of the limit: 4294967295 decodes, 4294967296 is refused
    // rather than wrapped to 0.
    const Row rows[] = {
        {"rid at the u32 ceiling", rid, {{"rid", 4294967295u}}, "4294967295"},
        {"rid past the u32 ceiling",
         rid,
         {{"rid", 4294967296u}},
         prefix + "`rid` for command `c`: invalid type: integer `4294967296`, expected u32"},
        {"negative rid",
         rid,
         {{"rid", -1}},
         prefix + "`rid` for command `c`: invalid type: integer `-1`, expected u32"},
        {"rid missing", rid, json::object(), prefix + "`rid` for command `c`: command c missing required key rid"},
        {"timeout null", timeout, {{"timeout", nullptr}}, "none"},
        {"timeout in ms", timeout, {{"timeout", 1500}}, "1500"},
        {"negative timeout",
         timeout,
         {{"timeout", -5}},
         prefix + "`timeout` for command `c`: invalid type: integer `-5`, expected u64"},
        {"channel as an integer", channel, {{"onEvent", 7}}, "7"},
        {"channel as plain text", channel, {{"onEvent", "dl_1-a"}}, "dl_1-a"},
        {"empty channel",
         channel,
         {{"onEvent", ""}},
         prefix + "`onEvent` for command `c`: invalid type: string \"\", expected a channel id"},
        {"headers as pairs",
         headers,
         {{"headers", json::array({json::array({"X-A", "1"}), json::array({"X-B", "2"})})}},
         "X-A=1;X-B=2;"},
        {"a pair of three",
         headers,
         {{"headers", json::array({json::array({"X-A", "1", "2"})})}},
         prefix + "`headers` for command `c`: invalid type: sequence, expected a [name, value] pair"},
        {"headers as an object", headers, {{"headers", {{"X-A", "1"}}}}, "X-A=1;"},
        {"header name with a space",
         headers,
         {{"headers", {{"X A", "1"}}}},
         prefix + "`headers` for command `c`: invalid header name \"X A\""},
        {"header value with a line break",
         headers,
         {{"headers", {{"X-A", "1\r\nX-B: 2"}}}},
         prefix + "`headers` for command `c`: invalid header value for X-A"},
        {"headers of another type",
         headers,
         {{"headers", 3}},
         prefix + "`headers` for command `c`: invalid type: integer `3`, expected a list of [name, value] pairs"},
        {"flag on", flag, {{"enabled", true}}, "true"},
        {"flag missing", flag, json::object(), prefix + "`enabled` for command `c`: expected a boolean"},
        {"flag as a number", flag, {{"enabled", 1}}, prefix + "`enabled` for command `c`: expected a boolean"},
        {"exit code given", code, {{"code", 3}}, "3"},
        {"exit code of another type", code, {{"code", "3"}}, "0"},
        {"exit code absent, arguments not an object", code, json::array(), "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The command name "c" is the one quoted in the expected errors. The temporary Args lasts
        // until the comparison is done.
        EXPECT_EQ(row.getter(commands::Args("c", row.args)), row.expected);
    }
}
