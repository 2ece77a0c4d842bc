#include "socket_io.hpp"

#include <system_error>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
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

// Winsock must be started before the first socket, whichever side of the
// relay opens it.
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

bool valid(Socket s) { return s != INVALID_SOCKET; }

// Windows' SO_REUSEADDR would let this bind a port another program listens
// on and share its connections; exclusive use refuses the port as Linux does.
void claim_address(Socket s) {
    const BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
}

bool nobody_waiting(int error) { return error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAEINTR; }

Socket accept_native(Socket listener) {
    const Socket s = ::accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return s;
    // Not inherited by programs the launcher starts.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    return s;
}

void no_delay(Socket s) {
    const char on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void shutdown_native(Socket s) { ::shutdown(s, SD_SEND); }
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

bool valid(Socket s) { return s >= 0; }

// A restarted launcher may bind again while old connections linger in TIME_WAIT.
void claim_address(Socket s) {
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

bool nobody_waiting(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED || error == EINTR || error == EPROTO;
}

Socket accept_native(Socket listener) { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

void no_delay(Socket s) {
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void shutdown_native(Socket s) { ::shutdown(s, SHUT_WR); }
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
    return send_until(socket, bytes, std::chrono::steady_clock::now() + limit) == SendResult::sent;
}

SendResult send_until(NativeSocket socket, std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        const long sent = send_now(socket, bytes);
        if (sent < 0) return SendResult::failed;
        if (sent == 0 && !wait_for(native(socket), WRITABLE, deadline)) return SendResult::timed_out;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return SendResult::sent;
}

long receive_until(NativeSocket socket, char* buffer, std::size_t size, Deadline deadline) {
    for (;;) {
        // Waiting first spares a read that could only come back empty: the
        // caller has just asked and the answer takes a moment.
        if (!wait_for(native(socket), READABLE, deadline)) return RECEIVE_TIMED_OUT;
        const long got = receive_now(socket, buffer, size);
        if (got != NOTHING_YET) return got;
    }
}

NativeSocket connect_loopback(std::uint16_t port, Deadline deadline) {
    const Socket s = open_stream_socket();
    if (!valid(s)) return NO_SOCKET;
    no_delay(s);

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

NativeSocket listen_loopback(std::uint16_t port, std::string& error) {
    const Socket s = open_stream_socket();
    if (!valid(s)) {
        error = std::system_category().message(last_error());
        return NO_SOCKET;
    }
    claim_address(s);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s, SOMAXCONN) != 0) {
        error = std::system_category().message(last_error());
        close_native(s);
        return NO_SOCKET;
    }
    return s;
}

std::uint16_t bound_port(NativeSocket listener) {
    sockaddr_in address{};
#ifdef _WIN32
    int length = sizeof address;
#else
    socklen_t length = sizeof address;
#endif
    if (::getsockname(native(listener), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

NativeSocket accept_connection(NativeSocket listener, bool& failed) {
    const Socket s = accept_native(native(listener));
    if (!valid(s)) {
        failed = !nobody_waiting(last_error());
        return NO_SOCKET;
    }
    failed = false;
    no_delay(s);
    return s;
}

long receive_now(NativeSocket socket, char* buffer, std::size_t size) {
    for (;;) {
        const long got = receive_some(native(socket), buffer, size, 0);
        if (got >= 0) return got;
        const int error = last_error();
        if (interrupted(error)) continue;
        return would_block(error) ? NOTHING_YET : RECEIVE_FAILED;
    }
}

long send_now(NativeSocket socket, std::string_view bytes) {
    for (;;) {
        const long sent = send_some(native(socket), bytes.data(), bytes.size());
        if (sent >= 0) return sent;
        const int error = last_error();
        if (interrupted(error)) continue;
        return would_block(error) ? 0 : -1;
    }
}

void shutdown_sending(NativeSocket socket) { shutdown_native(native(socket)); }

}  // namespace webhook_relay
