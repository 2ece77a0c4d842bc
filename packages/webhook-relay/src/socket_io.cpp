/*
 * Builds operations with deadlines on top of the non-blocking calls in sys. send_now and
 * receive_now repeat a call only if it was interrupted and turn the system's error into a small
 * set of results; send_until and receive_until loop over them, with wait_for polling until the
 * socket is ready or the deadline has passed. Connecting and listening close the socket again when
 * a later step fails, so the caller owns a socket only if one is returned.
 */
#include "socket_io.hpp"

#include <system_error>

#include "socket_system.hpp"

namespace webhook_relay {

namespace sys = socket_system;

namespace {

// Rounds up, so 0.3 ms left gives 1 and 0 means the deadline has passed. A late deadline is held
// at 0 because poll takes a negative time as no limit.
int milliseconds_left(Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Whether the socket became ready (or failed, which the next call reports)
// before the deadline.
bool wait_for(NativeSocket socket, sys::Readiness wanted, Deadline deadline) {
    for (;;) {
        // Worked out anew in each round, so an interrupted poll does not extend the wait.
        const int ms = milliseconds_left(deadline);
        if (ms == 0) return false;
        const int ready = sys::poll_one(socket, wanted, ms);
        if (ready > 0) return true;
        if (ready == 0 || !sys::interrupted(sys::last_error())) return false;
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
        // A send that took nothing waits for room and then removes a prefix of 0. Of 10 bytes, 6
        // may go at once; the next try returns 0, and after the wait the last 4 go.
        if (sent == 0 && !wait_for(socket, sys::Readiness::writable, deadline)) return SendResult::timed_out;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return SendResult::sent;
}

long receive_until(NativeSocket socket, char* buffer, std::size_t size, Deadline deadline) {
    for (;;) {
        // Waiting first spares a read that could only come back empty: the
        // caller has just asked and the answer takes a moment.
        if (!wait_for(socket, sys::Readiness::readable, deadline)) return RECEIVE_TIMED_OUT;
        const long got = receive_now(socket, buffer, size);
        if (got != NOTHING_YET) return got;
    }
}

NativeSocket connect_loopback(std::uint16_t port, Deadline deadline) {
    const NativeSocket socket = sys::open_stream_socket();
    if (socket == NO_SOCKET) return NO_SOCKET;
    sys::no_delay(socket);
    if (sys::start_connecting(socket, port)) return socket;
    if (!sys::would_block(sys::last_error()) || !sys::finish_connecting(socket, milliseconds_left(deadline))) {
        sys::close(socket);
        return NO_SOCKET;
    }
    return socket;
}

// A peek gives 0 for a closed peer and 1 for an unasked byte; only an error that means nothing to
// read yet leaves the connection usable.
bool is_unusable(NativeSocket socket) { return sys::peek_one(socket) >= 0 || !sys::would_block(sys::last_error()); }

void close_socket(NativeSocket socket) { sys::close(socket); }

NativeSocket listen_loopback(std::uint16_t port, std::string& error) {
    const NativeSocket socket = sys::open_stream_socket();
    if (socket == NO_SOCKET) {
        error = std::system_category().message(sys::last_error());
        return NO_SOCKET;
    }
    sys::claim_address(socket);
    if (!sys::listen_on_loopback(socket, port)) {
        // The error is read before closing, since close may replace it.
        error = std::system_category().message(sys::last_error());
        sys::close(socket);
        return NO_SOCKET;
    }
    return socket;
}

std::uint16_t bound_port(NativeSocket listener) { return sys::local_port(listener); }

NativeSocket accept_connection(NativeSocket listener, bool& failed) {
    const NativeSocket socket = sys::accept_one(listener);
    if (socket == NO_SOCKET) {
        failed = !sys::nobody_waiting(sys::last_error());
        return NO_SOCKET;
    }
    failed = false;
    sys::no_delay(socket);
    return socket;
}

long receive_now(NativeSocket socket, char* buffer, std::size_t size) {
    for (;;) {
        const long got = sys::receive_some(socket, buffer, size);
        if (got >= 0) return got;
        const int error = sys::last_error();
        if (sys::interrupted(error)) continue;
        return sys::would_block(error) ? NOTHING_YET : RECEIVE_FAILED;
    }
}

long send_now(NativeSocket socket, std::string_view bytes) {
    for (;;) {
        const long sent = sys::send_some(socket, bytes.data(), bytes.size());
        if (sent >= 0) return sent;
        const int error = sys::last_error();
        if (sys::interrupted(error)) continue;
        // A full send buffer is no failure: 0 tells send_until to wait for room.
        return sys::would_block(error) ? 0 : -1;
    }
}

void shutdown_sending(NativeSocket socket) { sys::shutdown_sending(socket); }

}  // namespace webhook_relay
