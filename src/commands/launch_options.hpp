#pragma once
// The arguments a user gives an installed program for every start: kept as
// the text the user typed, per program, in launch-options.json of the app
// data folder (apart from installed-tools.json, so that an update or a
// reinstall, which rewrite the program's record, keep them), and split into
// an argument list without any shell.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zandori::commands {

// The longest text kept, in bytes: far beyond any real set of options, short
// enough for any system's command line.
inline constexpr std::size_t launch_options_limit = 2048;

// Splits like a POSIX shell with nothing expanded: blanks (space, tab,
// newline) separate arguments; '...' keeps everything inside; "..." keeps
// everything but takes \" and \\ as a quote and a backslash; outside quotes a
// backslash keeps a following blank, quote or backslash and is itself kept
// before anything else (so C:\Games\x stays as it is). Quotes may join parts
// of one argument, and "" is an empty argument. Refused: an unclosed quote,
// control characters other than those blanks, text that is not UTF-8, and
// text longer than launch_options_limit.
Result<std::vector<std::string>> split_launch_options(std::string_view text);

// The text kept for `slug`; empty when there is none or the file is unreadable.
std::string stored_launch_options(std::string_view slug);

// Keeps `text` for `slug` after checking that it splits; an empty or blank
// text removes the entry. Answers the split arguments.
Result<std::vector<std::string>> store_launch_options(std::string_view slug, std::string_view text);

}  // namespace zandori::commands
