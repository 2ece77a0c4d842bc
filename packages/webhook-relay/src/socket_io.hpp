#pragma once
// The socket work a relay worker does itself, each step bounded by a
// deadline: answering a sender on a connection the worker owns for the
// moment, and delivering to a game on 127.0.0.1. Sockets stay non-blocking;
// waiting is done with poll, so no step can outlast its deadline.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace webhook_relay {

using Deadline = std::chrono::steady_clock::time_point;
// A file descriptor, or a Winsock SOCKET: both fit, and neither is negative.
using NativeSocket = long long;
inline constexpr NativeSocket NO_SOCKET = -1;

// Whether every byte was handed to the system before `limit` ran out.
bool send_within(NativeSocket socket, std::string_view bytes, std::chrono::milliseconds limit);
bool send_until(NativeSocket socket, std::string_view bytes, Deadline deadline);

// Waits for bytes, then reads them: the number read; 0 when the peer
// closed; -1 on an error or once the deadline passed.
long receive_until(NativeSocket socket, char* buffer, std::size_t size, Deadline deadline);

// A non-blocking TCP connection to 127.0.0.1:`port` with Nagle's delay off,
// or NO_SOCKET when it was refused, failed or not made before the deadline.
NativeSocket connect_loopback(std::uint16_t port, Deadline deadline);

// Whether an idle connection can no longer carry a request: the peer closed
// it, it failed, or it holds bytes nobody asked for.
bool is_unusable(NativeSocket socket);

void close_socket(NativeSocket socket);

}  // namespace webhook_relay
