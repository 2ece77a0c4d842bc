// The app data folder holds the web view's cookies and the signed-in
// session: it is private to the user, and a folder an earlier version left
// readable by others is tightened, while installed programs keep their modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.hpp"
#include "test_env.hpp"

using namespace zandori;
namespace fs = std::filesystem;

namespace {

// `lstat` reports a symbolic link itself instead of its target, and the mask keeps the set-id and
// sticky bits, so a stray one fails the comparison.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void make(const fs::path& path, unsigned mode) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file exists when `chmod`
    // sets the exact mode; a mode given at creation would be cut by the umask.
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), mode);
}

}  // namespace

TEST(PrivateData, NewFoldersAreMadePrivateWhateverTheUmask) {
    const fs::path root = test_env::make_temp_dir("zandori-private-");
    // With 022 a folder made by a plain `mkdir` with 0777 would end as 0755. The umask belongs to
    // the whole process, so it is put back before the first assertion that could leave the test.
    const mode_t before = ::umask(022);
    auto made = platform::create_private_folders(root / "com.zandori.launcher" / "webview" / "data");
    ::umask(before);
    ASSERT_TRUE(made.ok()) << made.error();
    for (const auto& folder : {root / "com.zandori.launcher", root / "com.zandori.launcher" / "webview",
                               root / "com.zandori.launcher" / "webview" / "data"}) {
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    }
    fs::remove_all(root);
}

TEST(PrivateData, AnEarlierFolderIsTightenedButInstalledProgramsKeepTheirModes) {
    const fs::path root = test_env::make_temp_dir("zandori-private-");
    const fs::path app = root / "com.zandori.launcher";
    make(app / "installed-tools.json", 0644);
    make(app / "webview" / "cookies.sqlite", 0644);
    make(app / "logs" / "launcher.log", 0664);
    make(app / "tools" / "keyjam" / "keyjam.exe", 0755);
    make(app / "tools" / "keyjam" / "readme.txt", 0644);
    make(root / "outside.txt", 0644);
    // A `chmod` through this link would change `outside.txt`, which lies beyond the tree.
    fs::create_symlink(root / "outside.txt", app / "link-out");
    for (const auto& folder : {app, app / "webview", app / "logs", app / "tools", app / "tools" / "keyjam"}) {
        ::chmod(folder.c_str(), 0755);
    }

    // `tools` is itself tightened to 0700, which already bars others from what is below it; its
    // contents are left alone, so the programs keep their execute bits.
    auto changed = platform::make_private_tree(app, {"tools"});
    ASSERT_TRUE(changed.ok()) << changed.error();
    // Seven entries: the app folder, `installed-tools.json`, `webview` with its cookie file,
    // `logs` with its log, and `tools`. The link is not counted.
    EXPECT_EQ(*changed, 7u);

    struct Row {
        fs::path path;
        unsigned mode;
    };
    const Row rows[] = {
        {app, 0700},
        {app / "installed-tools.json", 0600},
        {app / "webview", 0700},
        {app / "webview" / "cookies.sqlite", 0600},
        {app / "logs", 0700},
        {app / "logs" / "launcher.log", 0600},
        {app / "tools", 0700},
        {app / "tools" / "keyjam", 0755},
        {app / "tools" / "keyjam" / "keyjam.exe", 0755},
        {app / "tools" / "keyjam" / "readme.txt", 0644},
        {root / "outside.txt", 0644},  // not followed through the link
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        EXPECT_EQ(mode_of(row.path), row.mode);
    }

    // The count covers changes, not entries visited, so a second run over a tightened tree gives
    // 0.
    auto again = platform::make_private_tree(app, {"tools"});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0u);
    fs::remove_all(root);
}
