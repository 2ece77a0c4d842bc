/*
 * Listens on a loopback port the system picks and passes accepted webhooks to the handler. start
 * opens the socket and leaves it to a detached thread, where serve takes connections one after
 * another and answer deals with each. Handler calls therefore never overlap, but they run on that
 * thread, not on the one that called start.
 */
#include "webhook_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "http_wire.hpp"

namespace sample {
namespace {

constexpr std::string_view kPrefix = "/webhook/";

std::string response(int status, const char* reason, const std::string& text) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

}  // namespace

std::string WebhookServer::start() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; getsockname below writes the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The message is built before close, which may change errno.
        const std::string error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        return error;
    }
    // Set before the thread starts, so port() is valid as soon as start succeeds.
    port_ = ntohs(address.sin_port);
    std::thread([this, fd] { serve(fd); }).detach();
    return {};
}

void WebhookServer::serve(int listen_fd) {
    for (;;) {
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These concern a single interrupted call or a connection dropped while queued; the
            // listening socket is still usable.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        answer(fd);
        close(fd);
    }
}

// One request per connection; the relay waits at most 250 ms for the status,
// so the handler only records the event and never blocks.
void WebhookServer::answer(int fd) {
    set_timeouts(fd, std::chrono::milliseconds(2000));
    const auto request = read_request(fd);
    if (!request) {
        write_all(fd, response(400, "Bad Request", "bad request"));
        return;
    }
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    if (request->target.rfind(kPrefix, 0) != 0) {
        write_all(fd, response(404, "Not Found", "not found"));
        return;
    }
    if (request->method != "POST") {
        write_all(fd, response(405, "Method Not Allowed", "method not allowed"));
        return;
    }
    // "/webhook/chat?x=1" gives the event "chat?x=1". The handler runs before the answer, so a 200
    // means it has returned.
    on_webhook_(Webhook{request->target.substr(kPrefix.size()), request->body});
    write_all(fd, response(200, "OK", "ok"));
}

}  // namespace sample
