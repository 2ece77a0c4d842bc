#pragma once
// Carries one call from the page to its handler and its answer back, on the
// main thread or on a worker of its own, whichever the command asks for.
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "shell/running_workers.hpp"

namespace zandori::shell {

using Reply = std::function<void(const Result<commands::Answer>& answer)>;
using PostToMain = std::function<void(std::function<void()>)>;

// `message` is the page's JSON text {"name": ..., "args": {...}}. `reply` is
// always called exactly once, on the main thread. A command that runs on a
// worker is counted in `workers` while its handler runs.
void dispatch(const commands::CommandTable& table, commands::Context& context, std::string_view message, Reply reply,
              const PostToMain& post_to_main, RunningWorkers& workers);

// The text the page's promise receives: {"value": ...} or {"error": "..."}.
std::string reply_text(const Result<commands::Answer>& answer);

}  // namespace zandori::shell
