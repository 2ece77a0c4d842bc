#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

using namespace zandori::platform;
namespace fs = std::filesystem;

namespace {

// The arguments a desktop starts an entry with, read as GLib's desktop-entry
// code reads them: the Exec value unescaped by GKeyFile, split by
// g_shell_parse_argv, then each field code expanded, where "%%" is a percent
// sign and any other code is dropped (an entry without files or addresses).
std::vector<std::string> started_arguments(const std::string& entry) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    std::vector<std::string> arguments;
    gchar* exec = nullptr;
    gchar** argv = nullptr;
    if (!g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, &error) ||
        !(exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, &error)) ||
        !g_shell_parse_argv(exec, nullptr, &argv, &error)) {
        ADD_FAILURE() << "the desktop cannot read the entry: " << error->message << "\n" << entry;
        g_clear_error(&error);
    }
    for (gchar** word = argv; word && *word; ++word) {
        std::string expanded;
        for (const char* at = *word; *at; ++at) {
            if (*at != '%') {
                expanded += *at;
            } else if (at[1] == '%') {
                expanded += '%';
                ++at;
            } else if (at[1]) {
                ++at;
            }
        }
        arguments.push_back(expanded);
    }
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(file);
    return arguments;
}

}  // namespace

// Whatever the path holds, the desktop starts the very executable the entry
// names, with the one argument that tells a start by the system.
TEST(AutostartEntry, TheDesktopReadsBackThePathByteForByte) {
    struct Row {
        const char* name;
        const char* executable;
    };
    const Row rows[] = {
        {"spaces", "/opt/Zandori Games/zandori"},
        {"double quotes", "/opt/say \"hi\"/zandori"},
        {"field codes", "/opt/100%/%f %u %%/zandori"},
        {"backslashes, single, doubled and ending a folder name", "/opt/a\\b\\\\c\\/zandori"},
        {"variables", "/opt/$HOME/${PATH}/$/zandori"},
        {"command substitution", "/opt/`id`/$(id)/zandori"},
        {"single quotes and shell operators", "/opt/it's (a) <b> &c; #d|e*?~/zandori"},
        {"a newline, a tab and a carriage return", "/opt/a\nb\tc\rd/zandori"},
        {"a trailing space", "/opt/ends with a space /zandori"},
        {"letters beyond ASCII", "/home/j\xc3\xbcrgen/\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0/zandori"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> expected = {row.executable, std::string(started_by_system_argument)};
        EXPECT_EQ(started_arguments(autostart_entry(row.executable)), expected);
    }
}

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
