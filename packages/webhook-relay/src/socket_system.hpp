#pragma once
// The system calls under socket_io.cpp, one file per platform
// (socket_io_posix.cpp, socket_io_win32.cpp), so that what the relay does
// with a socket is written once and no function body tells platforms apart.
// Every socket made here is non-blocking and not inherited by programs the
// launcher starts.
#include <cstddef>
#include <cstdint>

#include "socket_io.hpp"

namespace webhook_relay::socket_system {

// The calling thread's last socket error, and what it means.
int last_error();
bool would_block(int error);
bool interrupted(int error);
// A failed accept that leaves nothing to fix: nobody was waiting, or the
// one waiting gave up before being taken.
bool nobody_waiting(int error);

enum class Readiness { readable, writable };
// Waits up to `ms` on one socket: above 0 once it is ready (or failed), 0
// when the time ran out, below 0 on an error.
int poll_one(NativeSocket socket, Readiness wanted, int ms);

// NO_SOCKET when none could be made.
NativeSocket open_stream_socket();
void no_delay(NativeSocket socket);
// Makes sure the port is this program's alone, and can be taken again
// at once by a restarted launcher.
void claim_address(NativeSocket socket);
// Whether the connection to 127.0.0.1:`port` was made at once; otherwise
// last_error() tells whether it is still on its way.
bool start_connecting(NativeSocket socket, std::uint16_t port);
// Whether a connection on its way was made within `ms`.
bool finish_connecting(NativeSocket socket, int ms);
bool listen_on_loopback(NativeSocket socket, std::uint16_t port);
std::uint16_t local_port(NativeSocket socket);
// NO_SOCKET when none was taken; last_error() tells why.
NativeSocket accept_one(NativeSocket listener);

long send_some(NativeSocket socket, const char* data, std::size_t size);
long receive_some(NativeSocket socket, char* data, std::size_t size);
// Like receive_some with one byte, leaving it unread.
long peek_one(NativeSocket socket);
void shutdown_sending(NativeSocket socket);
void close(NativeSocket socket);

}  // namespace webhook_relay::socket_system
