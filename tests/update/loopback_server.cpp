#include "loopback_server.hpp"

#include "test_socket.hpp"


#include <algorithm>
#include <chrono>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace {

bool send_all(int socket, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        auto n = ::send(socket, data.data() + sent, data.size() - sent, test_socket::no_sigpipe);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Until the client closes its end, or a minute passes if it never does.
void wait_for_client_to_leave(int client) {
    char byte;
    for (int second = 0; second < 60; ++second) {
        if (test_socket::wait_readable(client, 1000) > 0 && ::recv(client, &byte, 1, 0) <= 0) return;
    }
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

LoopbackServer::LoopbackServer() {
    listener_ = test_socket::open_tcp();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
        throw std::runtime_error("loopback server: bind failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    thread_.join();
    test_socket::close(listener_);
}

void LoopbackServer::route(const std::string& target, Reply reply) {
    std::lock_guard guard(lock_);
    routes_[target] = std::move(reply);
}

std::string LoopbackServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<SeenRequest> LoopbackServer::requests() const {
    std::lock_guard guard(lock_);
    return seen_;
}

void LoopbackServer::serve() {
    while (!stopping_) {
        if (test_socket::wait_readable(listener_, 50) <= 0) continue;
        int client = test_socket::accept_client(listener_);
        if (client < 0) continue;
        test_socket::set_option(client, IPPROTO_TCP, TCP_NODELAY, 1);
        answer(client);
        test_socket::close(client);
    }
}

void LoopbackServer::answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::istringstream lines(request.substr(0, request.find("\r\n\r\n")));
    std::string line;
    std::getline(lines, line);
    SeenRequest seen;
    {
        std::istringstream first(line);
        std::string method;
        first >> method >> seen.target;
    }
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        seen.headers[name] = value;
    }
    Reply reply{404, "not found", {}, false, 0};
    {
        std::lock_guard guard(lock_);
        seen_.push_back(seen);
        if (auto it = routes_.find(seen.target); it != routes_.end()) reply = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n";
    if (reply.status == 204) {
        send_all(client, head + "\r\n");
        return;
    }
    if (!reply.chunked) {
        send_all(client, head + "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body);
        return;
    }
    send_all(client, head + "Transfer-Encoding: chunked\r\n\r\n");
    std::size_t size = reply.piece_size ? reply.piece_size : reply.body.size();
    do {
        for (std::size_t at = 0; at < reply.body.size(); at += size) {
            std::string piece = reply.body.substr(at, size);
            std::ostringstream chunk;
            chunk << std::hex << piece.size() << "\r\n" << piece << "\r\n";
            if (!send_all(client, chunk.str())) return;
            if (reply.stalls) {
                wait_for_client_to_leave(client);
                return;
            }
            // Separate pieces reach the client as separate reads.
            std::this_thread::sleep_for(reply.pause);
        }
    } while (reply.endless);
    send_all(client, "0\r\n\r\n");
}
