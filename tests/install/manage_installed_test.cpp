/*
 * Runs uninstall, recovery, the disk space check and the install info command in process, against
 * a data folder made for each test. The tests put program folders and registry records in place by
 * hand, call one function, then compare the folders under tools/ and the loaded registry with what
 * should be left. Where the rows of a table change the disk, the launcher's folder is deleted
 * before each row so that no row sees what an earlier one left. The refused uninstalls share a
 * single install instead, since each of them must leave it as it was.
 */
#include <gtest/gtest.h>

#include <set>

#include "../zip/fixture_tools.hpp"
#include "zip_writer.hpp"
#include "commands/manage_commands.hpp"
#include "commands/shared_state.hpp"
#include "http_server.hpp"
#include "install/install.hpp"
#include "install/installed_size.hpp"
#include "install/staged_switch.hpp"
#include "install/uninstall.hpp"
#include "recorded_events.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"

using namespace zandori;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ManageInstalled : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori manage-");
        fs::create_directories(root_ / "tmp");
        data_home_ = test_env::use_roaming_data_dir(root_ / "data home");
        test_env::use_temp_dir(root_ / "tmp");
    }
    // The temp folder override goes first, so that it does not outlive the folder it names. The
    // launcher's folder is reached through the path that use_roaming_data_dir returned. remove_all
    // accepts a path that does not exist, so a test need not have installed anything.
    void TearDown() override {
        test_env::forget_temp_dir();
        fs::remove_all(data_home_ / "com.zandori.launcher");
        fs::remove_all(root_);
    }

    fs::path tools() const { return data_home_ / "com.zandori.launcher" / "tools"; }
    fs::path tool_dir(const std::string& slug) const { return tools() / slug; }

    // Lists direct children only, files as well as folders, so anything left beside the programs
    // shows up as an extra name. The error_code overloads keep a missing tools/ from throwing: the
    // iterator then equals the end and the set is empty.
    std::set<std::string> names_under_tools() const {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(tools(), ec), end; !ec && it != end; it.increment(ec)) {
            names.insert(it->path().filename().string());
        }
        return names;
    }

    // Writes the files and the record directly, without install_tool, so a test starts from a
    // known state. The contents are 2 and 5 bytes long, and the install info test counts on that
    // total of 7. A failed ASSERT here returns from this helper only, not from the test that
    // called it.
    void install_goo_arena() {
        fixtures::write_file(tool_dir("goo-arena") / "run.exe", "v1");
        fixtures::write_file(tool_dir("goo-arena") / "levels" / "one.txt", "level");
        ASSERT_TRUE(registry::update_registry([](registry::Registry& records) {
                        records["goo-arena"] = {"1.0.0", "run.exe", "zip"};
                    }).ok());
    }

    fs::path root_;
    fs::path data_home_;
};

// Reads as much free space as the test says, and where it was asked.
struct FakeFreeSpace {
    // The same answer for each call; nothing is subtracted as files are written.
    std::uint64_t bytes;
    std::vector<fs::path> asked;
    // The returned function holds a pointer to this object, so the object must stay in place for
    // as long as the reading is used.
    install::FreeSpaceReading reading() {
        return [this](const fs::path& dir) -> Result<std::uint64_t> {
            asked.push_back(dir);
            return bytes;
        };
    }
};

}  // namespace

TEST_F(ManageInstalled, UninstallRemovesTheFolderAndTheRecordAndKeepsOtherPrograms) {
    install_goo_arena();
    fixtures::write_file(tool_dir("keyjam") / "keyjam.exe", "kj");
    ASSERT_TRUE(registry::update_registry([](registry::Registry& records) { records["keyjam"] = {"2.0.0"}; }).ok());

    // The second argument lists the running programs. keyjam is among them, which must not stop
    // the uninstall of a different one.
    auto removed = install::uninstall_tool("goo-arena", {"keyjam"});
    ASSERT_TRUE(removed.ok()) << removed.error();

    EXPECT_EQ(names_under_tools(), std::set<std::string>{"keyjam"});
    EXPECT_EQ(registry::load_registry(), (registry::Registry{{"keyjam", {"2.0.0"}}}));
}

TEST_F(ManageInstalled, UninstallRefusalsLeaveTheProgramWholeAndRecorded) {
    struct Row {
        const char* name;
        std::string slug;
        std::vector<std::string> running;
        std::string error;
    };
    // Each row is refused for a different reason, yet the checks below look at goo-arena every
    // time, including when the slug names something else.
    const Row rows[] = {
        {"registered with the relay as running",
         "goo-arena",
         {"keyjam", "goo-arena"},
         "\"goo-arena\" is running: close it before uninstalling it."},
        {"nothing installed", "crowd-quiz", {}, "\"crowd-quiz\" is not installed."},
        {"slug that is a path", "../goo-arena", {}, "invalid tool slug \"../goo-arena\""},
    };
    install_goo_arena();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto removed = install::uninstall_tool(row.slug, row.running);
        ASSERT_FALSE(removed.ok());
        EXPECT_EQ(removed.error(), row.error);
        EXPECT_EQ(fixtures::read_file(tool_dir("goo-arena") / "run.exe"), "v1");
        EXPECT_EQ(registry::tool_installed_version("goo-arena"), "1.0.0");
        EXPECT_EQ(names_under_tools(), std::set<std::string>{"goo-arena"});
    }
}

