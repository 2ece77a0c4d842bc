// The Win32 side of the platform seam, against the real system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "base/folders.hpp"
#include "commands/launcher_commands.hpp"
#include "fixtures.hpp"
#include "platform/platform.hpp"
#include "platform/windows_update_command_line.hpp"
#include "temp_app_data.hpp"
#include "test_env.hpp"

using namespace zandori;
namespace fs = std::filesystem;

namespace {

// Windows paths name the same folder in any letter case, so the tests lower both sides before
// comparing them. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of non-ASCII letters would otherwise be.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST(KnownFolders, RoamingAndLocalAppDataOfTheUsersProfile) {
    const fs::path profile = std::getenv("USERPROFILE");
    auto roaming = platform::roaming_data_dir();
    auto local = platform::local_data_dir();
    ASSERT_TRUE(roaming.ok()) << roaming.error();
    ASSERT_TRUE(local.ok()) << local.error();
    EXPECT_EQ(lower(roaming->string()), lower((profile / "AppData" / "Roaming").string()));
    EXPECT_EQ(lower(local->string()), lower((profile / "AppData" / "Local").string()));
    // These two are compared without lowering: they have to build on the very paths the platform
    // calls returned above, so even the letter case must agree.
    EXPECT_EQ(*app_data_dir(), *roaming / "com.zandori.launcher");
    EXPECT_EQ(*log_dir(), *local / "com.zandori.launcher" / "logs");
}

TEST(TempFolder, IsTheUsersTemporaryFolderWithoutATrailingSeparator) {
    auto dir = test_env::make_temp_dir("zandori temp-");
    test_env::use_temp_dir(dir);
    EXPECT_EQ(platform::temp_dir(), dir);
    test_env::forget_temp_dir();
    fs::remove_all(dir);
    // With the override dropped, this looks at the real temporary folder, which Windows'
    // GetTempPath reports with a backslash at its end.
    EXPECT_NE(platform::temp_dir().string().back(), '\\');
}

