#pragma once
// The launcher's whole view of the webhook relay: start it once, then ask it
// which games are registered. Everything else (routes, queue, forwarding)
// lives behind this header.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace webhook_relay {

inline constexpr std::uint16_t RELAY_PORT = 9870;

class GameRegistry;
class StopSignal;

// Copies share the one registry. The relay's own threads hold references of
// their own, so dropping every handle does not stop the relay.
class RelayHandle {
public:
    RelayHandle(std::shared_ptr<GameRegistry> registry, std::shared_ptr<StopSignal> stop);

    // The slugs of every entry present at the moment of the call, in no
    // particular order.
    std::vector<std::string> registered_slugs() const;

    // Stops taking connections: the listening socket is closed, so the port
    // is free and a game's next registration is refused. Connections already
    // open are still served. Returns once the port is closed (at most about
    // a second), and at once when it was never bound.
    void stop() const;

private:
    std::shared_ptr<GameRegistry> registry_;
    std::shared_ptr<StopSignal> stop_;
};

struct RelayOptions {
    // Only benchmarks, tests and the stand-alone executable change this; the
    // launcher always listens on RELAY_PORT. 0 asks the system for a free port.
    std::uint16_t port = RELAY_PORT;
};

// Returns as soon as the relay's threads are started; whether the port could
// be bound is reported only on the standard error stream.
RelayHandle start_relay();
RelayHandle start_relay(const RelayOptions& options);

}  // namespace webhook_relay
