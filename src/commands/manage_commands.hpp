#pragma once
// Managing what is installed: uninstall, what a program takes on disk, and
// its folder in the system's file manager. Repair is an install of the
// recorded version and goes through install_tool.
#include "commands/command_table.hpp"

namespace zandori::commands {

void register_manage_commands(CommandTable& table);

Result<Answer> uninstall_tool(const nlohmann::json& args, Context& context);
// null without a record, else {"version", "entrypointPresent", "sizeBytes"}.
Result<Answer> tool_install_info(const nlohmann::json& args, Context& context);
Result<Answer> open_install_folder(const nlohmann::json& args, Context& context);

}  // namespace zandori::commands
