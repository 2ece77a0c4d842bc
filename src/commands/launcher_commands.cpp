/*
 * Fills the command table, pairing each name the page calls with its handler and the kind of
 * thread it runs on. Installing and the commands that send a webhook go to a worker. The rest run
 * on the main thread, so a slow step added to one of those handlers would hold that thread up.
 */
#include "commands/launcher_commands.hpp"

namespace zandori::commands {

void register_launcher_commands(CommandTable& table) {
    table.add("tool_installed_version", RunsOn::main_thread, tool_installed_version);
    table.add("launch_tool", RunsOn::main_thread, launch_tool);
    table.add("launch_options.get", RunsOn::main_thread, launch_options_get);
    table.add("launch_options.set", RunsOn::main_thread, launch_options_set);
    table.add("launch_options.split", RunsOn::main_thread, launch_options_split);
    table.add("install_tool", RunsOn::worker, install_tool);
    table.add("running_games", RunsOn::main_thread, running_games);
    table.add("playtime", RunsOn::main_thread, playtime);
    table.add("relay_activity", RunsOn::main_thread, relay_activity);
    // Each waits for the game's answer through the relay.
    table.add("relay_send_test", RunsOn::worker, relay_send_test);
    table.add("relay_replay", RunsOn::worker, relay_replay);
    table.add("deliver_cloud_webhook", RunsOn::worker, deliver_cloud_webhook);
    table.add("relay_kept_body", RunsOn::main_thread, relay_kept_body);
    table.add("relay_forget_bodies", RunsOn::main_thread, relay_forget_bodies);
}

}  // namespace zandori::commands
