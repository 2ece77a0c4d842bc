#pragma once
// Starting the launcher when the user signs in. Linux: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/, by default ~/.config/autostart/); Windows: a
// value under the user's Run key. autostart_posix.cpp / autostart_win32.cpp
// write them; the texts themselves are portable and tested everywhere.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori::platform {

// The argument a start by the system carries, so that the launcher can start
// hidden in the tray.
inline constexpr std::string_view started_by_system_argument = "--started-by-system";

// One argument of a desktop entry's Exec line, always in double quotes with
// `"`, `` ` ``, `$` and `\` escaped, then escaped again as a string value
// (so a backslash ends up as four), and `%` doubled so that it is never read
// as a field code. A newline is written as the string escape `\n`.
std::string desktop_entry_argument(std::string_view argument);

// The whole autostart entry that starts `executable` with
// started_by_system_argument.
std::string autostart_entry(const std::filesystem::path& executable);

// The Run key's value: the executable's path always in quotes (Windows
// splits an unquoted path at its first space), then started_by_system_argument.
std::wstring run_key_command(const std::filesystem::path& executable);

// Whether the launcher is set to start with the system. Linux: whether
// $XDG_CONFIG_HOME/autostart/zandori.desktop exists ($XDG_CONFIG_HOME only
// when absolute, else ~/.config).
Result<bool> starts_with_system();

// Sets it (writing the entry for `executable`) or removes it; removing what
// is not there succeeds.
Result<void> set_start_with_system(bool on, const std::filesystem::path& executable);

// The running launcher's own executable, as the system resolved it.
Result<std::filesystem::path> own_executable();

// The path to start `executable` by: one that outlives updates. A launcher
// installed per user runs from <root>/versions/<version>-<id>/, a folder the
// next update removes; <root>/current links to the version in use and is
// what to start while it points at the running one.
std::filesystem::path lasting_executable_path(const std::filesystem::path& executable);

}  // namespace zandori::platform
