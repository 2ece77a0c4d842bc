#pragma once
// The desktop shortcuts the launcher made, one per program at most, recorded
// in desktop-shortcuts.json of the app data folder so that an uninstall finds
// the file again whatever the desktop showed it as.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori::install {

// Writes (or writes again) `slug`'s shortcut showing `name`, which starts the
// running launcher's lasting executable with the program's launch link, with
// `icon_png` as its icon when given (kept under icons/ of the app data folder).
// A shortcut recorded for the program under another file name goes.
Result<std::filesystem::path> create_desktop_shortcut(std::string_view slug, std::string_view name,
                                                      std::optional<std::string_view> icon_png);

// Removes `slug`'s recorded shortcut and its icon; nothing recorded is no failure.
Result<void> remove_desktop_shortcut(std::string_view slug);

}  // namespace zandori::install
