#include "commands/manage_commands.hpp"

namespace zandori::commands {

void register_manage_commands(CommandTable& table) {
    table.add("uninstall_tool", RunsOn::worker, uninstall_tool);
    // Walks the install folder for its size.
    table.add("tool_install_info", RunsOn::worker, tool_install_info);
    table.add("open_install_folder", RunsOn::main_thread, open_install_folder);
}

}  // namespace zandori::commands
