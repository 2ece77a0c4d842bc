#pragma once
// Pausing, resuming and cancelling a package download, and the download
// speed limit.
#include "commands/command_table.hpp"

namespace zandori::commands {

void register_download_commands(CommandTable& table);

}  // namespace zandori::commands