// A crash between any two steps leaves a removal intent; the recovery at the
// next start finishes the uninstall, whatever step it reached.
TEST_F(ManageInstalled, AnUninstallCutShortIsFinishedByTheNextRecovery) {
    // The state a crash left behind. With both folder flags false the folder is already gone; the
    // removal intent is present in every row.
    struct Row {
        const char* name;
        bool folder_in_place;
        bool folder_aside;
        bool recorded;
    };
    const Row rows[] = {
        {"after the intent was written", true, false, true},
        {"after the folder moved aside", false, true, true},
        {"after the record was removed", false, true, false},
        {"after the folder was removed", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(data_home_ / "com.zandori.launcher");
        install_goo_arena();
        fixtures::write_file(tool_dir("keyjam") / "keyjam.exe", "kj");
        ASSERT_TRUE(registry::update_registry([](registry::Registry& records) { records["keyjam"] = {"2.0.0"}; }).ok());
        auto folders = install::switch_folders(tool_dir("goo-arena"));
        // The intent is an empty file: its presence is what the recovery has to act on. Without it
        // the first row would be an ordinary installed program.
        fixtures::write_file(folders.removal, "");
        if (row.folder_aside) fs::rename(folders.install, folders.aside);
        if (!row.folder_in_place && !row.folder_aside) fs::remove_all(folders.install);
        if (!row.recorded) {
            ASSERT_TRUE(
                registry::update_registry([](registry::Registry& records) { records.erase("goo-arena"); }).ok());
        }

        install::recover_interrupted_installs();

        EXPECT_EQ(names_under_tools(), std::set<std::string>{"keyjam"});
        // The record must be gone even in the rows where the crash came before its removal, and
        // keyjam, which has no intent, must keep its own.
        EXPECT_EQ(registry::load_registry(), (registry::Registry{{"keyjam", {"2.0.0"}}}));
    }
}

// The uninstallers are shell scripts here; tests/windows runs a real NSIS one.
TEST_F(ManageInstalled, SetupInstallsRunTheirUninstallerSilentlyInPlaceFirst) {
    // Lies outside the program's folder so that it survives the uninstall; its existence tells
    // whether the script ran.
    const fs::path args_file = root_ / "uninstaller args.txt";
    // The script writes each argument on a line of its own, deletes the keyjam.exe beside itself
    // and exits with the given code. The inner quotes are needed because the paths contain spaces.
    auto uninstaller = [&](int exit_code) {
        return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_file.string() + "'\n" +
               "rm -f \"$(dirname \"$0\")/keyjam.exe\"\nexit " + std::to_string(exit_code) + "\n";
    };
    struct Row {
        const char* name;
        std::string uninstaller_name;  // empty: none left by the setup program
        std::string archive_type;      // "zip": the files are the launcher's own, never an uninstaller's
        int exit_code;
        std::string error;  // empty: uninstalled
    };
    const Row rows[] = {
        {"uninstall.exe", "uninstall.exe", "", 0, ""},
        {"Uninstall.exe", "Uninstall.exe", "", 0, ""},
        {"no uninstaller", "", "", 0, ""},
        {"zip install holding a file of that name", "uninstall.exe", "zip", 0, ""},
        {"uninstaller that fails", "uninstall.exe", "", 4, "uninstaller exited with status exit code: 4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(data_home_ / "com.zandori.launcher");
        // A file left by an earlier row would make a script that never ran look as if it had.
        fs::remove(args_file);
        const fs::path dir = tool_dir("keyjam");
        fixtures::write_file(dir / "keyjam.exe", "kj");
        if (!row.uninstaller_name.empty()) {
            fixtures::write_file(dir / row.uninstaller_name, uninstaller(row.exit_code));
            fs::permissions(dir / row.uninstaller_name, fs::perms::owner_exec, fs::perm_options::add);
        }
        registry::StoredEntry record{"2.0.0"};
        if (row.archive_type == "zip") record = {"2.0.0", "keyjam.exe", "zip"};
        ASSERT_TRUE(registry::update_registry([&](registry::Registry& records) { records["keyjam"] = record; }).ok());

        auto removed = install::uninstall_tool("keyjam", {});

        // The zip row has a file with the uninstaller's name and must still not run it.
        const bool ran = !row.uninstaller_name.empty() && row.archive_type != "zip";
        ASSERT_EQ(fs::exists(args_file), ran);
        // NSIS takes /S as silent, and _?= makes the uninstaller run from its own folder instead
        // of a temporary copy, so its exit can be waited for. The folder has spaces in its path;
        // exactly two lines here show that it arrived as one argument.
        if (ran) EXPECT_EQ(fixtures::read_file(args_file), "/S\n_?=" + dir.string() + "\n");
        if (row.error.empty()) {
            ASSERT_TRUE(removed.ok()) << removed.error();
            EXPECT_TRUE(names_under_tools().empty());
            EXPECT_TRUE(registry::load_registry().empty());
        } else {
            ASSERT_FALSE(removed.ok());
            EXPECT_EQ(removed.error(), row.error);
            // After a failure the uninstaller and the record stay, so the uninstall can be tried
            // again. keyjam.exe is not checked, because the script deletes it before it exits with
            // 4.
            EXPECT_TRUE(fs::exists(dir / row.uninstaller_name));
            EXPECT_EQ(registry::load_registry().at("keyjam"), record);
        }
    }
}

TEST_F(ManageInstalled, AnInstallThatCannotFitIsRefusedBeforeItsPackageIsUnpacked) {
    const std::string package = fixtures::make_zip({{"run.exe", std::string(3000, 'x')}});
    const std::uint64_t n = package.size();
    struct Row {
        const char* name;
        bool announced;
        std::uint64_t free;
        bool zip;
        std::string error;  // empty: installed
    };
    const auto text = [](std::uint64_t needed, std::uint64_t free) {
        return "not enough disk space: the install needs " + install::megabytes_text(needed) + " and " +
               install::megabytes_text(free) + " is free";
    };
    // A zip needs twice its package size. The first two rows sit on either side of that limit: 2n
    // - 1 bytes free is refused and 2n is enough. A setup program needs the package once plus a
    // fixed margin.
    const Row rows[] = {
        {"zip, announced, room for the package once only", true, 2 * n - 1, true, text(2 * n, 2 * n - 1)},
        {"zip, announced, room for twice the package", true, 2 * n, true, ""},
        {"zip, not announced, too little room", false, n, true, text(2 * n, n)},
        {"zip, not announced, room", false, 2 * n, true, ""},
        {"setup program, announced, no room for the margin", true, n + 1000, false,
         text(n + install::setup_margin_bytes, n + 1000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(data_home_ / "com.zandori.launcher");
        install_goo_arena();
        fixtures::RecordedEvents events;
        // A chunked response carries no total length, so in those rows the need cannot be known
        // from the headers.
        fixtures::HttpServer server(
            [&](const std::string&) { return row.announced ? fixtures::ok(package) : fixtures::chunked(package); });
        FakeFreeSpace free{row.free, {}};
        install::InstallRequest request{"goo-arena", "2.0.0", server.url("/goo.zip")};
        if (row.zip) {
            request.entrypoint = "run.exe";
            request.archive_type = "zip";
        } else {
            // The setup program installs under another slug, so the checks on goo-arena below also
            // show that a refusal leaves a different program alone.
            request.slug = "keyjam";
        }

        auto done = install::install_tool(request, events, fixtures::SteppingClock{0ms}, free.reading());

        ASSERT_FALSE(free.asked.empty());
        // The space must be asked for at the program's own folder, which this test has not created
        // in the keyjam row.
        EXPECT_EQ(free.asked.front(), tool_dir(request.slug));
        if (row.error.empty()) {
            ASSERT_TRUE(done.ok()) << done.error();
            EXPECT_EQ(registry::tool_installed_version("goo-arena"), "2.0.0");
            continue;
        }
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), row.error);
        // Without an announced size the download may have reported progress before the refusal,
        // but no later phase may have begun.
        for (const auto& event : events.progress) EXPECT_EQ(event.phase, "download");
        // Refused at the headers: nothing of the body was taken in.
        if (row.announced) EXPECT_TRUE(events.progress.empty());
        EXPECT_EQ(fixtures::read_file(tool_dir("goo-arena") / "run.exe"), "v1");
        EXPECT_EQ(registry::tool_installed_version("goo-arena"), "1.0.0");
    }
}

TEST_F(ManageInstalled, InstallInfoTellsTheRecordTheEntryPointAndTheSizeOnDisk) {
    fixtures::RecordedEvents events;
    SharedState state;
    commands::Context context{events, state};
    // A failed answer also becomes null, the value for a program that is not installed; the EXPECT
    // is what tells the two apart.
    auto info = [&](const std::string& slug) {
        auto answer = commands::tool_install_info({{"slug", slug}}, context);
        EXPECT_TRUE(answer.ok()) << answer.error();
        return answer ? json(*answer) : json();
    };

    EXPECT_EQ(info("goo-arena"), json(nullptr));
    install_goo_arena();
    EXPECT_EQ(install::installed_size(tool_dir("goo-arena")), 7u);
    EXPECT_EQ(info("goo-arena"), (json{{"version", "1.0.0"}, {"entrypointPresent", true}, {"sizeBytes", 7}}));

    // Deleted by hand: still recorded, so the page can offer a repair.
    fs::remove(tool_dir("goo-arena") / "run.exe");
    // The size drops from 7 to 5 with the 2 bytes of run.exe, while the version still comes from
    // the record.
    EXPECT_EQ(info("goo-arena"), (json{{"version", "1.0.0"}, {"entrypointPresent", false}, {"sizeBytes", 5}}));
    // The same record counts as no installed version here once its entry point is missing.
    EXPECT_EQ(registry::tool_installed_version("goo-arena"), std::nullopt);
}
