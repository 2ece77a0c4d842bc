#pragma once
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace zandori::app {

// The launcher's start-up, in order: configuration and file table, the one
// launcher of the user (a later start hands `arguments` to it and ends
// here), logging, the page's commands, window, process control and setup
// step, event loop. Answers the process exit code.
int start(shell::Options options, const std::vector<std::string>& arguments);

}  // namespace zandori::app
