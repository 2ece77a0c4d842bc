/*
 * Checks how the text a user types as launch options is cut into arguments, and how that text is
 * kept for each program. Splitting is a pure function from text to a list or an error, so it is
 * tested with tables of inputs. Storing works on a file in the app data folder and applies the
 * same refusals before it changes anything. The stored text is read back as typed, not as split
 * arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/launch_options.hpp"
#include "temp_app_data.hpp"

using namespace zandori;
using Args = std::vector<std::string>;

TEST(LaunchOptionsSplit, ShellLikeRulesWithoutAShell) {
    struct Row {
        const char* name;
        std::string text;
        Args args;
    };
    // A backslash means different things by place. Outside quotes it escapes a blank or a quote
    // and otherwise stays, so C:\Games is untouched. In double quotes it escapes only a quote or
    // another backslash, so \n there remains two characters. In single quotes it is an ordinary
    // character.
    const Row rows[] = {
        {"nothing", "", {}},
        {"blanks only", " \t\n ", {}},
        {"words and runs of blanks", "  --fullscreen \t -w\n1280 ", {"--fullscreen", "-w", "1280"}},
        {"double quotes keep a space", "--name \"Ann Lee\"", {"--name", "Ann Lee"}},
        {"single quotes keep everything", "'a \"b\" \\c'", {"a \"b\" \\c"}},
        {"escaped quote and backslash in double quotes", "\"say \\\"hi\\\" \\\\ \\n\"", {"say \"hi\" \\ \\n"}},
        {"quotes join parts of one argument", "--dir=\"C:\\My Games\"\\x", {"--dir=C:\\My Games\\x"}},
        {"empty quoted argument", "a \"\" ''", {"a", "", ""}},
        {"escaped blank outside quotes", "two\\ words", {"two words"}},
        {"Windows path stays as typed", "C:\\Games\\goo.cfg", {"C:\\Games\\goo.cfg"}},
        {"backslash before a quote keeps the quote", "\\\"x", {"\"x"}},
        {"trailing backslash is kept", "dir\\", {"dir\\"}},
        {"letters beyond ASCII", "--player=Zo\xc3\xab", {"--player=Zo\xc3\xab"}},
        {"nothing is expanded", "$HOME `id` *.txt ~ ; | &", {"$HOME", "`id`", "*.txt", "~", ";", "|", "&"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto split = commands::split_launch_options(row.text);
        // Has to stop the test on failure, since the next line reads the value.
        ASSERT_TRUE(split.ok()) << split.error();
        EXPECT_EQ(*split, row.args);
    }
}

TEST(LaunchOptionsSplit, RefusalsHaveTheirTexts) {
    struct Row {
        const char* name;
        std::string text;
        const char* error;
    };
    // In the third row the typed text is "C:\dir\" and its last backslash escapes the closing
    // quote. The NUL row passes its length of 5, because a string built from the bare literal
    // would end at the NUL. Tab and newline count as blanks, but a carriage return is refused. The
    // last row spells out 2048 while its input is built from launch_options_limit, so the two must
    // be kept in step.
    const Row rows[] = {
        {"unclosed double quote", "--name \"Ann", "launch options: a quote is not closed"},
        {"unclosed single quote", "'a", "launch options: a quote is not closed"},
        {"escaped closing quote leaves it open", "\"C:\\dir\\\"", "launch options: a quote is not closed"},
        {"control character", std::string("a\x01z"), "launch options: control characters are not allowed"},
        {"nul inside quotes", std::string("\"a\0b\"", 5), "launch options: control characters are not allowed"},
        {"carriage return", "a\rb", "launch options: control characters are not allowed"},
        {"broken UTF-8", "Zo\xc3", "launch options: not UTF-8 text"},
        {"overlong UTF-8", "\xc0\xaf", "launch options: not UTF-8 text"},
        {"too long", std::string(commands::launch_options_limit + 1, 'a'), "launch options: longer than 2048 bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto split = commands::split_launch_options(row.text);
        ASSERT_FALSE(split.ok());
        EXPECT_EQ(split.error(), row.error);
    }
    // The limit is inclusive: exactly that many bytes are still accepted.
    EXPECT_TRUE(commands::split_launch_options(std::string(commands::launch_options_limit, 'a')).ok());
}

class LaunchOptionsFile : public TempAppData {};

TEST_F(LaunchOptionsFile, KeptPerProgramApartFromTheRegistryAndRemovedWhenBlank) {
    ASSERT_TRUE(commands::store_launch_options("goo-arena", "--windowed -w 1280").ok());
    ASSERT_TRUE(commands::store_launch_options("keyjam", "--quiet").ok());
    // An update or a reinstall rewrites the program's record, never this file.
    write(registry_file(), R"({"goo-arena": {"version": "2.0.0", "entrypoint": "run.exe"}})");
    EXPECT_EQ(commands::stored_launch_options("goo-arena"), "--windowed -w 1280");
    EXPECT_EQ(commands::stored_launch_options("keyjam"), "--quiet");

    // An unclosed quote is refused when storing, so the error reaches whoever enters the text and
    // not a later launch.
    auto refused = commands::store_launch_options("keyjam", "\"open");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(commands::stored_launch_options("keyjam"), "--quiet") << "a refused text changes nothing";

    // Blank text is a valid way to clear the options, and clearing one program must leave the
    // other's entry alone.
    ASSERT_TRUE(commands::store_launch_options("keyjam", "  ").ok());
    EXPECT_EQ(commands::stored_launch_options("keyjam"), "");
    EXPECT_EQ(commands::stored_launch_options("goo-arena"), "--windowed -w 1280");
}

TEST_F(LaunchOptionsFile, AnUnreadableFileReadsAsNoOptions) {
    // Damaged JSON must neither fail the read nor block the next store, which leaves a readable
    // file again.
    write(app_dir() / "launch-options.json", "{not json");
    EXPECT_EQ(commands::stored_launch_options("goo-arena"), "");
    ASSERT_TRUE(commands::store_launch_options("goo-arena", "-x").ok());
    EXPECT_EQ(commands::stored_launch_options("goo-arena"), "-x");
}
