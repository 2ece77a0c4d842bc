#pragma once
// The relay's server thread: binds the listening socket, starts the workers
// and turns incoming HTTP requests into queued requests. It reads and
// writes only what the sockets have ready and never waits for a worker.
#include <memory>

#include "relay_config.hpp"
#include "relay_context.hpp"
#include "stop_signal.hpp"

namespace webhook_relay {

// Runs on the server thread for the life of the process; returns only when
// the port cannot be bound or the workers cannot be started. Once a stop is
// requested it closes the listening socket and serves only the connections
// it already has. It takes the port, log, time limits and on_listening from
// `config`.
void run_server(RelayContext context, const RelayConfig& config, std::shared_ptr<StopSignal> stop);

}  // namespace webhook_relay
