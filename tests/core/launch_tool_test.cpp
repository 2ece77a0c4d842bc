/*
 * Starts real programs through the launch command and checks where they run, what arguments they
 * get and which error texts come back. Each program is a small shell script written into the
 * tool's folder, and it reports by leaving a marker file. The launch does not wait for the
 * program, so a test polls for that marker before comparing. What can be launched is set up
 * beforehand through the registry file and the files in the tool folders.
 */
#include <chrono>
#include <thread>

#include "no_events.hpp"
#include "commands/launch_options.hpp"
#include "commands/launcher_commands.hpp"
#include "temp_app_data.hpp"

using namespace zandori;
using nlohmann::json;

namespace {

// A started program runs on its own; wait for the file it leaves behind.
std::string wait_for_file(const std::filesystem::path& path) {
    // Waits at most 500 times 10 ms, about five seconds. If the file never appears, the stream
    // below does not open and the result is an empty string, so the caller's check fails and the
    // test does not hang.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A shell creates the target of a redirection before the command writes to it, so the file can
    // exist while still empty; this pause gives the script time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Runs the command directly with a context made from the fixture's own event sink and state, so no
// window is involved.
class LaunchTool : public TempAppData {
protected:
    Result<commands::Answer> launch(const std::string& slug) {
        commands::Context context{events_, state_};
        return commands::launch_tool({{"slug", slug}}, context);
    }
    void write_program(const std::filesystem::path& path, const std::string& marker) {
        write(path, "#!/bin/sh\npwd > \"" + marker + "\"\n");
        // A freshly written file has no execute bit, and without one the system refuses to start
        // it.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    fixtures::NoEvents events_;
    SharedState state_;
};

// The entrypoint lies in bin, but the working directory must be the tool's own folder, which the
// script reports with pwd.
TEST_F(LaunchTool, StartsInTheInstallDirectoryEvenForSubFolderEntrypoints) {
    auto marker = root_ / "cwd.txt";
    write(registry_file(), R"({"goo-arena": {"version": "1.0.0", "entrypoint": "bin/run.exe"}})");
    write_program(tool_dir("goo-arena") / "bin" / "run.exe", marker.string());
    auto result = launch("goo-arena");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->is_null());
    EXPECT_EQ(wait_for_file(marker), tool_dir("goo-arena").string() + "\n");
}

TEST_F(LaunchTool, TheKeptLaunchOptionsReachTheProgramByteForByte) {
    // The script writes to a .part file and renames it at the end, so this marker only appears
    // once its content is complete.
    auto marker = root_ / "args.bin";
    write(registry_file(), R"({"goo-arena": {"version": "1.0.0", "entrypoint": "run.exe"}})");
    // Each argument as it arrived, ended by a NUL: nothing a shell could change.
    write(tool_dir("goo-arena") / "run.exe", "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + marker.string() + ".part\"\nmv \"" +
                                                  marker.string() + ".part\" \"" + marker.string() + "\"\n");
    std::filesystem::permissions(tool_dir("goo-arena") / "run.exe", std::filesystem::perms::owner_all);
    // Two literals are joined here: the raw one keeps its backslashes as typed, while in the
    // ordinary one \t is a real tab, which the double quotes must preserve.
    ASSERT_TRUE(commands::store_launch_options(
                    "goo-arena", R"(--name "Ann \"Lee\"" 'a\"b' "C:\My Games\\" "" $HOME;ls )" "\"tab\there\"")
                    .ok());
    auto result = launch("goo-arena");
    ASSERT_TRUE(result.ok()) << result.error();
    std::string expected;
    for (const std::string arg : {"--name", "Ann \"Lee\"", "a\\\"b", "C:\\My Games\\", "", "$HOME;ls", "tab\there"}) {
        // An empty argument still adds its NUL, so a dropped "" would show up as a missing byte.
        expected += arg + '\0';
    }
    EXPECT_EQ(wait_for_file(marker), expected);
}

// No registry file is written here: keyjam is found by its known program name in its tool folder.
TEST_F(LaunchTool, KnownSetupProgramStartsWithoutARecord) {
    auto marker = root_ / "keyjam.txt";
    write_program(tool_dir("keyjam") / "keyjam.exe", marker.string());
    ASSERT_TRUE(launch("keyjam").ok());
    EXPECT_FALSE(wait_for_file(marker).empty());
}

TEST_F(LaunchTool, FailuresHaveTheirTexts) {
    // Each slug fails at a different stage: goo-arena has a record but no file, keyjam is known
    // without a record but has no file either, and bad has a file without the execute bit, so the
    // system's own error 13 comes through.
    write(
        registry_file(),
        R"({"goo-arena": {"version": "1.0.0", "entrypoint": "run.exe"}, "bad": {"version": "1", "entrypoint": "data.txt"}})");
    write(tool_dir("bad") / "data.txt", "not a program");
    struct Row {
        const char* slug;
        // The complete error text: it is compared for equality, not as a prefix.
        const char* expected_prefix;
    };
    const Row rows[] = {
        {"unknown-game", "Unknown tool \"unknown-game\""},
        {"goo-arena", "\"goo-arena\" is not installed yet."},
        {"keyjam", "\"keyjam\" is not installed yet."},
        {"bad", "Could not launch \"bad\": Permission denied (os error 13)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slug);
        auto result = launch(row.slug);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), row.expected_prefix);
    }
}
