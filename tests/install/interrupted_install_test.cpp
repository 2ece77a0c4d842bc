// Updates cut short by a kill or a full disk: the program is afterwards
// exactly its previous version or exactly the new one, and its record says
// which. Linux only: it kills processes and mounts a small file system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "zip_writer.hpp"
#include "http_server.hpp"
#include "install/install.hpp"
#include "install/staged_switch.hpp"
#include "recorded_events.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

extern char** environ;

using namespace zandori;
using test_files::FileTree;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Version 1 is small; version 2 shares some names with it and has many more
// files, so that a kill at a random moment often lands while it is unpacked.
FileTree version_one() {
    FileTree files = {{"run.exe", "v1"}, {"only-in-v1.txt", "old"}};
    for (int i = 0; i < 5; ++i) files["data/" + std::to_string(i) + ".txt"] = "v1 data " + std::to_string(i);
    return files;
}

FileTree version_two() {
    FileTree files = {{"run.exe", "v2"}};
    std::mt19937 bytes(2);
    for (int i = 0; i < 400; ++i) {
        std::string content(16 * 1024, '\0');
        for (char& c : content) c = static_cast<char>('a' + bytes() % 16);
        files["data/" + std::to_string(i) + ".txt"] = content;
    }
    return files;
}

std::string zip_of(const FileTree& files, std::uint16_t method = 8) {
    std::vector<fixtures::ZipEntry> entries;
    for (const auto& [name, content] : files) entries.push_back({name, content, method});
    return fixtures::make_zip(entries);
}

// The tree below tools/ when exactly `files` are installed for goo-arena.
FileTree installed_tree(const FileTree& files) {
    FileTree tree = {{"goo-arena/", ""}};
    for (const auto& [name, content] : files) {
        tree["goo-arena/" + name] = content;
        for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            tree["goo-arena/" + name.substr(0, slash + 1)] = "";
        }
    }
    return tree;
}

class InterruptedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_env::make_temp_dir("zandori interrupted-");
        data_home_ = test_env::use_roaming_data_dir(root_ / "data home");
        fs::create_directories(data_home_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path app_dir() const { return data_home_ / "com.zandori.launcher"; }
    fs::path tools() const { return app_dir() / "tools"; }

    Result<void> install(const std::string& url, const std::string& version) {
        fixtures::RecordedEvents events;
        return install::install_tool({"goo-arena", version, url, "run.exe", "zip"}, events,
                                     fixtures::SteppingClock{0ms});
    }

    // Which version the folder holds, checked against the record; fails the
    // test on a mixture, on nothing, or on a record that names the other one.
    std::string version_in_place(const FileTree& one, const FileTree& two) {
        FileTree tree = test_files::files_below(tools());
        auto recorded = registry::tool_installed_version("goo-arena");
        if (tree == installed_tree(one)) {
            EXPECT_EQ(recorded, "1.0.0");
            return "1.0.0";
        }
        if (tree == installed_tree(two)) {
            EXPECT_EQ(recorded, "2.0.0");
            return "2.0.0";
        }
        ADD_FAILURE() << "tools/ holds neither version whole: " << tree.size() << " entries, recorded "
                      << recorded.value_or("nothing");
        return "";
    }

    pid_t start_helper(const std::string& url, const std::string& kill_at) {
        if (kill_at.empty()) {
            unsetenv("ZANDORI_KILL_AT_RENAME");
        } else {
            setenv("ZANDORI_KILL_AT_RENAME", kill_at.c_str(), 1);
        }
        const std::string out = (root_ / "helper.out").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {INSTALL_CRASH_HELPER, url, "goo-arena", "2.0.0", "run.exe"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, INSTALL_CRASH_HELPER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        unsetenv("ZANDORI_KILL_AT_RENAME");
        EXPECT_EQ(spawned, 0);
        return pid;
    }

    static int wait_for(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    fs::path root_;
    fs::path data_home_;
};

}  // namespace

TEST_F(InterruptedInstall, AnUpdateKilledAtAnyMomentLeavesExactlyOneWholeVersion) {
    const FileTree one = version_one(), two = version_two();
    const std::string package_one = zip_of(one), package_two = zip_of(two);
    fixtures::HttpServer server(
        [&](const std::string& path) { return fixtures::ok(path == "/v1.zip" ? package_one : package_two); });
    auto start_from_version_one = [&] {
        fs::remove_all(app_dir());
        auto done = install(server.url("/v1.zip"), "1.0.0");
        ASSERT_TRUE(done.ok()) << done.error();
    };
    // What the launcher does at its next start.
    auto restart = [] { install::recover_interrupted_installs(); };

    // Uncut, the update switches versions with a few renames; how long it
    // takes sets the range of the random kills below.
    start_from_version_one();
    auto began = std::chrono::steady_clock::now();
    int status = wait_for(start_helper(server.url("/v2.zip"), ""));
    auto whole_run = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test_files::read_file(root_ / "helper.out");
    EXPECT_EQ(version_in_place(one, two), "2.0.0");
    const int renames = std::stoi(test_files::read_file(root_ / "helper.out"));
    ASSERT_GE(renames, 1);

    std::set<std::string> outcomes;
    for (int k = 1; k <= renames; ++k) {
        for (const char* when : {"before:", "after:"}) {
            const std::string kill_at = when + std::to_string(k);
            SCOPED_TRACE("killed " + kill_at);
            start_from_version_one();
            status = wait_for(start_helper(server.url("/v2.zip"), kill_at));
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            restart();
            outcomes.insert(version_in_place(one, two));
        }
    }
    // The last rename is the one that records version 2.
    EXPECT_EQ(outcomes, (std::set<std::string>{"1.0.0", "2.0.0"}));

    std::mt19937 random(22);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count());
    for (int run = 0; run < 30; ++run) {
        const auto delay = std::chrono::microseconds(moment(random));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        start_from_version_one();
        pid_t pid = start_helper(server.url("/v2.zip"), "");
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        wait_for(pid);
        restart();
        version_in_place(one, two);
    }
}

