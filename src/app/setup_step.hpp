#pragma once
#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "commands/shared_state.hpp"

namespace zandori::app {

// Runs once on the main thread before the page's first command: resolves what
// interrupted installs left, registers the self-updater and starts the webhook
// relay, whose handle goes into shared state and whose activity reaches the
// page as the throttled "relay-activity" event.
Result<void> setup_step(SharedState& state, commands::CommandTable& table, EventEmitter& events);

}  // namespace zandori::app
