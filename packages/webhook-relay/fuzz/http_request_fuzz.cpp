// libFuzzer target for the relay's HTTP request path: each input is written
// as raw bytes to a live relay on loopback, the write side is closed, and
// the connection must then end on its own. Deliveries never leave the
// process: a stand-in answers for the games, so fuzzed registrations
// cannot make the relay post to real local ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "launch_relay.hpp"

namespace {

std::uint16_t relay_port() {
    static const std::uint16_t port = [] {
        auto listening = std::make_shared<std::promise<std::uint16_t>>();
        auto bound = listening->get_future();
        webhook_relay::RelayConfig config;
        config.port = 0;
        config.log = [](std::string_view) {};
        config.on_listening = [listening](std::uint16_t port) { listening->set_value(port); };
        config.deliver = [](std::uint16_t port, std::string_view, std::string_view) -> std::optional<unsigned> {
            if (port % 3 == 0) return std::nullopt;
            return port % 3 == 1 ? 200u : 500u;
        };
        webhook_relay::launch_relay(std::move(config));
        return bound.get();
    }();
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint16_t port = relay_port();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return 0;
    }
    std::size_t sent = 0;
    while (sent < size) {
        const auto n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);

    char buffer[4096];
    for (;;) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n > 0) continue;
        // libFuzzer's own timer interrupts waits.
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The sender has said all it will; a connection still open
            // seconds later is a hang in the request path.
            std::fprintf(stderr, "relay kept a finished connection open\n");
            std::abort();
        }
        break;
    }
    ::close(fd);
    return 0;
}
