#pragma once
// The desktop shortcut of an installed program.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"

namespace zandori::commands {

// The PNG art of a program's icon, where the interface carries one.
using IconArt = std::function<std::optional<std::string>(std::string_view slug)>;

// create_desktop_shortcut {slug, name} -> null: the shortcut of an installed
// program, showing `name` (the catalogue's), written again when it exists.
void register_shortcut_commands(CommandTable& table, IconArt icon_art);

}  // namespace zandori::commands
