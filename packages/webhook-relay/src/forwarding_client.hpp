#pragma once
// The one HTTP client all relay workers deliver through, at the same time.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace webhook_relay {

class ForwardingClient {
public:
    ForwardingClient();
    ~ForwardingClient();
    ForwardingClient(const ForwardingClient&) = delete;
    ForwardingClient& operator=(const ForwardingClient&) = delete;

    // POSTs `body` as JSON to `target` on 127.0.0.1:`port`. Gives the game's
    // answer status once its status line and headers are in, or nothing when
    // that took longer than the forwarding time-out or failed.
    std::optional<unsigned> post(std::uint16_t port, std::string_view target, std::string_view body);

private:
    struct Session;

    std::unique_ptr<Session> take_session();
    void give_back(std::unique_ptr<Session> session);

    // One transfer handle per concurrent delivery, each keeping at most one
    // idle connection: with 24 workers that caps idle connections at 24
    // without sharing a connection cache across threads.
    std::mutex idle_lock_;
    std::vector<std::unique_ptr<Session>> idle_;
};

}  // namespace webhook_relay
