#pragma once
// start_relay with every seam open: tests and the fuzz target pick the
// port, clock, log sink and delivery; the launcher gets the defaults.
#include <cstdint>
#include <functional>

#include "clock.hpp"
#include "http_timeouts.hpp"
#include "log_line.hpp"
#include "relay_context.hpp"
#include "webhook_relay/relay.hpp"

namespace webhook_relay {

struct RelayConfig {
    std::uint16_t port = RELAY_PORT;
    MonotonicClock clock = system_monotonic_clock();
    LogLine log = log_to_stderr;
    std::function<void(std::uint16_t)> on_listening;
    // Empty: deliver through a real forwarding client.
    Deliver deliver;
    HttpTimeouts timeouts;
    std::function<void()> on_activity;
};

RelayHandle launch_relay(RelayConfig config);

}  // namespace webhook_relay
