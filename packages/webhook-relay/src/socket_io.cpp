#include "socket_io.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace webhook_relay {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr short READABLE = POLLRDNORM;
constexpr short WRITABLE = POLLWRNORM;

int last_error() { return WSAGetLastError(); }
bool would_block(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool interrupted(int error) { return error == WSAEINTR; }
long send_some(Socket s, const char* data, std::size_t size) { return ::send(s, data, static_cast<int>(size), 0); }
long receive_some(Socket s, char* data, std::size_t size, int flags) {
    return ::recv(s, data, static_cast<int>(size), flags);
}
int poll_one(Socket s, short events, int ms, short& revents) {
    WSAPOLLFD entry{s, events, 0};
    const int ready = WSAPoll(&entry, 1, ms);
    revents = entry.revents;
    return ready;
}

// Winsock must be started before the first socket; Asio does it too, but
// the forwarding client may be used before any Asio object exists.
struct WinsockStartup {
    WinsockStartup() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

Socket open_stream_socket() {
    static const WinsockStartup startup;
    // Not inherited by programs the launcher starts.
    const Socket s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return s;
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    return s;
}

// WSAPoll does not report a refused connection on every Windows version;
// select does, through the exception set.
bool wait_connected(Socket s, int ms) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, nullptr, &writable, &failed, &timeout) > 0 && FD_ISSET(s, &writable) && !FD_ISSET(s, &failed);
}

void close_native(Socket s) { ::closesocket(s); }
#else
using Socket = int;
constexpr short READABLE = POLLIN;
constexpr short WRITABLE = POLLOUT;

int last_error() { return errno; }
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS; }
bool interrupted(int error) { return error == EINTR; }
// A peer that closed must not end the whole launcher with SIGPIPE.
long send_some(Socket s, const char* data, std::size_t size) { return ::send(s, data, size, MSG_NOSIGNAL); }
long receive_some(Socket s, char* data, std::size_t size, int flags) { return ::recv(s, data, size, flags); }
int poll_one(Socket s, short events, int ms, short& revents) {
    pollfd entry{s, events, 0};
    const int ready = ::poll(&entry, 1, ms);
    revents = entry.revents;
    return ready;
}

Socket open_stream_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

bool wait_connected(Socket s, int ms) {
    short revents = 0;
    int ready;
    do {
        ready = poll_one(s, POLLOUT, ms, revents);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void close_native(Socket s) { ::close(s); }
#endif

Socket native(NativeSocket socket) { return static_cast<Socket>(socket); }

int milliseconds_left(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Whether the socket became ready (or failed, which the next call reports)
// before the deadline.
bool wait_for(Socket s, short events, Deadline deadline) {
    for (;;) {
        const int ms = milliseconds_left(deadline);
        if (ms == 0) return false;
        short revents = 0;
        const int ready = poll_one(s, events, ms, revents);
        if (ready > 0) return true;
        if (ready == 0 || !interrupted(last_error())) return false;
    }
}

}  // namespace

bool send_within(NativeSocket socket, std::string_view bytes, std::chrono::milliseconds limit) {
    return send_until(socket, bytes, std::chrono::steady_clock::now() + limit);
}

bool send_until(NativeSocket socket, std::string_view bytes, Deadline deadline) {
    const Socket s = native(socket);
    while (!bytes.empty()) {
        const long sent = send_some(s, bytes.data(), bytes.size());
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        const int error = last_error();
        if (sent < 0 && interrupted(error)) continue;
        if (sent == 0 || !would_block(error) || !wait_for(s, WRITABLE, deadline)) return false;
    }
    return true;
}

long receive_until(NativeSocket socket, char* buffer, std::size_t size, Deadline deadline) {
    const Socket s = native(socket);
    for (;;) {
        // Waiting first spares a read that could only come back empty: the
        // caller has just asked and the answer takes a moment.
        if (!wait_for(s, READABLE, deadline)) return -1;
        const long got = receive_some(s, buffer, size, 0);
        if (got >= 0) return got;
        const int error = last_error();
        if (!interrupted(error) && !would_block(error)) return -1;
    }
}

NativeSocket connect_loopback(std::uint16_t port, Deadline deadline) {
    const Socket s = open_stream_socket();
#ifdef _WIN32
    if (s == INVALID_SOCKET) return NO_SOCKET;
    const char no_delay = 1;
#else
    if (s < 0) return NO_SOCKET;
    const int no_delay = 1;
#endif
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return s;
    if (!would_block(last_error()) || !wait_connected(s, milliseconds_left(deadline))) {
        close_native(s);
        return NO_SOCKET;
    }
    int error = 0;
#ifdef _WIN32
    int length = sizeof error;
    const bool read = ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0;
#else
    socklen_t length = sizeof error;
    const bool read = ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0;
#endif
    if (!read || error != 0) {
        close_native(s);
        return NO_SOCKET;
    }
    return s;
}

bool is_unusable(NativeSocket socket) {
    char byte;
    const long got = receive_some(native(socket), &byte, 1, MSG_PEEK);
    return got >= 0 || !would_block(last_error());
}

void close_socket(NativeSocket socket) { close_native(native(socket)); }

}  // namespace webhook_relay
