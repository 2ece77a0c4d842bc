#pragma once
#include "commands/command_table.hpp"

namespace zandori::commands {

// The launcher's own commands, open to the page without a grant.
void register_launcher_commands(CommandTable& table);

Result<Answer> tool_installed_version(const nlohmann::json& args, Context& context);
Result<Answer> launch_tool(const nlohmann::json& args, Context& context);
Result<Answer> install_tool(const nlohmann::json& args, Context& context);
Result<Answer> running_games(const nlohmann::json& args, Context& context);
// The relay's recent webhooks and running games' tallies.
Result<Answer> relay_activity(const nlohmann::json& args, Context& context);

}  // namespace zandori::commands
