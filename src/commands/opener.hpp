#pragma once
#include "commands/command_table.hpp"

namespace zandori::commands {

// URL opener: open a URL with the system, reveal a file in its folder.
void register_opener(CommandTable& table);

}  // namespace zandori::commands
