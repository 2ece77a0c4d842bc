#pragma once
#include "commands/command_table.hpp"

namespace zandori::app {

// URL opener: open a URL with the system, reveal a file in its folder.
void register_opener(commands::CommandTable& table);

// Process control: restart. process.exit is the window shell's, so that it
// closes in the same order as the window does.
void register_process_control(commands::CommandTable& table);

}  // namespace zandori::app
