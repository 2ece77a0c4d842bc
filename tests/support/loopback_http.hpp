#pragma once
// The socket half every loopback HTTP fixture shares: a listener on 127.0.0.1
// and an ephemeral port, one connection at a time, each handed to `answer`
// with the request head it sent (up to the blank line); the connection is
// closed when `answer` returns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace fixtures {

class LoopbackHttp {
public:
    using Answer = std::function<void(int client, const std::string& head)>;
    explicit LoopbackHttp(Answer answer);
    ~LoopbackHttp();
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(const std::string& target) const;

private:
    void serve();
    void take(int client);

    Answer answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Sends all of `data`; false once the client has gone, or has taken nothing for ten seconds.
bool send_all(int client, std::string_view data);

// The request target (path and query) of a request head.
std::string request_target(const std::string& head);

}  // namespace fixtures
