/*
 * Tests the text and byte builders behind desktop shortcuts on values given in tables. They cover
 * the Linux entry with its escapes, the desktop folder read from a user-dirs text, the file name
 * made from a program's name for Windows, and the icon file wrapped around a PNG. Each test stands
 * alone and compares whole results, so a change in the written format shows up here first.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop_shortcut.hpp"

using namespace zandori;
namespace fs = std::filesystem;

namespace {

// Gives the raw, still escaped value of a key. The newline in the search keeps the key from
// matching inside a longer one, and the 2 added to its length skips that newline and the equals
// sign. A missing key and an empty value both give an empty string.
std::string line_of(const std::string& entry, const std::string& key) {
    auto at = entry.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    auto start = at + key.size() + 2;
    return entry.substr(start, entry.find('\n', start) - start);
}

}  // namespace

TEST(DesktopShortcutEntry, ExecStartsTheLauncherWithTheProgramsLinkWhateverThePaths) {
    struct Row {
        const char* name;
        platform::ShortcutTarget target;
        std::string exec;
        std::string shown_name;
        std::string icon;
    };
    // Only the Exec value goes through both quoting and string escapes: 100% becomes 100%% and
    // each inner quote gets two backslashes. Name and Icon are plain string values, so there a
    // backslash is just doubled and a newline becomes a backslash and an n.
    const Row rows[] = {
        {"plain",
         {"goo-arena", "Goo Arena", "/usr/bin/zandori", "/home/ann/.local/share/com.zandori.launcher/icons/goo-arena.png"},
         R"("/usr/bin/zandori" "zandori://launch/goo-arena")",
         "Goo Arena",
         "/home/ann/.local/share/com.zandori.launcher/icons/goo-arena.png"},
        {"a launcher path the Exec rules must quote",
         {"crowd-quiz", "Crowd Quiz", "/home/ann/My $Apps/100% \"real\"/zandori", ""},
         R"("/home/ann/My \\$Apps/100%% \\"real\\"/zandori" "zandori://launch/crowd-quiz")",
         "Crowd Quiz",
         ""},
        {"a name and icon path with string escapes",
         {"keyjam", "Key\\jam\nnow", "/opt/z/zandori", "/home/a\\b/icons/keyjam.png"},
         R"("/opt/z/zandori" "zandori://launch/keyjam")",
         R"(Key\\jam\nnow)",
         R"(/home/a\\b/icons/keyjam.png)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto entry = platform::desktop_shortcut_entry(row.target);
        EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\n")) << entry;
        EXPECT_EQ(line_of(entry, "Exec"), row.exec);
        EXPECT_EQ(line_of(entry, "Name"), row.shown_name);
        EXPECT_EQ(line_of(entry, "Icon"), row.icon);
        // Tells a left-out icon line from an empty one, which line_of cannot. A line break copied
        // unescaped from the name would also raise the count.
        EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), row.icon.empty() ? 8 : 9) << "no line broken apart";
    }
}

TEST(DesktopShortcutFolder, UserDirsSettingOrNothing) {
    const fs::path home = "/home/ann";
    struct Row {
        const char* name;
        std::string text;
        std::optional<fs::path> folder;
    };
    // Only a value in closed quotes that is absolute or begins with $HOME gives a folder; other
    // texts give none, so that the caller can fall back. The variable name must match in full,
    // which is why XDG_DESKTOP_DIRS does not count.
    const Row rows[] = {
        {"the usual file", "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n",
         home / "Desktop"},
        {"a translated name with a space", "XDG_DESKTOP_DIR=\"$HOME/Schreib tisch\"", home / "Schreib tisch"},
        {"an absolute folder", "XDG_DESKTOP_DIR=\"/data/desk\"\n", fs::path("/data/desk")},
        {"the home folder itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", home},
        {"an escaped quote", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", home / "a\"b"},
        {"the last setting counts", "XDG_DESKTOP_DIR=\"$HOME/One\"\nXDG_DESKTOP_DIR=\"$HOME/Two\"\n", home / "Two"},
        {"commented out", "# XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
        {"relative", "XDG_DESKTOP_DIR=\"Desktop\"\n", std::nullopt},
        {"unclosed", "XDG_DESKTOP_DIR=\"$HOME/Desktop\n", std::nullopt},
        {"another variable", "XDG_DESKTOP_DIRS=\"$HOME/x\"\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::desktop_dir_from_user_dirs(row.text, home), row.folder);
    }
}

TEST(DesktopShortcutFileName, WindowsRefusesNoneOfIt) {
    struct Row {
        const char* name;
        std::string program;
        std::string stem;
    };
    // The second argument of shortcut_file_stem is used when the cleaned name is empty or a
    // reserved device name, with or without an extension. In the last row a cut after 80 bytes
    // would fall between the two bytes of the letter that follows 79 times a, so the whole letter
    // goes. The final b is a separate literal because it would otherwise be read as part of the
    // hex escape.
    const Row rows[] = {
        {"plain", "Goo Arena", "Goo Arena"},
        {"characters Windows refuses", "Quiz: \"Who?\" <a|b>/c\\d*", "Quiz Who abcd"},
        {"blanks and dots at the ends", " ..Goo. ", "Goo"},
        {"control characters", "Goo\tArena\n", "GooArena"},
        {"nothing left", "???", "goo-arena"},
        {"a reserved device name", "con", "goo-arena"},
        {"a reserved name with an extension", "LPT1.txt", "goo-arena"},
        {"a name that only starts like one", "Console", "Console"},
        {"letters beyond ASCII", "Z\xc3\xab Quiz", "Z\xc3\xab Quiz"},
        {"cut before a letter it would split", std::string(79, 'a') + "\xc3\xab" + "b", std::string(79, 'a')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::shortcut_file_stem(row.program, "goo-arena"), row.stem);
    }
}

TEST(DesktopShortcutIcon, AnIcoHoldingThePngAsItIs) {
    // The first 24 bytes of a 256 x 48 PNG, then a stand-in for the rest.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\0\x30rest", 28);
    auto ico = platform::ico_holding_png(png);
    ASSERT_TRUE(ico.has_value());
    // The sizes follow from the PNG: a width of 256 does not fit in one byte and is written as 0,
    // and the height 48 is 0x30. The length 0x1c is the 28 bytes of the PNG, and the offset 0x16
    // is the 22 bytes of this header.
    const std::string header("\0\0\x01\0\x01\0"
                             "\0\x30\0\0\x01\0\x20\0"
                             "\x1c\0\0\0\x16\0\0\0",
                             22);
    EXPECT_EQ(*ico, header + png);

    struct Row {
        const char* name;
        std::string bytes;
    };
    // The first row is long enough, so its signature is what fails. The second ends after the
    // width, before the height. The third has a width of 257, one more than an icon can state.
    const Row refused[] = {
        {"not a PNG", "GIF89a" + std::string(30, '\0')},
        {"cut short", png.substr(0, 20)},
        {"wider than an icon", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x01\0\0\0\x30", 24)},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(platform::ico_holding_png(row.bytes).has_value());
    }
}
