#pragma once
#include <functional>

#include "commands/command_table.hpp"

namespace zandori::commands {

// Ends the window's event loop the way closing the window does, so that
// exiting and closing take the same orderly way out; the process then exits
// with `exit_code`. The window shell provides it.
using EndRun = std::function<void(int exit_code)>;

// Process control: process.exit {code?} and process.restart.
// `before_restart` runs just before the fresh launcher is started: it lets go
// of what only one launcher may hold, which the fresh one takes over.
void register_process_control(CommandTable& table, EndRun end_run, std::function<void()> before_restart = {});

}  // namespace zandori::commands
