/*
 * Implements the socket_system calls with Linux sockets, mostly one system call per function.
 * Results pass through as the system gives them, so a -1 from socket or accept4 is already
 * NO_SOCKET, and the reason stays in errno, which last_error must read before another call
 * overwrites it. A connection is made in two steps: start_connecting begins it and, if it is still
 * on its way, finish_connecting waits for the outcome.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "socket_system.hpp"

namespace webhook_relay::socket_system {

namespace {

int fd(NativeSocket socket) { return static_cast<int>(socket); }

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

int last_error() { return errno; }
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS; }
bool interrupted(int error) { return error == EINTR; }

// ECONNABORTED and EPROTO concern the one connection that was lost, not the listener. EMFILE, for
// one, is absent and so counts as a lasting failure.
bool nobody_waiting(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED || error == EINTR || error == EPROTO;
}

// Only poll's count is returned: an error or hang-up also counts as ready, and the next call on
// the socket reports it.
int poll_one(NativeSocket socket, Readiness wanted, int ms) {
    pollfd entry{fd(socket), static_cast<short>(wanted == Readiness::readable ? POLLIN : POLLOUT), 0};
    return ::poll(&entry, 1, ms);
}

// Setting both flags in the call itself leaves no moment in which another thread could start a
// program that inherits the descriptor.
NativeSocket open_stream_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

void no_delay(NativeSocket socket) {
    const int on = 1;
    ::setsockopt(fd(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A restarted launcher may bind again while old connections linger in
// TIME_WAIT; Linux still refuses a port another program listens on.
void claim_address(NativeSocket socket) {
    const int on = 1;
    ::setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

bool start_connecting(NativeSocket socket, std::uint16_t port) {
    const sockaddr_in address = loopback(port);
    return ::connect(fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool finish_connecting(NativeSocket socket, int ms) {
    int ready;
    do {
        ready = poll_one(socket, Readiness::writable, ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    // A failed connection turns writable as well, so the outcome has to be read from SO_ERROR: a
    // refused one gives ECONNREFUSED here, an established one 0.
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd(socket), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool listen_on_loopback(NativeSocket socket, std::uint16_t port) {
    const sockaddr_in address = loopback(port);
    return ::bind(fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(fd(socket), SOMAXCONN) == 0;
}

std::uint16_t local_port(NativeSocket socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

NativeSocket accept_one(NativeSocket listener) {
    // On Linux an accepted socket does not take over the listener's non-blocking mode, so it is
    // asked for here.
    return ::accept4(fd(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

// A peer that closed must not end the whole launcher with SIGPIPE.
long send_some(NativeSocket socket, const char* data, std::size_t size) {
    return ::send(fd(socket), data, size, MSG_NOSIGNAL);
}

long receive_some(NativeSocket socket, char* data, std::size_t size) { return ::recv(fd(socket), data, size, 0); }

long peek_one(NativeSocket socket) {
    char byte;
    return ::recv(fd(socket), &byte, 1, MSG_PEEK);
}

void shutdown_sending(NativeSocket socket) { ::shutdown(fd(socket), SHUT_WR); }

void close(NativeSocket socket) { ::close(fd(socket)); }

}  // namespace webhook_relay::socket_system
