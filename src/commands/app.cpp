/*
 * Registers app.version, which reads no arguments and answers the version as a JSON string.
 */
#include "commands/app.hpp"

#include "base/config.hpp"

namespace zandori::commands {
using nlohmann::json;

void register_app_commands(CommandTable& table) {
    table.add("app.version", RunsOn::main_thread,
              [](const json&, Context&) -> Result<Answer> { return Answer(config::app_version()); });
}

}  // namespace zandori::commands
