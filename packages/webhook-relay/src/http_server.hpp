#pragma once
// The relay's server thread: binds the listening socket, starts the workers
// and turns incoming HTTP requests into queued requests. It reads and
// writes only what the sockets have ready and never waits for a worker.
#include <cstdint>
#include <functional>
#include <memory>

#include "http_timeouts.hpp"
#include "log_line.hpp"
#include "relay_context.hpp"
#include "stop_signal.hpp"

namespace webhook_relay {

struct ServerSettings {
    std::uint16_t port;
    LogLine log;
    // Told the bound port once listening (tests ask for port 0).
    std::function<void(std::uint16_t)> on_listening;
    HttpTimeouts timeouts;
    std::shared_ptr<StopSignal> stop;
};

// Runs on the server thread for the life of the process; returns only when
// the port cannot be bound or the workers cannot be started. Once a stop is
// requested it closes the listening socket and serves only the connections
// it already has.
void run_server(RelayContext context, ServerSettings settings);

}  // namespace webhook_relay
