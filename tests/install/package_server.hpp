#pragma once
// A loopback server for one package that honours Range and If-Range, and
// misbehaves on chosen connections: it closes early, goes silent, ignores the
// range, or serves a changed package. It counts the body bytes it sent, so a
// test sees what a resumed download had sent again.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_http.hpp"

namespace fixtures {

// What proves to a client that a resumed body belongs to the same package.
enum class Validator {
    strong_etag,  // ETag "v<version>"
    weak_etag,    // ETag W/"v<version>", with a Last-Modified a day before the answer's Date
    dates,        // Last-Modified a day before the answer's Date, no ETag
    same_second,  // Last-Modified equal to the answer's Date, no ETag
    none,
};

struct Connection {
    std::size_t stop_at = std::string::npos;  // offset in the package where this connection stops sending
    bool silent = false;                      // there it holds the connection open instead of closing it
    bool ignore_range = false;                // answers the whole package to a Range
    bool ignore_if_range = false;             // serves the range even when If-Range names another version
    int version = 0;                          // which package it serves
    Validator validator = Validator::strong_etag;
    long range_shift = 0;                           // answers a Range this many bytes from the asked one, and says so
    std::size_t range_ends_at = std::string::npos;  // a range answer stops before this offset
    bool range_claims_end = false;                  // ...while its Content-Range still names the last byte
    bool unsized = false;                           // a whole answer without Content-Length, ended by the close
};

class PackageServer {
public:
    // Connections past the list behave, serving the last listed version.
    PackageServer(std::vector<std::string> versions, std::vector<Connection> connections);
    ~PackageServer();

    std::string url() const { return http_.url("/package.zip"); }
    std::size_t body_bytes_sent() const;
    std::vector<std::string> requests() const;  // raw request heads, in order

    // Every connection stops at `offset` until `release`, or until its client leaves.
    void hold_at(std::size_t offset);
    void release();
    // Whether a connection waits at the hold now.
    bool holding() const;

private:
    void answer(int client, const std::string& head);
    bool send_body(int client, const std::string& body, std::size_t from, std::size_t to);
    void wait_at_hold(int client);

    std::vector<std::string> versions_;
    std::vector<Connection> connections_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<std::string> requests_;
    std::size_t sent_ = 0;
    std::size_t hold_at_ = std::string::npos;
    bool holding_ = false;
    LoopbackHttp http_;  // last: its thread stops before the members it uses go
};

}  // namespace fixtures
