#pragma once
// A shortcut on the user's desktop that starts an installed program through
// the launcher's zandori://launch/ link. Linux: a desktop entry in the XDG
// desktop folder; Windows: a .lnk made through the shell's link interface.
// desktop_shortcut_posix.cpp / desktop_shortcut_win32.cpp write them; the
// texts and names are portable and tested everywhere.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori::platform {

struct ShortcutTarget {
    std::string slug;
    // What the desktop shows.
    std::string name;
    std::filesystem::path launcher;
    // Empty: the desktop's own icon.
    std::filesystem::path icon;
};

// The argument that starts the program: "zandori://launch/" and the slug.
std::string launch_link(std::string_view slug);

// The desktop entry for `target`: Exec starts the launcher with the link,
// both quoted as Exec arguments, the name and icon path as string values.
std::string desktop_shortcut_entry(const ShortcutTarget& target);

// XDG_DESKTOP_DIR from the text of user-dirs.dirs: "$HOME/..." or an absolute
// path; nothing when it is not set there or is neither.
std::optional<std::filesystem::path> desktop_dir_from_user_dirs(std::string_view user_dirs,
                                                                 const std::filesystem::path& home);

// A file name for a shortcut shown by its file name (Windows): the program's
// name without the characters Windows refuses in names, without leading and
// trailing blanks and dots, at most 80 bytes of whole UTF-8 letters; the slug
// when nothing usable is left or the name is one Windows reserves (CON, NUL...).
std::string shortcut_file_stem(std::string_view name, std::string_view slug);

// An ICO file holding one PNG image (Windows reads PNG-compressed icons);
// nothing when `png` is not a PNG.
std::optional<std::string> ico_holding_png(std::string_view png);

// The file name and bytes of `slug`'s shortcut icon made from its PNG art, in
// the form the system's shortcuts take (Linux: the PNG; Windows: an ICO).
struct IconFile {
    std::string file_name;
    std::string bytes;
};
std::optional<IconFile> shortcut_icon_file(std::string_view slug, std::string_view png);

// The user's desktop folder. Linux: XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), else ~/Desktop.
Result<std::filesystem::path> desktop_folder();

// Writes the shortcut into the desktop folder (created if missing), replacing
// an earlier one whole, and answers its path. Linux: zandori-<slug>.desktop,
// marked executable as desktops require before they start an entry.
Result<std::filesystem::path> write_desktop_shortcut(const ShortcutTarget& target);

}  // namespace zandori::platform
