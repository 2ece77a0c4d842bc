#include "app/setup_step.hpp"

#include <webhook_relay/relay.hpp>

#include "update/register_updater.hpp"

namespace zandori::app {

Result<void> setup_step(SharedState& state, commands::CommandTable& table) {
    if (auto registered = update::register_updater(table, update::compiled_settings()); !registered) {
        return registered;
    }
    // The relay binds its port on its own threads; a port already taken leaves
    // the launcher running without a relay.
    state.put(webhook_relay::start_relay());
    return {};
}

}  // namespace zandori::app
