#include "shell/close_guard.hpp"

#include "base/args.hpp"
#include "logging/log.hpp"

namespace zandori::shell {

void CloseGuard::add_command(commands::CommandTable& table) {
    table.add("window.set_close_guard", commands::RunsOn::main_thread,
              [this](const nlohmann::json& args, commands::Context&) -> Result<commands::Answer> {
                  auto guarded = commands::Args("window.set_close_guard", args).required_flag("enabled");
                  if (!guarded) return Error{guarded.error()};
                  if (guarded_ != *guarded) {
                      guarded_ = *guarded;
                      logging::info("zandori::shell",
                                    guarded_ ? "the page guards closing" : "the page no longer guards closing");
                  }
                  return commands::Answer(nullptr);
              });
}

}  // namespace zandori::shell
