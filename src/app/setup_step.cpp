#include "app/setup_step.hpp"

#include <webhook_relay/relay.hpp>

namespace zandori::app {

Result<void> setup_step(SharedState& state, commands::CommandTable&) {
    // The relay binds its port on its own threads; a port already taken leaves
    // the launcher running without a relay.
    state.put(webhook_relay::start_relay());
    return {};
}

}  // namespace zandori::app
