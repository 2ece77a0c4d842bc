#pragma once
#include "shell/shell.hpp"

namespace zandori::app {

// The launcher's start-up, in order: configuration and file table, logging,
// the page's commands, window, process control and setup step, event loop.
// Answers the process exit code.
int start(const shell::Options& options);

}  // namespace zandori::app
