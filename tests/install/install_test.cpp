/*
 * Tests installing a program from the request to the registry record, for zip archives and for
 * setup programs. Each test gets its own data and temporary folders, serves a package from a
 * loopback HttpServer and runs the real install against it. It then checks the error text, the
 * recorded events, the files on disk and the registry, above all that a failed update leaves the
 * earlier version as it was. Calls made through the launcher's commands show that an installed
 * program starts and that two installs of one program do not run side by side. The last tests
 * check plain text functions without installing anything.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "../zip/fixture_tools.hpp"
#include "zip_writer.hpp"
#include "commands/launcher_commands.hpp"
#include "http_server.hpp"
#include "install/install.hpp"
#include "install/setup_route.hpp"
#include "install/sha256.hpp"
#include "platform/windows_command_line.hpp"
#include "recorded_events.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"

using namespace zandori;
using fixtures::Progress;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The data folder's path has a space in it, as a user folder may on Windows.
class InstallTool : public ::testing::Test {
protected:
    // `root_` is made before use_temp_dir redirects the temporary folder into it. Setup files then
    // land in root_/tmp, where a test can check that nothing is left behind.
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori install-");
        fs::create_directories(root_ / "tmp");
        data_home_ = test_env::use_roaming_data_dir(root_ / "data home");
        test_env::use_temp_dir(root_ / "tmp");
    }
    // The redirection is undone before the folder it points to is deleted. The launcher's folder
    // is removed through the path that use_roaming_data_dir returned, so the cleanup does not rely
    // on that path lying below `root_`.
    void TearDown() override {
        test_env::forget_temp_dir();
        fs::remove_all(data_home_ / "com.zandori.launcher");
        fs::remove_all(root_);
    }

    // The tests plant an earlier version here and look for the installed one here, so this must
    // stay the same path that install_tool works out for itself.
    fs::path tool_dir(const std::string& slug) const { return data_home_ / "com.zandori.launcher" / "tools" / slug; }

    // The clock stands still, so a download yields just its opening and closing events and the
    // expected lists can be exact.
    Result<void> install(const install::InstallRequest& request) {
        return install::install_tool(request, events_, fixtures::SteppingClock{0ms});
    }

    // Version 1 of goo-arena, installed and recorded.
    void install_version_one() {
        fixtures::write_file(tool_dir("goo-arena") / "run.exe", "v1");
        fixtures::write_file(tool_dir("goo-arena") / "old.txt", "only in v1");
        ASSERT_TRUE(registry::save_registry({{"goo-arena", {"1.0.0", "run.exe", "zip"}}}).ok());
    }

    fs::path root_;
    fs::path data_home_;
    fixtures::RecordedEvents events_;
};

std::string zip_of(const std::vector<fixtures::ZipEntry>& entries) { return fixtures::make_zip(entries); }

}  // namespace

// These requests are turned down on their form alone. The checks after the loop prove the order:
// no event, no request to the server and no data folder, so each refusal comes before the first
// side effect.
TEST_F(InstallTool, RefusalsOfTheRequestsFormTouchNothing) {
    fixtures::HttpServer server([](const std::string&) { return fixtures::ok("never fetched"); });
    const std::string url = server.url("/p");
    struct Row {
        const char* name;
        install::InstallRequest request;
        std::string error;
    };
    // Fields are slug, version, url, entrypoint, archive type and sha256. Only the exact type
    // "zip" takes the archive route; anything else counts as a setup program, and goo-arena is not
    // known as one. The version row uses keyjam, which is, because there the version becomes part
    // of a file name and "1/../../evil" would lead to another folder.
    const Row rows[] = {
        {"zip without entrypoint",
         {"goo-arena", "1", url, std::nullopt, "zip"},
         "zip install for \"goo-arena\" is missing an entrypoint"},
        {"upper-case ZIP is a setup program", {"goo-arena", "1", url, "run.exe", "ZIP"}, "Unknown tool \"goo-arena\""},
        {"no archive type", {"goo-arena", "1", url}, "Unknown tool \"goo-arena\""},
        {"media type", {"goo-arena", "1", url, "run.exe", "application/zip"}, "Unknown tool \"goo-arena\""},
        {"entrypoint climbing out",
         {"goo-arena", "1", url, "../run.exe", "zip"},
         "entrypoint \"../run.exe\" must be a relative path inside the install directory"},
        {"absolute entrypoint",
         {"goo-arena", "1", url, "/bin/sh", "zip"},
         "entrypoint \"/bin/sh\" must be a relative path inside the install directory"},
        {"version that moves the setup file",
         {"keyjam", "1/../../evil", url},
         "version \"1/../../evil\" cannot be part of the setup file's name"},
        {"digest that is not one",
         {"goo-arena", "1", url, "run.exe", "zip", "abc"},
         "sha256 \"abc\" is not 64 hexadecimal digits"},
        {"slug that is a path", {"../goo", "1", url, "run.exe", "zip"}, "invalid tool slug \"../goo\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto done = install(row.request);
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), row.error);
    }
    EXPECT_TRUE(events_.progress.empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(data_home_ / "com.zandori.launcher"));
}

TEST_F(InstallTool, ZipUpdateReplacesThePreviousVersionAndRecordsIt) {
    install_version_one();
    const std::string package = zip_of({{"Keyjam/keyjam.exe", "v2 program", 8}, {"Keyjam/data/new.txt", "new", 93}});
    fixtures::HttpServer server([&](const std::string&) { return fixtures::ok(package); });

    auto done = install({"goo-arena", "2.0.0", server.url("/goo.zip"), "Keyjam/keyjam.exe", "zip"});
    ASSERT_TRUE(done.ok()) << done.error();

    const std::uint64_t n = package.size();
    // Every total is the package's size. The install and done events repeat the final byte count,
    // so progress does not fall back when the phase changes.
    std::vector<Progress> expected = {{"goo-arena", "download", 0, n, 0},
                                      {"goo-arena", "download", n, n, 0},
                                      {"goo-arena", "install", n, n, 0},
                                      {"goo-arena", "done", n, n, 0}};
    EXPECT_EQ(events_.progress, expected);
    EXPECT_EQ(fixtures::read_file(tool_dir("goo-arena") / "Keyjam" / "data" / "new.txt"), "new");
    // The old folder is replaced as a whole; unpacking over it would have left this file behind.
    EXPECT_FALSE(fs::exists(tool_dir("goo-arena") / "old.txt"));
    EXPECT_EQ(registry::load_registry().at("goo-arena"), (registry::StoredEntry{"2.0.0", "Keyjam/keyjam.exe", "zip"}));
    EXPECT_EQ(registry::tool_installed_version("goo-arena"), "2.0.0");
}

// Each row fails at a different stage: fetching, comparing the digest, opening the archive,
// unpacking it, or looking for the entrypoint afterwards. Whatever the stage, the files and the
// record of version 1 must come through unchanged.
TEST_F(InstallTool, FailedZipUpdatesKeepThePreviousVersionWholeAndSayWhy) {
    // The first entry is harmless, so the refusal has to hold even when the archive also contains
    // a good run.exe.
    const std::string outside = zip_of({{"run.exe", "v2"}, {"../evil.txt", "x"}});
    // The program sits one folder down while the request names "run.exe", so unpacking succeeds
    // and the check for the entrypoint fails.
    const std::string top_folder = zip_of({{"Keyjam/run.exe", "v2"}});
    const std::string good = zip_of({{"run.exe", "v2"}});
    // Its first entries unpack fine before the last one turns out damaged.
    const std::string damaged_last =
        zip_of({{"run.exe", "v2"}, {"data/a.txt", "a"}, {"data/b.txt", "b", 8, 0, 0, false, 1}});
    fixtures::HttpServer server([&](const std::string& path) {
        if (path == "/outside.zip") return fixtures::ok(outside);
        if (path == "/top.zip") return fixtures::ok(top_folder);
        if (path == "/good.zip") return fixtures::ok(good);
        if (path == "/damaged.zip") return fixtures::ok(damaged_last);
        if (path == "/program.exe") return fixtures::ok("MZ not an archive");
        return fixtures::status(404, "Not Found");
    });
    // It has the 64 digits a digest needs, so the request passes the check of its form and the
    // failure comes from comparing it with the downloaded package.
    const std::string wrong_digest(64, '0');
    struct Row {
        const char* name;
        std::string path;
        std::optional<std::string> sha256;
        std::string error;
    };
    const Row rows[] = {
        {"download fails", "/missing.zip", std::nullopt,
         "download failed: " + server.url("/missing.zip") + ": status code 404"},
        {"digest does not match", "/good.zip", wrong_digest,
         "download failed: package sha256 is " +
             install::sha256_hex(std::span(reinterpret_cast<const unsigned char*>(good.data()), good.size())) +
             ", expected " + wrong_digest},
        {"not a zip", "/program.exe", std::nullopt, "could not open zip: Not a zip archive"},
        {"entry outside", "/outside.zip", std::nullopt,
         "could not extract zip: entry \"../evil.txt\" leads outside the install directory"},
        {"bad CRC in the last entry", "/damaged.zip", std::nullopt,
         "could not extract zip: entry \"data/b.txt\": CRC-32 does not match"},
        {"entrypoint not where it is named", "/top.zip", std::nullopt,
         "zip extracted but entrypoint \"run.exe\" is missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh version 1, so damage done by one row cannot hide or cause
        // a failure in the next.
        fs::remove_all(tool_dir("goo-arena"));
        install_version_one();
        events_.progress.clear();
        auto done = install({"goo-arena", "2.0.0", server.url(row.path), "run.exe", "zip", row.sha256});
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), row.error);
        EXPECT_EQ(registry::tool_installed_version("goo-arena"), "1.0.0");
        // Whole, and nothing staged left beside it.
        EXPECT_EQ(test_files::files_below(tool_dir("goo-arena").parent_path()),
                  (test_files::FileTree{
                      {"goo-arena/", ""}, {"goo-arena/old.txt", "only in v1"}, {"goo-arena/run.exe", "v1"}}));
        for (const auto& event : events_.progress) EXPECT_NE(event.phase, "done");
    }
}

#ifndef _WIN32
// Windows runs programs by their extension; the execute mark is a Unix matter.
TEST_F(InstallTool, TheEntrypointOfAnArchiveWithoutUnixModesStarts) {
    const fs::path marker = root_ / "started.txt";
    // The marker's path contains a space, so the script puts it in quotes.
    const std::string program = "#!/bin/sh\necho started > '" + marker.string() + "'\n";
    constexpr std::uint32_t dos_archive_bit = 0x20;
    struct Row {
        const char* name;
        fixtures::ZipEntry entry;
        std::string launch_error;  // empty: it starts
    };
    // The first two archives carry no Unix permissions, and their entrypoint must still be able to
    // start. The last two carry a mode in the upper 16 bits of the attributes: 0100755 and 0100644
    // are a regular file with and without the execute right. A mode that is given is respected, so
    // the 0644 program installs but does not launch.
    const Row rows[] = {
        {"written on Windows", {"bin/run.exe", program, 8, 0, dos_archive_bit, false}, ""},
        {"Unix host, mode left empty", {"bin/run.exe", program, 8, 0, 0, true}, ""},
        {"Unix mode 0755", {"bin/run.exe", program, 8, 0, 0100755u << 16, true}, ""},
        {"Unix mode 0644 is kept",
         {"bin/run.exe", program, 8, 0, 0100644u << 16, true},
         "Could not launch \"goo-arena\": Permission denied (os error 13)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A marker left by an earlier row would make a program that never started look as if it
        // had.
        fs::remove(marker);
        const std::string package = zip_of({row.entry});
        fixtures::HttpServer server([&](const std::string&) { return fixtures::ok(package); });
        auto done = install({"goo-arena", "1.0.0", server.url("/goo.zip"), "bin/run.exe", "zip"});
        ASSERT_TRUE(done.ok()) << done.error();

        SharedState state;
        fixtures::RecordedEvents events;
        commands::Context context{events, state};
        auto launched = commands::launch_tool({{"slug", "goo-arena"}}, context);
        if (!row.launch_error.empty()) {
            ASSERT_FALSE(launched.ok());
            EXPECT_EQ(launched.error(), row.launch_error);
            continue;
        }
        ASSERT_TRUE(launched.ok()) << launched.error();
        // The launch returns without waiting for the program, so the marker is polled for up to
        // 500 * 10 ms = 5 s. The loop also ends at that limit, and the comparison below then
        // reports the failure.
        for (int i = 0; i < 500 && fixtures::read_file(marker).empty(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(fixtures::read_file(marker), "started\n");
    }
}
#endif

// Whether the executable is there afterwards decides the outcome, not the exit code: exit 3 with
// keyjam.exe left is a success, exit 0 without it a failure. The exit code only chooses between
// the error texts.
TEST_F(InstallTool, SetupProgramsRunSilentlyIntoTheInstallDirectory) {
    // Kept outside root_/tmp, which has to be empty once the install is over.
    const fs::path args_file = root_ / "args.txt";
    // Makes a shell script that stands in for a setup program. It writes the mode of its folder,
    // its own path and its arguments to `args_file`, one to a line. When asked to leave an
    // executable, it strips "/D=" from its third argument and creates keyjam.exe in the folder
    // that remains.
    auto setup_program = [&](bool leaves_executable, int exit_code) {
        // The first line is the mode of the folder the setup program runs from.
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$(stat -c %a \"$(dirname \"$0\")\")\" \"$0\" \"$@\" > '" +
                             args_file.string() + "'\n";
        if (leaves_executable) script += "dir=\"${3#/D=}\"\nmkdir -p \"$dir\" && echo keyjam > \"$dir/keyjam.exe\"\n";
        return script + "exit " + std::to_string(exit_code) + "\n";
    };
    struct Row {
        const char* name;
        std::string package;
        std::string error;  // empty: installed
    };
    // A script killed by signal 9 is reported as 128 + 9 = 137, the way a shell reports it. The
    // last package has neither a #! line nor a format the system can run, so it fails to start at
    // all and has no exit status.
    const Row rows[] = {
        {"exit 0, executable left", setup_program(true, 0), ""},
        {"non-zero exit, executable left", setup_program(true, 3), ""},
        {"exit 0, nothing left", setup_program(false, 0), "installer finished but the tool executable is missing"},
        {"non-zero exit, nothing left", setup_program(false, 3), "installer exited with status exit code: 3"},
        {"killed by a signal", "#!/bin/sh\nkill -9 $$\n", "installer exited with status exit code: 137"},
        {"not a program", "MZ\x90 not runnable here", "could not run installer: Exec format error (os error 8)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the keyjam.exe left by the first two rows would make the later ones look
        // installed.
        fs::remove_all(data_home_ / "com.zandori.launcher");
        fs::remove(args_file);
        events_.progress.clear();
        fixtures::HttpServer server([&](const std::string&) { return fixtures::ok(row.package); });

        auto done = install({"keyjam", "1.4.0", server.url("/keyjam-setup.exe")});
        // The setup file had a folder of its own that only the user could
        // enter, and it is gone with the file.
        EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
        // The last two rows never write this file, so there is nothing to compare for them.
        if (fs::exists(args_file)) {
            std::istringstream ran(fixtures::read_file(args_file));
            std::string mode, setup, rest;
            std::getline(ran, mode);
            std::getline(ran, setup);
            // The delimiter '\0' does not occur in the file, so this takes all the remaining lines
            // at once.
            std::getline(ran, rest, '\0');
            const fs::path folder = fs::path(setup).parent_path();
            EXPECT_EQ(mode, "700");
            EXPECT_EQ(folder.parent_path(), root_ / "tmp");
            EXPECT_TRUE(folder.filename().string().starts_with("zandori-setup-")) << setup;
            EXPECT_EQ(fs::path(setup).filename(), "zandori-keyjam-1.4.0-setup.exe");
            // The install folder has a space in its path and still arrives as one argument, the
            // third and last.
            EXPECT_EQ(rest, "/S\n/NS\n/D=" + tool_dir("keyjam").string() + "\n");
        }
        auto records = registry::load_registry();
        if (!row.error.empty()) {
            ASSERT_FALSE(done.ok());
            EXPECT_EQ(done.error(), row.error);
            EXPECT_EQ(records.count("keyjam"), 0u);
            continue;
        }
        ASSERT_TRUE(done.ok()) << done.error();
        // A setup program is recorded with its version alone; entrypoint and archive type stay
        // empty because the request had none.
        EXPECT_EQ(records.at("keyjam"), (registry::StoredEntry{"1.4.0", std::nullopt, std::nullopt}));
        EXPECT_EQ(events_.progress.back().phase, "done");
        EXPECT_EQ(registry::tool_installed_version("keyjam"), "1.4.0");
    }
}

// The error only has to end in "(os error N)", with the number left open. The failure comes before
// the download: the server sees no request and no event is sent.
TEST_F(InstallTool, AnUnusableDataFolderFailsWithTheSystemsText) {
    // A file where the app data folder should be: no folder can be made below it.
    fixtures::write_file(data_home_ / "com.zandori.launcher", "not a folder");
    fixtures::HttpServer server([](const std::string&) { return fixtures::ok("never fetched"); });
    auto done = install({"goo-arena", "1", server.url("/p"), "run.exe", "zip"});
    ASSERT_FALSE(done.ok());
    EXPECT_TRUE(std::regex_match(done.error(), std::regex(".+ \\(os error [0-9]+\\)"))) << done.error();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(events_.progress.empty());
}

// The first install is held inside the server's handler, so it is certain to be running when the
// other calls arrive. A call with the same arguments shares its result, and one with a different
// version is refused.
TEST_F(InstallTool, ASecondCallForTheSameProgramJoinsOrIsRefused) {
    std::promise<void> release;
    // A shared_future can be waited on by more than one request, so the handler would also hold
    // back a second download if one were started.
    std::shared_future<void> released = release.get_future().share();
    const std::string package = zip_of({{"run.exe", "v1"}});
    fixtures::HttpServer server([&](const std::string&) {
        released.wait();
        return fixtures::ok(package);
    });
    SharedState state;
    // Each call has its own event recorder, and the contexts have only `state` in common.
    auto call = [&](const json& args) {
        fixtures::RecordedEvents events;
        commands::Context context{events, state};
        return commands::install_tool(args, context);
    };
    const json args = {{"slug", "goo-arena"},
                       {"version", "1.0.0"},
                       {"url", server.url("/goo.zip")},
                       {"entrypoint", "run.exe"},
                       {"archiveType", "zip"}};
    auto first = std::async(std::launch::async, call, args);
    while (server.requests().empty()) std::this_thread::sleep_for(5ms);

    json other = args;
    other["version"] = "2.0.0";
    // This runs on the test's own thread while the first install is still held, so the refusal
    // must return at once and not wait for that install to end.
    auto refused = call(other);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "an install of \"goo-arena\" with other arguments is already running");

    // The same arguments again, on a thread of its own because this call does not return until the
    // shared install ends.
    auto second = std::async(std::launch::async, call, args);
    // Give the second call time to reach the running install before it ends.
    std::this_thread::sleep_for(300ms);
    release.set_value();
    auto a = first.get(), b = second.get();
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_TRUE(b->is_null());
    // One request for two successful calls: the second took over the first one's result and
    // downloaded nothing.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(registry::tool_installed_version("goo-arena"), "1.0.0");
}

TEST(SetupProgram, ExitStatusTexts) {
    struct Row {
        std::uint32_t code;
        const char* text;
    };
    // Codes up to 0x7fffffff are written in decimal. From 0x80000000 on, where the top bit is set
    // and a signed 32-bit number would be negative, they are written as eight hexadecimal digits.
    const Row rows[] = {{0, "exit code: 0"},
                        {3, "exit code: 3"},
                        {0x7fffffff, "exit code: 2147483647"},
                        {0x80000000, "exit code: 0x80000000"},
                        {0xc0000005, "exit code: 0xc0000005"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(install::exit_status_text(row.code), row.text);
    }
}

// Both paths contain a space, but only the program's is put in quotes. The folder follows /D= bare
// and comes last, so no other argument can be taken for a part of it.
TEST(SetupProgram, WindowsCommandLineQuotesTheProgramButNeverTheFolder) {
    EXPECT_EQ(platform::setup_command_line("C:/Users/Ann Lee/Temp/zandori-keyjam-1.4.0-setup.exe",
                                           "C:/Users/Ann Lee/AppData/Roaming/com.zandori.launcher/tools/keyjam"),
              L"\"C:/Users/Ann Lee/Temp/zandori-keyjam-1.4.0-setup.exe\" /S /NS "
              L"/D=C:/Users/Ann Lee/AppData/Roaming/com.zandori.launcher/tools/keyjam");
}
