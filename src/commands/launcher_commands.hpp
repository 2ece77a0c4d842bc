#pragma once
#include "commands/command_table.hpp"

namespace zandori::commands {

// The launcher's own commands, open to the page without a grant.
void register_launcher_commands(CommandTable& table);

Result<Answer> tool_installed_version(const nlohmann::json& args, Context& context);
Result<Answer> launch_tool(const nlohmann::json& args, Context& context);
Result<Answer> install_tool(const nlohmann::json& args, Context& context);
// {slug} -> {text, args}: the kept launch options and the arguments they give.
Result<Answer> launch_options_get(const nlohmann::json& args, Context& context);
// {slug, text} -> {text, args}; a blank text removes them.
Result<Answer> launch_options_set(const nlohmann::json& args, Context& context);
// {text} -> the arguments it gives, for the page to show while it is edited.
Result<Answer> launch_options_split(const nlohmann::json& args, Context& context);
Result<Answer> running_games(const nlohmann::json& args, Context& context);
// {slug: {"seconds", "last_played"}} for every program ever seen running.
Result<Answer> playtime(const nlohmann::json& args, Context& context);
// The relay's recent webhooks and running games' tallies.
Result<Answer> relay_activity(const nlohmann::json& args, Context& context);
// A test webhook {slug, event, body} through the relay's own route, marked as a test.
Result<Answer> relay_send_test(const nlohmann::json& args, Context& context);
Result<Answer> deliver_cloud_webhook(const nlohmann::json& args, Context& context);
// The webhook recorded under {id} sent again, as a test, from its kept body.
Result<Answer> relay_replay(const nlohmann::json& args, Context& context);
// The kept address and body of the webhook recorded under {id}.
Result<Answer> relay_kept_body(const nlohmann::json& args, Context& context);
Result<Answer> relay_forget_bodies(const nlohmann::json& args, Context& context);

}  // namespace zandori::commands
