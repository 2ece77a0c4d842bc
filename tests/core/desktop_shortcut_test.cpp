/*
 * Drives the create_desktop_shortcut command against a temporary home folder and reads back the
 * files it leaves. The fixture redirects the environment, registers the command with an icon
 * source of its own and installs two programs by writing the registry and their files. The tests
 * then follow a shortcut from its creation through a repeat to its removal by uninstall_tool, and
 * check the fallback folder and the texts of refused calls.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "commands/shortcut_commands.hpp"
#include "install/uninstall.hpp"
#include "no_events.hpp"
#include "platform/autostart.hpp"
#include "temp_app_data.hpp"

using namespace zandori;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::string icon_png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0art", 27);

}  // namespace

// HOME and the config folder point into the test's folder; the user-dirs file
// there names a desktop folder with a space in it.
class DesktopShortcut : public TempAppData {
protected:
    // The real values are saved before they are replaced, and the base class runs first because
    // root_ must exist by then.
    void SetUp() override {
        TempAppData::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
        }
        test_env::set("HOME", root_ / "home");
        test_env::set("XDG_CONFIG_HOME", root_ / "config");
        write(root_ / "config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/My Desk\"\n");
        // Only goo-arena has art; crowd-quiz gets nothing here, which lets a test cover an entry
        // without an icon.
        commands::register_shortcut_commands(table_, [this](std::string_view slug) -> std::optional<std::string> {
            if (slug == "goo-arena") return icon_png;
            return std::nullopt;
        });
        write(registry_file(),
              R"({"goo-arena": {"version": "1.0.0", "entrypoint": "run.exe", "archive_type": "zip"},
                  "crowd-quiz": {"version": "1.0.0", "entrypoint": "quiz.exe", "archive_type": "zip"}})");
        write(tool_dir("goo-arena") / "run.exe", "#!/bin/sh\n");
        write(tool_dir("crowd-quiz") / "quiz.exe", "#!/bin/sh\n");
    }
    // A variable that was not set before is unset again rather than set to an empty text, so later
    // tests in the same process see the environment as it was.
    void TearDown() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            if (auto it = saved_.find(name); it != saved_.end()) {
                test_env::set(name, it->second);
            } else {
                test_env::unset(name);
            }
        }
        TempAppData::TearDown();
    }

    // Calls the handler directly on this thread, so a refusal comes back as the result's error and
    // not as a reply text.
    Result<commands::Answer> create(const std::string& slug, const std::string& name) {
        commands::Context context{events_, state_};
        return table_.find("create_desktop_shortcut")->handler(json{{"slug", slug}, {"name", name}}, context);
    }
    fs::path desk() const { return root_ / "home" / "My Desk"; }

    commands::CommandTable table_;
    fixtures::NoEvents events_;
    SharedState state_;
    // Holds only the variables that were set before the test; a missing name means unset.
    std::map<std::string, std::string> saved_;
};

TEST_F(DesktopShortcut, WrittenWithItsLinkAndIconAgainHarmlesslyAndRemovedOnUninstall) {
    auto made = create("goo-arena", "Goo Arena");
    ASSERT_TRUE(made.ok()) << made.error();
    const auto entry_file = desk() / "zandori-goo-arena.desktop";
    auto entry = read(entry_file);
    // The running executable is the test program itself, so the expected path is worked out the
    // same way instead of being written down.
    auto launcher = platform::lasting_executable_path(*platform::own_executable());
    EXPECT_NE(entry.find("\nExec=" + platform::desktop_entry_argument(launcher.string()) +
                         " \"zandori://launch/goo-arena\"\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nName=Goo Arena\n"), std::string::npos) << entry;
    const auto icon = app_dir() / "icons" / "goo-arena.png";
    EXPECT_NE(entry.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << entry;
    EXPECT_EQ(read(icon), icon_png);
    struct stat status {};
    ASSERT_EQ(::stat(entry_file.c_str(), &status), 0);
    EXPECT_TRUE(status.st_mode & S_IXUSR) << "desktops start only entries marked executable";

    // Again: the same single entry, nothing left beside it.
    ASSERT_TRUE(create("goo-arena", "Goo Arena").ok());
    EXPECT_EQ(read(entry_file), entry);
    // Counting the folder's contents also catches a temporary file or a second, renamed entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(desk()), fs::directory_iterator()), 1);

    ASSERT_TRUE(create("crowd-quiz", "Crowd Quiz").ok());
    EXPECT_EQ(read(desk() / "zandori-crowd-quiz.desktop").find("Icon="), std::string::npos)
        << "no art, no icon line";

    // The uninstall is given only the slug, so both the entry and the icon must be found from it.
    ASSERT_TRUE(install::uninstall_tool("goo-arena", {}).ok());
    EXPECT_FALSE(fs::exists(entry_file));
    EXPECT_FALSE(fs::exists(icon));
    EXPECT_TRUE(fs::exists(desk() / "zandori-crowd-quiz.desktop")) << "another program's shortcut stays";
}

TEST_F(DesktopShortcut, WithoutAUserDirsSettingTheDesktopIsHomeDesktop) {
    fs::remove(root_ / "config" / "user-dirs.dirs");
    ASSERT_TRUE(create("crowd-quiz", "Crowd Quiz").ok());
    EXPECT_TRUE(fs::exists(root_ / "home" / "Desktop" / "zandori-crowd-quiz.desktop"));
}

TEST_F(DesktopShortcut, RefusalsHaveTheirTexts) {
    // Creates the desktop folder, since iterating a missing one throws, and is the one file the
    // count at the end expects.
    write(desk() / "placeholder", "");
    struct Row {
        const char* name;
        std::string slug;
        std::string program_name;
        std::string error;
    };
    // Without the check on control characters, the name with a line break would add an Exec line
    // of its own to the entry. The slug with ../ would likewise put a path into the file names
    // built from it.
    const Row rows[] = {
        {"not installed", "keyjam", "Keyjam", "\"keyjam\" is not installed yet."},
        {"unknown", "nothing-here", "Nothing", "Unknown tool \"nothing-here\""},
        {"not a catalogue slug", "../goo-arena", "Goo", "Unknown tool \"../goo-arena\""},
        {"a name with a line break", "goo-arena", "Goo\nExec=evil", "shortcut name: 1 to 128 bytes without control characters"},
        {"an empty name", "goo-arena", "", "shortcut name: 1 to 128 bytes without control characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = create(row.slug, row.program_name);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error(), row.error);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(desk()), fs::directory_iterator()), 1) << "nothing written";
}