TEST_F(InterruptedInstall, AFullDiskFailsWithTheSystemsTextAndKeepsThePreviousVersion) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
    // A mount of this process's own, gone with it.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount("tmpfs", data_home_.c_str(), "tmpfs", 0, "size=8m"), 0) << std::strerror(errno);

    const FileTree one = version_one();
    // Deflated, these announce a package far smaller than what it unpacks to:
    // the free-space check lets it through and the disk fills while unpacking.
    FileTree compressible = {{"run.exe", "v2"}};
    for (int i = 0; i < 3; ++i) compressible["big/" + std::to_string(i) + ".bin"] = std::string(4 << 20, 'a' + i);
    // Stored, the package itself announces more than the disk holds twice.
    FileTree random = {{"run.exe", "v2"}};
    std::mt19937 bytes(3);
    for (int i = 0; i < 3; ++i) {
        std::string content(2 * 1024 * 1024, '\0');
        for (char& c : content) c = static_cast<char>(bytes());
        random["big/" + std::to_string(i) + ".bin"] = content;
    }
    const std::string package_one = zip_of(one), package_two = zip_of(compressible), package_three = zip_of(random, 0);
    fixtures::HttpServer server([&](const std::string& path) {
        return fixtures::ok(path == "/v1.zip" ? package_one : path == "/v2.zip" ? package_two : package_three);
    });
    auto first = install(server.url("/v1.zip"), "1.0.0");
    ASSERT_TRUE(first.ok()) << first.error();

    auto update = install(server.url("/v2.zip"), "2.0.0");
    ASSERT_FALSE(update.ok());
    EXPECT_TRUE(std::regex_match(update.error(), std::regex("could not extract zip: entry \"big/[0-2]\\.bin\": "
                                                            "No space left on device \\(os error 28\\)")))
        << update.error();
    EXPECT_EQ(test_files::files_below(tools()), installed_tree(one));
    EXPECT_EQ(registry::tool_installed_version("goo-arena"), "1.0.0");

    auto refused = install(server.url("/v3.zip"), "3.0.0");
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(std::regex_match(refused.error(), std::regex("not enough disk space: the install needs 12\\.6 MB and "
                                                             "[78]\\.[0-9] MB is free")))
        << refused.error();
    EXPECT_EQ(test_files::files_below(tools()), installed_tree(one));
    EXPECT_EQ(registry::tool_installed_version("goo-arena"), "1.0.0");
    umount2(data_home_.c_str(), MNT_DETACH);
}