TEST(SystemErrors, AreTheSystemsTextInUtf8WithTheNumber) {
    struct Row {
        const char* name;
        std::string text;
        const char* pattern;
    };
    // The third row shows a translation: EACCES is 13 in the C library, yet the text must carry 5,
    // the Win32 code for access denied. ENOENT is 2 in both numberings.
    const Row rows[] = {
        {"Win32 code", platform::os_error_text(5), ".+ \\(os error 5\\)"},
        {"errno from the C library", platform::errno_text(ENOENT), ".+ \\(os error 2\\)"},
        {"std::filesystem", platform::os_error_text(std::error_code(EACCES, std::generic_category())),
         ".+ \\(os error 5\\)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(std::regex_match(row.text, std::regex(row.pattern))) << row.text;
        // FormatMessage ends its system texts with a line break, which would split a log line or
        // sit in front of the number.
        EXPECT_EQ(row.text.find_first_of("\r\n"), std::string::npos) << row.text;
    }
}

TEST(Processes, ExitCodesWithTheTopBitSetComeBackWhole) {
    auto code = platform::run_and_wait(windows_fixtures::built("exit_c0000005.exe"), {});
    ASSERT_TRUE(code.ok()) << code.error();
    // Read as a signed int this code would be -1073741819, so it is compared unsigned and in full.
    EXPECT_EQ(*code, 0xC0000005u);
}

TEST(Processes, TheShellStartsTheSetupWithItsArgumentsVerbatimInItsFolder) {
    // The self-updater's hand-off: the setup program's switches and the
    // launcher's own arguments, joined by spaces and never quoted again.
    const fs::path dir = test_env::make_temp_dir("zandori update-");
    fs::copy_file(windows_fixtures::built("record_start.exe"), dir / "zandori-setup.exe");
    auto started = platform::shell_open(dir / "zandori-setup.exe",
                                        {"/P", "/R", "/UPDATE", "/ARGS", "--minimized", "\"two words\""}, dir);
    ASSERT_TRUE(started.ok()) << started.error();
    // The start does not wait for the program to finish, so the test waits for the report the
    // program writes beside itself.
    auto report = windows_fixtures::wait_for_report(dir / "started.txt");
    // The report's first line is the working folder and the rest the command line. Including the
    // line break rules out a subfolder of the expected one.
    EXPECT_TRUE(lower(report).starts_with(lower(dir.string()) + "\n")) << report;
    EXPECT_TRUE(report.ends_with(" /P /R /UPDATE /ARGS --minimized \"two words\"\n")) << report;
    // The program may still be ending, its folder still in use.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST(Processes, UpdateCommandLinesKeepLettersBeyondAscii) {
    // A user folder or option with letters beyond ASCII reaches the setup
    // program and msiexec as the same letters, whatever the ANSI code page.
    const std::string zoe = "--profile=C:\\Users\\Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m";
    // The same letters as UTF-16: the bytes C3 AB become U+00EB, C3 85 become U+00C5 and C3 B6
    // become U+00F6.
    const std::wstring zoe_wide = L"--profile=C:\\Users\\Zo\u00eb \u00c5ngstr\u00f6m";
    EXPECT_EQ(platform::update_setup_parameters({"/P"}, {zoe}), L"/P /UPDATE /ARGS " + zoe_wide);
    const auto msi = platform::update_msiexec_command("C:\\Windows", "C:\\Temp\\zandori.msi", "/passive", {zoe});
    // Unlike the setup's parameters, the msiexec property needs quotes around its value, because
    // the profile path contains a space.
    EXPECT_TRUE(msi.parameters.ends_with(L"LAUNCHAPPARGS=\"" + zoe_wide + L"\""));
}

TEST(Threads, TheStartUpThreadHasTheStackItAskedFor) {
    // 4 MiB of locals overflow a thread with Windows' default 1 MiB stack.
    bool ran = false;
    auto done = platform::run_on_thread_with_stack(8u << 20, [&] {
        // Volatile keeps the compiler from dropping the array. If the requested 8 MiB were
        // ignored, the overflow would end the whole test process instead of failing one check.
        volatile char locals[4u << 20];
        locals[0] = 1;
        locals[sizeof locals - 1] = 1;
        ran = locals[0] + locals[sizeof locals - 1] == 2;
    });
    ASSERT_TRUE(done.ok()) << done.error();
    // The body sets this through a reference to a local, so the call must not return before the
    // thread has finished.
    EXPECT_TRUE(ran);
}

class LaunchTool : public TempAppData {
protected:
    // Each call gets a fresh SharedState, so nothing one launch records there reaches the next.
    Result<commands::Answer> launch(const std::string& slug) {
        SharedState state;
        commands::Context context{events_, state};
        return commands::launch_tool({{"slug", slug}}, context);
    }
    struct NoEvents : EventEmitter {
        void emit(std::string_view, const nlohmann::ordered_json&) override {}
    } events_;
};

TEST_F(LaunchTool, StartsTheExecutableWithoutArgumentsInTheInstallDirectory) {
    write(registry_file(), R"({"goo-arena": {"version": "1.0.0", "entrypoint": "bin/run.exe"}})");
    fs::create_directories(tool_dir("goo-arena") / "bin");
    fs::copy_file(windows_fixtures::built("record_start.exe"), tool_dir("goo-arena") / "bin" / "run.exe");
    auto result = launch("goo-arena");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->is_null());
    auto report = windows_fixtures::wait_for_report(tool_dir("goo-arena") / "bin" / "started.txt");
    // The entrypoint is joined as the record spells it.
    const fs::path program = tool_dir("goo-arena") / "bin/run.exe";
    const std::string command_line = fs::path(platform::quote_windows_argument(program.wstring())).string();
    // Equality, not a prefix check: the line must end right after the quoted program, which proves
    // that no arguments were passed. The working folder is the tool's own, not the bin folder
    // holding the program.
    EXPECT_EQ(lower(report), lower(tool_dir("goo-arena").string() + "\n" + command_line + "\n"));
}

TEST_F(LaunchTool, AFileThatIsNoProgramIsRefusedWithTheSystemsText) {
    write(registry_file(), R"({"bad": {"version": "1", "entrypoint": "run.exe"}})");
    // The file exists, so the refusal comes from Windows trying to start it: 193 is its code for a
    // file that is not a valid executable.
    write(tool_dir("bad") / "run.exe", "not a program");
    auto result = launch("bad");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(std::regex_match(result.error(), std::regex("Could not launch \"bad\": .+ \\(os error 193\\)")))
        << result.error();
}
