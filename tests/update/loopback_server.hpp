#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, answering
// fixed replies by path and recording the requests it saw.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_http.hpp"

struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = false;  // no Content-Length; the body goes out in pieces of `piece_size`
    std::size_t piece_size = 0;
    std::chrono::milliseconds pause{5};  // between chunked pieces
    // Chunked only: the body again and again until the client leaves.
    bool endless = false;
    // Chunked only: after the first piece, nothing more until the client leaves.
    bool stalls = false;
};

struct SeenRequest {
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();

    void route(const std::string& target, Reply reply);
    std::string url(const std::string& target) const;
    std::uint16_t port() const { return http_.port(); }
    std::vector<SeenRequest> requests() const;

private:
    void answer(int client, const std::string& request);

    mutable std::mutex lock_;
    std::map<std::string, Reply> routes_;
    std::vector<SeenRequest> seen_;
    fixtures::LoopbackHttp http_;  // last: its thread stops before the members it uses go
};
