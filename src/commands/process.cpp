/*
 * Registers the commands that end or restart the launcher. Exit goes through the callback it was
 * given, while restart first runs the optional hook and then asks the platform for a fresh
 * launcher.
 */
#include "commands/process.hpp"

#include "base/args.hpp"
#include "platform/platform.hpp"

namespace zandori::commands {
using nlohmann::json;

void register_process_control(CommandTable& table, EndRun end_run, std::function<void()> before_restart) {
    table.add("process.exit", RunsOn::main_thread,
              [end_run = std::move(end_run)](const json& args, Context&) -> Result<Answer> {
                  end_run(Args("process.exit", args).integer_or("code", 0));
                  return Answer(nullptr);
              });
    table.add("process.restart", RunsOn::main_thread,
              [before_restart = std::move(before_restart)](const json&, Context&) -> Result<Answer> {
                  if (before_restart) before_restart();
                  auto restarted = platform::restart_self();
                  // The error is read without a check, so this relies on restart_self coming back
                  // only when it failed.
                  return Error{restarted.error()};
              });
}

}  // namespace zandori::commands
