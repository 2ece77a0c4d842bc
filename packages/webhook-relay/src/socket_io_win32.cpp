/*
 * Implements the socket_system calls with Winsock. SOCKET is unsigned, so native and the casts
 * back translate between it and NativeSocket, and INVALID_SOCKET becomes NO_SOCKET. Sockets from
 * open_stream_socket and accept_one are switched to non-blocking mode before they are returned.
 * Failures are read through WSAGetLastError, which has to happen before another Winsock call
 * changes the value. As open_stream_socket starts Winsock, it has to come before the other socket
 * calls.
 */
#include <winsock2.h>
#include <windows.h>

#include "socket_system.hpp"

namespace webhook_relay::socket_system {

namespace {

SOCKET native(NativeSocket socket) { return static_cast<SOCKET>(socket); }

void make_non_blocking(SOCKET s) {
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Winsock must be started before the first socket, whichever side of the
// relay opens it.
struct WinsockStartup {
    WinsockStartup() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

}  // namespace

int last_error() { return WSAGetLastError(); }
// A non-blocking connect that is still on its way reports WSAEWOULDBLOCK here, where POSIX gives
// EINPROGRESS.
bool would_block(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool interrupted(int error) { return error == WSAEINTR; }
// WSAECONNRESET from accept means the waiting peer reset its connection before it was taken; the
// listener itself still works.
bool nobody_waiting(int error) { return error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAEINTR; }

int poll_one(NativeSocket socket, Readiness wanted, int ms) {
    WSAPOLLFD entry{native(socket), static_cast<short>(wanted == Readiness::readable ? POLLRDNORM : POLLWRNORM), 0};
    return WSAPoll(&entry, 1, ms);
}

NativeSocket open_stream_socket() {
    // A local static is initialized once, even when several threads open their first socket
    // together.
    static const WinsockStartup startup;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    make_non_blocking(s);
    return static_cast<NativeSocket>(s);
}

void no_delay(NativeSocket socket) {
    const char on = 1;
    ::setsockopt(native(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Windows' SO_REUSEADDR would let this bind a port another program listens
// on and share its connections; exclusive use refuses the port as Linux does.
void claim_address(NativeSocket socket) {
    const BOOL exclusive = TRUE;
    ::setsockopt(native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
}

bool start_connecting(NativeSocket socket, std::uint16_t port) {
    const sockaddr_in address = loopback(port);
    return ::connect(native(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// WSAPoll does not report a refused connection on every Windows version;
// select does, through the exception set.
bool finish_connecting(NativeSocket socket, int ms) {
    const SOCKET s = native(socket);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // select takes seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores the first argument. A timeout returns 0, and a refused connection shows up
    // in failed.
    if (::select(0, nullptr, &writable, &failed, &timeout) <= 0 || !FD_ISSET(s, &writable) || FD_ISSET(s, &failed)) {
        return false;
    }
    int error = 0;
    int length = sizeof error;
    return ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
}

bool listen_on_loopback(NativeSocket socket, std::uint16_t port) {
    // claim_address has to come before this, as exclusive use must be set before the address is
    // bound.
    const sockaddr_in address = loopback(port);
    return ::bind(native(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(native(socket), SOMAXCONN) == 0;
}

std::uint16_t local_port(NativeSocket socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

NativeSocket accept_one(NativeSocket listener) {
    // accept takes no flags, so inheritance and blocking mode are set by separate calls
    // afterwards.
    const SOCKET s = ::accept(native(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    make_non_blocking(s);
    return static_cast<NativeSocket>(s);
}

long send_some(NativeSocket socket, const char* data, std::size_t size) {
    // Winsock takes the length as an int, so size must not exceed INT_MAX. No flag against SIGPIPE
    // is needed, as Windows does not raise it.
    return ::send(native(socket), data, static_cast<int>(size), 0);
}

long receive_some(NativeSocket socket, char* data, std::size_t size) {
    return ::recv(native(socket), data, static_cast<int>(size), 0);
}

long peek_one(NativeSocket socket) {
    char byte;
    return ::recv(native(socket), &byte, 1, MSG_PEEK);
}

void shutdown_sending(NativeSocket socket) { ::shutdown(native(socket), SD_SEND); }

void close(NativeSocket socket) { ::closesocket(native(socket)); }

}  // namespace webhook_relay::socket_system
