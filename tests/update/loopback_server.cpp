/*
 * Handles one request per call: it parses the head, records it, looks up the reply for the exact
 * target and writes that out with no body, with a Content-Length or in chunks. The routes and the
 * recorded requests are shared between the test and the server's thread, so both are touched only
 * under lock_. The reply is copied out under the lock and sent after its release, so a slow or
 * stalled reply does not block route() or requests().
 */
#include "loopback_server.hpp"

#include "test_socket.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <sstream>
#include <thread>

namespace {

using fixtures::send_all;

// Until the client closes its end, or a minute passes if it never does.
void wait_for_client_to_leave(int client) {
    char byte;
    for (int second = 0; second < 60; ++second) {
        // Readable with nothing to receive means the client has closed or the connection failed. A
        // byte that does arrive is dropped and uses up one of the 60 rounds.
        if (test_socket::wait_readable(client, 1000) > 0 && ::recv(client, &byte, 1, 0) <= 0) return;
    }
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

LoopbackServer::LoopbackServer() : http_([this](int client, const std::string& head) { answer(client, head); }) {}

LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::route(const std::string& target, Reply reply) {
    std::lock_guard guard(lock_);
    routes_[target] = std::move(reply);
}

std::string LoopbackServer::url(const std::string& target) const { return http_.url(target); }

std::vector<SeenRequest> LoopbackServer::requests() const {
    std::lock_guard guard(lock_);
    return seen_;
}

void LoopbackServer::answer(int client, const std::string& request) {
    std::istringstream lines(request.substr(0, request.find("\r\n\r\n")));
    std::string line;
    std::getline(lines, line);
    SeenRequest seen{fixtures::request_target(request), {}};
    while (std::getline(lines, line)) {
        // getline splits at the line feed only, so the carriage return of each CRLF is still
        // there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        // For "Host: a" the value starts as " a" and becomes "a"; a value of spaces alone becomes
        // empty, since erase then gets npos.
        value.erase(0, value.find_first_not_of(' '));
        seen.headers[name] = value;
    }
    Reply reply{404, "not found", {}, false, 0};
    {
        std::lock_guard guard(lock_);
        // Recorded before anything is sent, so a client that has its answer will find its request
        // in requests(), even one answered with 404.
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
    // A piece_size of 0 sends the whole body as one chunk. With a body of 10 bytes and a
    // piece_size of 4, the chunks hold 4, 4 and 2 bytes.
    std::size_t size = reply.piece_size ? reply.piece_size : reply.body.size();
    do {
        for (std::size_t at = 0; at < reply.body.size(); at += size) {
            std::string piece = reply.body.substr(at, size);
            std::ostringstream chunk;
            // Chunk sizes are written in hexadecimal: a piece of 26 bytes is announced as 1a.
            chunk << std::hex << piece.size() << "\r\n" << piece << "\r\n";
            // A failed send is what ends an endless reply once the client has gone.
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
