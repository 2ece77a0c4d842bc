#pragma once
// What the setup step hands to command handlers. Filled before any command
// runs; read-only afterwards.
#include <optional>

#include <webhook_relay/relay.hpp>

namespace zandori {

struct SharedState {
    // Empty until the setup step has started the relay.
    std::optional<webhook_relay::RelayHandle> relay;
};

}  // namespace zandori
