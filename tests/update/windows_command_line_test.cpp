/*
 * Checks, row by row, the parameter text for the two kinds of installer and the quoting of a
 * single argument. Mode names pass through parse_install_mode first, so the first two tests cover
 * that parsing along with the text built from it. SCOPED_TRACE names the row in a failure, and
 * EXPECT_EQ lets the loop go on to the rows after it.
 */
#include <gtest/gtest.h>

#include "platform/windows_update_command_line.hpp"
#include "update/install_mode.hpp"

using namespace zandori;

TEST(WindowsUpdateCommandLine, SetupProgramParametersPerMode) {
    struct Row {
        const char* name;
        const char* mode;
        std::vector<std::string> launcher_args;
        std::wstring expected;
    };
    // With no launcher arguments the text ends at /ARGS, without a trailing space.
    const Row rows[] = {
        {"passive", "passive", {}, L"/P /R /UPDATE /ARGS"},
        {"quiet", "quiet", {}, L"/S /R /UPDATE /ARGS"},
        {"basic interface has no switches", "basicUi", {}, L"/UPDATE /ARGS"},
        {"unknown mode reads as passive", "loud", {}, L"/P /R /UPDATE /ARGS"},
        {"launcher arguments appended verbatim",
         "passive",
         {"--flag", "two words", "\"q\""},
         L"/P /R /UPDATE /ARGS --flag two words \"q\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto switches = update::setup_mode_switches(update::parse_install_mode(row.mode));
        EXPECT_EQ(platform::update_setup_parameters(switches, row.launcher_args), row.expected);
    }
}

TEST(WindowsUpdateCommandLine, MsiexecCommandPerMode) {
    struct Row {
        const char* name;
        const char* mode;
        std::string package;
        std::vector<std::string> launcher_args;
        std::wstring expected;
    };
    // The package path gets quotes only in the row where it holds a space. LAUNCHAPPARGS has them
    // in each row, even around nothing, and its arguments are joined by spaces: --a and b become
    // "--a b".
    const Row rows[] = {
        {"passive",
         "passive",
         "C:/Temp/u/zandori.msi",
         {},
         L"/i C:/Temp/u/zandori.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {"quiet, path with a space quoted",
         "quiet",
         "C:/Users/Ann Lee/Temp/zandori.msi",
         {"--a", "b"},
         L"/i \"C:/Users/Ann Lee/Temp/zandori.msi\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--a b\""},
        {"basic interface",
         "basicUi",
         "z.msi",
         {"--x"},
         L"/i z.msi /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--x\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto mode = update::parse_install_mode(row.mode);
        auto command = platform::update_msiexec_command("C:/Windows", row.package, update::msiexec_ui_switch(mode),
                                                        row.launcher_args);
        // Compared as paths, so on Windows either kind of slash between the parts matches.
        EXPECT_EQ(command.program, std::filesystem::path("C:/Windows") / "System32" / "msiexec.exe");
        EXPECT_EQ(command.parameters, row.expected);
    }
}

TEST(WindowsUpdateCommandLine, QuotingSurvivesTheRunTimesParser) {
    struct Row {
        const char* name;
        std::wstring argument;
        std::wstring quoted;
    };
    // A backslash is doubled only where a quote follows it, either one in the text or the closing
    // one. In a\"b the backslash becomes two and the quote gets its own, three in all. An empty
    // argument needs its bare pair of quotes, or it would vanish from the command line.
    const Row rows[] = {
        {"plain", L"abc", L"abc"},
        {"empty", L"", L"\"\""},
        {"space", L"a b", L"\"a b\""},
        {"quote", L"a\"b", L"\"a\\\"b\""},
        {"backslashes before a quote", L"a\\\"b", L"\"a\\\\\\\"b\""},
        {"trailing backslash with a space", L"C:\\a b\\", L"\"C:\\a b\\\\\""},
        {"backslashes alone stay", L"C:\\dir\\file", L"C:\\dir\\file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::quote_windows_argument(row.argument), row.quoted);
    }
}
