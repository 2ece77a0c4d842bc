/*
 * Builds raw HTTP replies and sends them to download tests. For each connection, answer() records
 * the request head, asks the handler for a Reply by path and writes its bytes in pieces, with
 * pauses and an early end where the Reply asks for them. The recorded heads are shared with the
 * test's thread under a lock.
 */
#include "http_server.hpp"

#include <zlib.h>

#include <algorithm>
#include <thread>

namespace fixtures {

// Each line in `extra_headers` must bring its own \r\n, or it runs into the Connection header.
Reply ok(const std::string& body, const std::string& extra_headers) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers +
            "Connection: close\r\n\r\n" + body};
}

Reply chunked(const std::string& body) {
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // Each chunk is its size in hexadecimal, then its bytes: 1000 bytes are announced as 3e8. The
    // zero-sized chunk after the loop ends the body, and is all that an empty body sends.
    for (std::size_t pos = 0; pos < body.size(); pos += 1000) {
        std::string piece = body.substr(pos, 1000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return {out + "0\r\n\r\n"};
}

Reply status(int code, const std::string& reason, const std::string& extra_headers) {
    std::string body = reason + "\n";
    return {"HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n" + extra_headers + "Connection: close\r\n\r\n" + body};
}

std::string gzip(const std::string& data) {
    z_stream z{};
    // 31 is the largest window, 15, plus 16, which makes zlib write a gzip wrapper. The output is
    // sized by deflateBound, so a single deflate call can finish.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

HttpServer::HttpServer(Handler handler)
    : handler_(std::move(handler)), http_([this](int client, const std::string& head) { answer(client, head); }) {}

HttpServer::~HttpServer() = default;

std::string HttpServer::url(const std::string& path) const { return http_.url(path); }

std::vector<std::string> HttpServer::requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

void HttpServer::answer(int client, const std::string& head) {
    {
        // Recorded before the handler runs, and with the lock released again, so a test can see a
        // request through requests() while its handler is still blocked.
        std::lock_guard lock(lock_);
        requests_.push_back(head);
    }
    Reply reply = handler_(request_target(head));
    std::string_view bytes = reply.bytes;
    if (reply.stall_after < bytes.size()) bytes = bytes.substr(0, reply.stall_after);
    std::vector<std::size_t> pieces = reply.pieces;
    // Sends whatever the listed sizes leave over; with no list, everything goes out at once.
    pieces.push_back(bytes.size());
    std::size_t sent = 0;
    for (std::size_t piece : pieces) {
        std::size_t n = std::min(piece, bytes.size() - sent);
        if (n > 0) send_all(client, bytes.substr(sent, n));
        sent += n;
        // Pauses between pieces, and after the last one only when `stall_after` is set.
        if (sent < bytes.size() || reply.stall_after != std::string::npos) std::this_thread::sleep_for(reply.pause);
        if (sent == bytes.size()) break;
    }
}

}  // namespace fixtures
