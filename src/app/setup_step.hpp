#pragma once
#include <cstdint>

#include <webhook_relay/relay.hpp>

#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "commands/shared_state.hpp"

namespace zandori::app {

// Runs once on the main thread before the page's first command: resolves what
// interrupted installs left, registers the self-updater and starts the webhook
// relay, whose handle goes into shared state and whose activity reaches the
// page as the throttled "relay-activity" event. Only tests move the relay off
// its own port (0: a free one), leaving the launcher's port to a real launcher.
Result<void> setup_step(SharedState& state, commands::CommandTable& table, EventEmitter& events,
                        std::uint16_t relay_port = webhook_relay::RELAY_PORT);

}  // namespace zandori::app
