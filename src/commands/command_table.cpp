/*
 * Keeps the commands by name. find answers a pointer into the map, or null for an unknown name, so
 * the table must outlive its use.
 */
#include "commands/command_table.hpp"

namespace zandori::commands {

// Adding a name again replaces the earlier command.
void CommandTable::add(std::string name, RunsOn runs_on, Handler handler) {
    commands_.insert_or_assign(std::move(name), Command{runs_on, std::move(handler)});
}

const Command* CommandTable::find(std::string_view name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace zandori::commands
