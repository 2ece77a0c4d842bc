#include "app/setup_step.hpp"

#include <webhook_relay/relay.hpp>

#include "install/staged_switch.hpp"
#include "update/register_updater.hpp"

namespace zandori::app {

Result<void> setup_step(SharedState& state, commands::CommandTable& table) {
    // Before the page can ask what is installed: a program whose update was
    // cut short is whole again, in the version its record names.
    install::recover_interrupted_installs();
    if (auto registered = update::register_updater(table, update::compiled_settings()); !registered) {
        return registered;
    }
    // The relay binds its port on its own threads; a port already taken leaves
    // the launcher running without a relay.
    state.put(webhook_relay::start_relay());
    return {};
}

}  // namespace zandori::app
