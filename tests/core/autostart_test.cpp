/*
 * Pins the exact text that the autostart functions produce: the quoted argument for an Exec line
 * and the command string with its path in double quotes for a Windows run value.
 */
#include <gtest/gtest.h>

#include "platform/autostart.hpp"

using namespace zandori::platform;

// An Exec line is unescaped as a string value first and then split by the
// quoting rules: every reserved character must survive both.
TEST(Autostart, ExecArgumentsSurviveBothEscapes) {
    struct Row {
        const char* name;
        const char* argument;
        const char* written;
    };
    // Writing goes in the reverse order of reading. For a dollar the quoting rule first puts one
    // backslash before it, then the string rule doubles that backslash; a backslash itself becomes
    // two and then four. A percent is doubled instead, and a newline needs only the string escape.
    const Row rows[] = {
        {"a plain path is quoted all the same", "/usr/bin/zandori", R"("/usr/bin/zandori")"},
        {"spaces stay inside the quotes", "/home/ann/My Games/zandori", R"("/home/ann/My Games/zandori")"},
        {"a dollar is not expanded", "/opt/$HOME/z", R"("/opt/\\$HOME/z")"},
        {"a backslash becomes four", R"(/opt/a\b)", R"("/opt/a\\\\b")"},
        {"a quote is escaped", R"(/opt/a"b)", R"("/opt/a\\"b")"},
        {"a backtick is escaped", "/opt/a`b", R"("/opt/a\\`b")"},
        {"a percent is no field code", "/opt/100%/z", R"("/opt/100%%/z")"},
        {"a newline is a string escape", "/opt/a\nb", R"("/opt/a\nb")"},
        {"single quotes and other reserved characters need only the quotes", "/opt/it's (a) <b> &c; #d",
         R"("/opt/it's (a) <b> &c; #d")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(desktop_entry_argument(row.argument), row.written);
    }
}

TEST(Autostart, TheRunValueQuotesThePath) {
    EXPECT_EQ(run_key_command(std::filesystem::path(L"C:\\Program Files\\Zandori\\zandori.exe")),
              L"\"C:\\Program Files\\Zandori\\zandori.exe\" --started-by-system");
}
