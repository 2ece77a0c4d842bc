/*
 * Sends a whole buffer on a socket within a time limit, with the platform differences kept in
 * small helpers. send_within tries to send first and waits for room only when the system would
 * block, so bytes that fit at once go out without a poll, and the deadline is checked only before
 * such a wait.
 */
#include "timed_send.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#endif

namespace webhook_relay {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
long send_some(Socket s, const char* data, std::size_t size) {
    return ::send(s, data, static_cast<int>(size), 0);
}
bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }
bool interrupted() { return WSAGetLastError() == WSAEINTR; }
bool wait_writable(Socket s, int ms) {
    WSAPOLLFD entry{s, POLLWRNORM, 0};
    return WSAPoll(&entry, 1, ms) > 0;
}
#else
using Socket = int;
long send_some(Socket s, const char* data, std::size_t size) {
    // A peer that closed must not end the whole launcher with SIGPIPE.
    return ::send(s, data, size, MSG_NOSIGNAL);
}
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }
bool interrupted() { return errno == EINTR; }
bool wait_writable(Socket s, int ms) {
    pollfd entry{s, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, ms);
    } while (ready < 0 && errno == EINTR);
    // poll also returns above 0 for an error or hang-up, so POLLOUT is checked before another send
    // is tried.
    return ready > 0 && (entry.revents & POLLOUT);
}
#endif

}  // namespace

bool send_within(long long native_socket, std::string_view bytes, std::chrono::milliseconds limit) {
    const auto socket = static_cast<Socket>(native_socket);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!bytes.empty()) {
        const long sent = send_some(socket, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && interrupted()) continue;
        if (sent == 0 || !would_block()) return false;
        // The cast rounds down, so less than 1 ms left counts as no time. Stopping at 0 also keeps
        // a negative time, which means no limit, away from poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_writable(socket, static_cast<int>(left.count()))) return false;
    }
    return true;
}

}  // namespace webhook_relay
