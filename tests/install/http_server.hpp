#pragma once
// A loopback HTTP/1.1 server on an ephemeral port for download tests: each
// connection gets the raw bytes its handler answers, optionally cut short.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_http.hpp"

namespace fixtures {

struct Reply {
    std::string bytes;                            // status line, headers, body: sent as they are
    std::size_t stall_after = std::string::npos;  // send this much, pause, then close
    std::chrono::milliseconds pause{0};
    std::vector<std::size_t> pieces;  // send in pieces of these sizes, pausing between them
};

Reply ok(const std::string& body, const std::string& extra_headers = "");
Reply chunked(const std::string& body);
Reply status(int code, const std::string& reason, const std::string& extra_headers = "");
std::string gzip(const std::string& data);

class HttpServer {
public:
    using Handler = std::function<Reply(const std::string& path)>;
    explicit HttpServer(Handler handler);
    ~HttpServer();

    std::string url(const std::string& path) const;
    std::vector<std::string> requests() const;  // raw request heads, in order

private:
    void answer(int client, const std::string& head);

    Handler handler_;
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    LoopbackHttp http_;  // last: its thread stops before the members it uses go
};

}  // namespace fixtures
