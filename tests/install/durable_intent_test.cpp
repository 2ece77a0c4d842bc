// The intents that recovery reads after a power cut are on the disk before
// the folders they describe move: each is written beside its name, synced,
// renamed into place and its folder synced. Linux only: the test takes the
// place of the C library's fsync and rename to see the order in which they
// reach the file system.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <regex>

#include "install/staged_switch.hpp"
#include "install/uninstall.hpp"
#include "registry/registry.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

using namespace zandori;
namespace fs = std::filesystem;

namespace {

// What reached the file system below `watched`, while it is set: "sync NAME"
// and "rename FROM -> TO", names relative to it ("." for itself) with the
// temporary files' numbers left out.
std::mutex seen_lock;
fs::path watched;
std::vector<std::string> seen;

std::string shown(const fs::path& path) {
    auto relative = path.lexically_relative(watched).generic_string();
    return std::regex_replace(relative, std::regex("\\.tmp-[0-9]+$"), ".tmp");
}

bool below_watched(const fs::path& path) {
    if (watched.empty()) return false;
    auto relative = path.lexically_relative(watched);
    return !relative.empty() && *relative.begin() != "..";
}

void note(const fs::path& path, const std::string& what) {
    std::lock_guard guard(seen_lock);
    if (below_watched(path)) seen.push_back(what);
}

}  // namespace

extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    char target[4096];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    if (length > 0) {
        fs::path path(std::string(target, static_cast<std::size_t>(length)));
        note(path, "sync " + shown(path));
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    note(from, "rename " + shown(from) + " -> " + shown(to));
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

TEST(DurableIntent, IsOnTheDiskBeforeTheProgramsFolderMoves) {
    struct Row {
        const char* name;
        bool staged;  // a new version waits beside the program
        std::function<Result<void>(const install::SwitchFolders&)> change;
        std::vector<std::string> first_steps;
    };
    const Row rows[] = {
        {"switching a new version in",
         true,
         [](const install::SwitchFolders& folders) { return install::switch_in(folders, "2.0.0"); },
         {"sync .goo-arena.switch.tmp", "rename .goo-arena.switch.tmp -> .goo-arena.switch", "sync .",
          "rename goo-arena -> .goo-arena.old"}},
        {"uninstalling",
         false,
         [](const install::SwitchFolders&) { return install::uninstall_tool("goo-arena", {}); },
         {"sync .goo-arena.remove.tmp", "rename .goo-arena.remove.tmp -> .goo-arena.remove", "sync .",
          "rename goo-arena -> .goo-arena.old"}},
    };
    // Canonical: the paths the system reports for open files are.
    const fs::path root = fs::canonical(test_env::make_temp_dir("zandori intents-"));
    const fs::path data_home = test_env::use_roaming_data_dir(root / "data home");
    const fs::path tools = data_home / "com.zandori.launcher" / "tools";
    const auto folders = install::switch_folders(tools / "goo-arena");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(data_home / "com.zandori.launcher");
        test_files::write_file(folders.install / "run.exe", "v1");
        if (row.staged) test_files::write_file(folders.staged / "run.exe", "v2");
        ASSERT_TRUE(registry::save_registry({{"goo-arena", {"1.0.0", "run.exe", "zip"}}}).ok());
        {
            std::lock_guard guard(seen_lock);
            seen.clear();
            watched = fs::canonical(tools);
        }

        auto changed = row.change(folders);
        ASSERT_TRUE(changed.ok()) << changed.error();

        std::lock_guard guard(seen_lock);
        watched.clear();
        const auto first = std::min(seen.size(), row.first_steps.size());
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + first), row.first_steps);
    }
    fs::remove_all(data_home / "com.zandori.launcher");
    fs::remove_all(root);
}
