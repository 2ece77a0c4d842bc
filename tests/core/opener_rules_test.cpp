// What the opener hands to the system: the page's own filters are not relied on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/opener_rules.hpp"
#include "test_env.hpp"

using namespace zandori;
namespace fs = std::filesystem;

// The decision rests on a short list of allowed schemes, compared without regard to case, so
// anything unlisted is refused, including schemes the system itself would know how to handle.
TEST(OpenerRules, OnlyWebMailAndPhoneAddressesAreOpened) {
    struct Row {
        const char* url;
        bool opened;
    };
    const Row rows[] = {
        {"https://zandori.example/programs/keyjam/tutorial", true},
        {"http://127.0.0.1:3000/reset", true},
        {"HTTPS://ZANDORI.EXAMPLE/", true},
        {"mailto:help@zandori.example", true},
        {"tel:+4930123", true},
        {"C:\\Windows\\System32\\calc.exe", false},  // ShellExecute would start it
        {"/usr/bin/xterm", false},
        {"file:///etc/passwd", false},
        {"ms-settings:", false},
        {"javascript:alert(1)", false},
        {"https://zandori.example/a b", false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        auto checked = app::check_url_to_open(row.url);
        EXPECT_EQ(checked.ok(), row.opened);
        if (!row.opened) {
            // The refused address is repeated in the error exactly as it was passed in.
            EXPECT_EQ(checked.error(), std::string("refused to open \"") + row.url +
                                           "\": only http, https, mailto and tel addresses are opened");
        }
    }
}

// An item passes if it exists and, after .. and links are followed, lies below the app data
// folder. The folder itself does not pass, since revealing it would show its parent.
TEST(OpenerRules, OnlyItemsInsideTheAppDataFolderAreRevealed) {
    const fs::path root = test_env::make_temp_dir("zandori-reveal-");
    const fs::path app = root / "com.zandori.launcher";
    fs::create_directories(app / "tools" / "keyjam");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before any check runs.
    std::ofstream(app / "tools" / "keyjam" / "keyjam.exe") << "x";
    std::ofstream(app / "installed-tools.json") << "{}";
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "secret.txt") << "x";
#ifndef _WIN32
    // One link leads out of the app folder and one to another place within it, so the rows can
    // show that the target decides and not the link's own location.
    fs::create_symlink(root / "elsewhere", app / "tools" / "linked");
    fs::create_symlink(app / "tools" / "keyjam", app / "tools" / "alias");
#endif

    struct Row {
        const char* name;
        fs::path item;
        bool revealed;
    };
    // Appending "" to a path adds a trailing separator, which makes a file look like a folder.
    // Going through keyjam.exe/.. would tidy up to a valid path as mere text, yet it is refused
    // because a file has no parent entry to step through.
    const Row rows[] = {
        {"an installed program", app / "tools" / "keyjam" / "keyjam.exe", true},
        {"a folder inside", app / "tools", true},
        {"the registry file", app / "installed-tools.json", true},
        {"a way through .. that stays inside", app / "tools" / "keyjam" / ".." / "keyjam" / "keyjam.exe", true},
        {"an item not made yet", app / "tools" / "crowd-quiz" / "crowd-quiz.exe", false},
        // The file manager would be handed the file itself and open it.
        {"a path below a file", app / "installed-tools.json" / "x", false},
        {"a file with a trailing separator", app / "installed-tools.json" / "", false},
        {"a way back out of a file through ..", app / "tools" / "keyjam" / "keyjam.exe" / ".." / "keyjam.exe", false},
        {"the folder itself, whose folder is outside", app, false},
        {"the folder itself through ..", app / "tools" / "..", false},
        {"a file elsewhere", root / "elsewhere" / "secret.txt", false},
        {"a way out through ..", app / "tools" / ".." / ".." / "elsewhere" / "secret.txt", false},
        {"a folder whose name only starts alike", root / "com.zandori.launcher-other" / "x", false},
        {"a relative path", fs::path("tools") / "keyjam", false},
#ifndef _WIN32
        {"a link inside that points outside", app / "tools" / "linked" / "secret.txt", false},
        {"a link inside that points inside", app / "tools" / "alias" / "keyjam.exe", true},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto checked = app::check_item_to_reveal(app, row.item);
        EXPECT_EQ(checked.ok(), row.revealed);
        if (!row.revealed) {
            // The message shows the path as it was asked for, with its .. parts, not the resolved
            // one.
            EXPECT_EQ(checked.error(), "refused to reveal \"" + row.item.string() +
                                           "\": only files in the app data folder are revealed");
        }
    }
    // Reached even after failed rows, as the loop uses only EXPECT checks. Links are removed as
    // links, without following them.
    fs::remove_all(root);
}
