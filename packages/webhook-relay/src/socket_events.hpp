#pragma once
// Readiness of many sockets for the server thread: the platform seam of the
// relay's HTTP side, one file per platform (epoll on Linux, WSAPoll on
// Windows). A connection is armed for one report at a time, and any thread
// may arm it: a worker that has answered hands the connection back this
// way without waking the server thread for it.
#include <chrono>
#include <memory>
#include <vector>

#include "socket_io.hpp"

namespace webhook_relay {

enum class Interest { read, write };

struct SocketEvent {
    // What the socket was armed with; nullptr for the listening socket.
    void* token;
};

class SocketEvents {
public:
    SocketEvents();
    ~SocketEvents();
    SocketEvents(const SocketEvents&) = delete;
    SocketEvents& operator=(const SocketEvents&) = delete;

    bool ready() const;

    // The listening socket stays armed until paused: reported whenever a
    // connection waits to be accepted.
    void watch_listener(NativeSocket listener);
    void pause_listener(NativeSocket listener);

    // Registers a new connection, armed for reading. Server thread only.
    bool add(NativeSocket socket, void* token);
    // Arms a registered connection for its next single report, whether it
    // is readable or writable as asked, failed or closed. Any thread.
    void arm(NativeSocket socket, void* token, Interest interest);
    // Before the connection's socket is closed. Server thread only.
    void remove(NativeSocket socket);

    // Waits up to `limit` for reports, replacing the contents of `events`.
    void wait(std::vector<SocketEvent>& events, std::chrono::milliseconds limit);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace webhook_relay
