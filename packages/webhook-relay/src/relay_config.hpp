#pragma once
// Everything a relay is started with: what the launcher may set, and the
// seams that only tests, benchmarks and the fuzz target open (the launcher
// gets their defaults).
#include <chrono>
#include <cstdint>
#include <functional>

#include "clock.hpp"
#include "constants.hpp"
#include "http_timeouts.hpp"
#include "log_line.hpp"
#include "relay_context.hpp"
#include "webhook_relay/relay.hpp"

namespace webhook_relay {

struct RelayConfig : RelayOptions {
    MonotonicClock clock = system_monotonic_clock();
    LogLine log = log_to_stderr;
    // Told the bound port once listening (tests ask for port 0).
    std::function<void(std::uint16_t)> on_listening;
    // Empty: deliver through a real forwarding client.
    Deliver deliver;
    HttpTimeouts timeouts;
    // Tests sweep often, with a clock they move by hand.
    std::chrono::milliseconds sweep_interval = SWEEP_INTERVAL;
};

}  // namespace webhook_relay
