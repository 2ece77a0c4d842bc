#pragma once
#include "commands/command_table.hpp"

namespace zandori::commands {

// What the page asks about the launcher itself: app.version.
void register_app_commands(CommandTable& table);

}  // namespace zandori::commands
