#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/autostart.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

using namespace zandori::platform;
namespace fs = std::filesystem;

// The entry is written where the desktop looks for it, for an executable whose
// path has a space, and removed again; removing twice is no error.
TEST(AutostartEntry, IsWrittenUnderTheConfigHomeAndRemoved) {
    auto home = test_env::make_temp_dir("zandori-autostart-");
    struct Row {
        const char* name;
        std::optional<fs::path> xdg_config_home;  // none: unset
        fs::path entry;
    };
    const Row rows[] = {
        {"XDG_CONFIG_HOME", home / "config", home / "config" / "autostart" / "zandori.desktop"},
        {"a relative XDG_CONFIG_HOME is ignored", "relative/config",
         home / ".config" / "autostart" / "zandori.desktop"},
        {"unset: ~/.config", std::nullopt, home / ".config" / "autostart" / "zandori.desktop"},
    };
    const std::string real_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    test_env::set("HOME", home);
    const fs::path executable = "/opt/Zandori Games/zandori";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.xdg_config_home) {
            test_env::set("XDG_CONFIG_HOME", *row.xdg_config_home);
        } else {
            test_env::unset("XDG_CONFIG_HOME");
        }
        ASSERT_EQ(starts_with_system().value(), false);
        ASSERT_TRUE(set_start_with_system(true, executable).ok());
        EXPECT_EQ(test_files::read_file(row.entry),
                  "[Desktop Entry]\n"
                  "Type=Application\n"
                  "Name=Zandori\n"
                  "Exec=\"/opt/Zandori Games/zandori\" --started-by-system\n"
                  "Icon=zandori\n"
                  "Terminal=false\n"
                  "X-GNOME-Autostart-enabled=true\n");
        EXPECT_EQ(starts_with_system().value(), true);
        ASSERT_TRUE(set_start_with_system(false, executable).ok());
        EXPECT_FALSE(fs::exists(row.entry));
        EXPECT_EQ(starts_with_system().value(), false);
        EXPECT_TRUE(set_start_with_system(false, executable).ok());
    }
    test_env::unset("XDG_CONFIG_HOME");
    test_env::set("HOME", real_home);
    fs::remove_all(home);
}

// A launcher installed per user runs from a version folder that the next
// update removes: the entry starts it through the link to the version in use.
TEST(AutostartEntry, StartsThroughTheLinkThatOutlivesUpdates) {
    auto root = test_env::make_temp_dir("zandori-install-");
    const auto running = root / "versions" / "1.2.0-ab12" / "zandori";
    test_files::write_file(running, "");
    test_files::write_file(root / "versions" / "1.1.0-cd34" / "zandori", "");
    test_files::write_file(root / "elsewhere" / "zandori", "");
    struct Row {
        const char* name;
        const char* current;  // where <root>/current links; null: no link
        fs::path executable;
        fs::path started;
    };
    const Row rows[] = {
        {"current links to the running version", "versions/1.2.0-ab12", running, root / "current" / "zandori"},
        {"current links to another version: the running one is all there is", "versions/1.1.0-cd34", running, running},
        {"no link", nullptr, running, running},
        {"not in a version folder", "versions/1.2.0-ab12", root / "elsewhere" / "zandori",
         root / "elsewhere" / "zandori"},
        {"a system install", nullptr, "/usr/bin/zandori", "/usr/bin/zandori"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(root / "current");
        if (row.current) fs::create_directory_symlink(row.current, root / "current");
        EXPECT_EQ(lasting_executable_path(row.executable), row.started);
    }
    fs::remove_all(root);
}
