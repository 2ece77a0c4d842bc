#pragma once
// The one HTTP client all relay workers deliver through, at the same time.
//
// Games listen on 127.0.0.1 and every delivery is the same small POST, so
// the client speaks just that much HTTP/1.1 itself over kept connections;
// a general-purpose client spent more than half of a delivery's time on
// its own bookkeeping.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "socket_io.hpp"

namespace webhook_relay {

class ForwardingClient {
public:
    ForwardingClient() = default;
    ~ForwardingClient();
    ForwardingClient(const ForwardingClient&) = delete;
    ForwardingClient& operator=(const ForwardingClient&) = delete;

    // POSTs `body` as JSON to `target` on 127.0.0.1:`port`. Gives the game's
    // answer status once its status line and headers are in, or nothing when
    // that took longer than the forwarding time-out or failed.
    std::optional<unsigned> post(std::uint16_t port, std::string_view target, std::string_view body);

private:
    struct IdleConnection {
        std::uint16_t port;
        NativeSocket socket;
    };

    NativeSocket take_idle(std::uint16_t port);
    void keep_idle(std::uint16_t port, NativeSocket socket);

    std::mutex idle_lock_;
    std::vector<IdleConnection> idle_;  // oldest first
};

}  // namespace webhook_relay
