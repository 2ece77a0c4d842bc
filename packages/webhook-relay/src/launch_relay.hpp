#pragma once
// start_relay with every seam open.
#include "relay_config.hpp"
#include "webhook_relay/relay.hpp"

namespace webhook_relay {

RelayHandle launch_relay(RelayConfig config);

}  // namespace webhook_relay
