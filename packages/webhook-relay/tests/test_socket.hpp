#pragma once
// Plain TCP sockets for the loopback test helpers, on Linux and Windows.
// Sockets are kept in an int on both: Winsock's handles are small numbers.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace test_socket {

#ifdef _WIN32
// Winsock must be started once per process before the first socket.
struct Startup {
    Startup() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
inline const Startup startup;

constexpr int no_sigpipe = 0;
inline int open_tcp() { return static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0)); }
inline int accept_client(int listener) { return static_cast<int>(::accept(listener, nullptr, nullptr)); }
inline void close(int socket) { ::closesocket(socket); }
inline int wait_readable(int socket, int timeout_ms) {
    WSAPOLLFD waiting{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return ::WSAPoll(&waiting, 1, timeout_ms);
}
inline void set_option(int socket, int level, int name, int value) {
    ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}
// Sends what fits now without waiting: the count sent, 0 when nothing fits
// yet, -1 once the connection is gone.
inline long send_now(int socket, const char* data, std::size_t size) {
    u_long on = 1, off = 0;
    ::ioctlsocket(socket, FIONBIO, &on);
    int n = ::send(socket, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
    bool full = n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK;
    ::ioctlsocket(socket, FIONBIO, &off);
    return full ? 0 : n;
}
inline int wait_writable(int socket, int timeout_ms) {
    WSAPOLLFD waiting{static_cast<SOCKET>(socket), POLLWRNORM, 0};
    return ::WSAPoll(&waiting, 1, timeout_ms);
}
inline void set_receive_timeout(int socket, int seconds) {
    DWORD timeout = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
}
// A shutdown alone does not wake a recv blocked in another thread on Windows;
// cancelling the socket's pending I/O does.
inline void shutdown_both(int socket) {
    ::shutdown(socket, SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(static_cast<SOCKET>(socket)), nullptr);
}
// A shut-down listener does not wake a blocked accept on Windows; closing it does.
inline void stop_listening(int& listener) {
    ::closesocket(listener);
    listener = -1;
}
#else
constexpr int no_sigpipe = MSG_NOSIGNAL;
inline int open_tcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline int accept_client(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
inline void close(int socket) {
    if (socket >= 0) ::close(socket);
}
inline int wait_readable(int socket, int timeout_ms) {
    pollfd waiting{socket, POLLIN, 0};
    return ::poll(&waiting, 1, timeout_ms);
}
inline void set_option(int socket, int level, int name, int value) {
    ::setsockopt(socket, level, name, &value, sizeof value);
}
inline long send_now(int socket, const char* data, std::size_t size) {
    auto n = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return n;
}
inline int wait_writable(int socket, int timeout_ms) {
    pollfd waiting{socket, POLLOUT, 0};
    return ::poll(&waiting, 1, timeout_ms);
}
inline void set_receive_timeout(int socket, int seconds) {
    timeval timeout{seconds, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}
inline void shutdown_both(int socket) { ::shutdown(socket, SHUT_RDWR); }
inline void stop_listening(int& listener) { ::shutdown(listener, SHUT_RDWR); }
#endif

// Binds to 127.0.0.1 on a port the system picks: that port, or 0 when the
// socket could not be bound.
inline std::uint16_t bind_loopback_any_port(int socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0) return 0;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace test_socket
