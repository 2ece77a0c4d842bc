#pragma once
// The relay's sockets, POSIX or Winsock. Sockets stay non-blocking: the
// server thread only ever takes what is there, and a worker, which may wait,
// does so with poll against a deadline, so no step can outlast its limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace webhook_relay {

using Deadline = std::chrono::steady_clock::time_point;
// A file descriptor, or a Winsock SOCKET: both fit, and neither is negative.
using NativeSocket = long long;
inline constexpr NativeSocket NO_SOCKET = -1;

// Whether every byte was handed to the system before `limit` ran out.
bool send_within(NativeSocket socket, std::string_view bytes, std::chrono::milliseconds limit);

// A failed send is told apart from one that ran out of time: only the
// first proves the peer cannot be holding the bytes unread.
enum class SendResult { sent, failed, timed_out };
SendResult send_until(NativeSocket socket, std::string_view bytes, Deadline deadline);

// Waits for bytes, then reads them: the number read; 0 when the peer
// closed; RECEIVE_FAILED on an error (a reset among them); RECEIVE_TIMED_OUT
// once the deadline passed.
inline constexpr long RECEIVE_FAILED = -2;
inline constexpr long RECEIVE_TIMED_OUT = -3;
long receive_until(NativeSocket socket, char* buffer, std::size_t size, Deadline deadline);

// A non-blocking TCP connection to 127.0.0.1:`port` with Nagle's delay off,
// or NO_SOCKET when it was refused, failed or not made before the deadline.
NativeSocket connect_loopback(std::uint16_t port, Deadline deadline);

// Whether an idle connection can no longer carry a request: the peer closed
// it, it failed, or it holds bytes nobody asked for.
bool is_unusable(NativeSocket socket);

void close_socket(NativeSocket socket);

// Listening on 127.0.0.1:`port` (0: any free port), not shared with any
// other program; NO_SOCKET with the system's reason in `error` otherwise.
NativeSocket listen_loopback(std::uint16_t port, std::string& error);
std::uint16_t bound_port(NativeSocket listener);

// The next waiting connection, non-blocking and with Nagle's delay off, or
// NO_SOCKET: `failed` tells a lasting failure (out of descriptors) from
// nobody waiting.
NativeSocket accept_connection(NativeSocket listener, bool& failed);

// Without waiting: the number of bytes read, 0 when the peer closed,
// NOTHING_YET, or RECEIVE_FAILED.
inline constexpr long NOTHING_YET = -1;
long receive_now(NativeSocket socket, char* buffer, std::size_t size);

// Without waiting: how many bytes the system took (0 when none fit now),
// or -1 when the connection failed.
long send_now(NativeSocket socket, std::string_view bytes);

// Ends our side of the conversation while still reading the peer's.
void shutdown_sending(NativeSocket socket);

}  // namespace webhook_relay
