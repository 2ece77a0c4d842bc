#pragma once
// What the setup step hands to command handlers. Filled before any command
// runs; read-only afterwards.
#include <memory>
#include <optional>

#include <webhook_relay/relay.hpp>

#include "commands/playtime_watch.hpp"

namespace zandori {

struct SharedState {
    // Empty until the setup step has started the relay.
    std::optional<webhook_relay::RelayHandle> relay;
    // Counts the relay's games' playtime; empty until the relay runs.
    std::shared_ptr<commands::PlaytimeWatch> playtime;
};

}  // namespace zandori
