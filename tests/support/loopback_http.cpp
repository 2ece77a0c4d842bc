#include "loopback_http.hpp"

#include "test_socket.hpp"

#include <stdexcept>

namespace fixtures {

LoopbackHttp::LoopbackHttp(Answer answer) : answer_(std::move(answer)) {
    listener_ = test_socket::open_tcp();
    port_ = test_socket::bind_loopback_any_port(listener_);
    if (port_ == 0 || ::listen(listener_, 16) != 0) {
        test_socket::close(listener_);
        throw std::runtime_error("loopback test server could not listen");
    }
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp() {
    stopping_ = true;
    thread_.join();
    test_socket::close(listener_);
}

std::string LoopbackHttp::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void LoopbackHttp::serve() {
    while (!stopping_) {
        if (test_socket::wait_readable(listener_, 20) <= 0) continue;
        int client = test_socket::accept_client(listener_);
        if (client < 0) continue;
        take(client);
        test_socket::close(client);
    }
}

void LoopbackHttp::take(int client) {
    test_socket::set_option(client, IPPROTO_TCP, TCP_NODELAY, 1);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    answer_(client, head);
}

bool send_all(int client, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        auto n = ::send(client, data.data() + sent, data.size() - sent, test_socket::no_sigpipe);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string request_target(const std::string& head) {
    auto start = head.find(' ');
    if (start == std::string::npos) return "";
    ++start;
    return head.substr(start, head.find_first_of(" \r", start) - start);
}

}  // namespace fixtures
