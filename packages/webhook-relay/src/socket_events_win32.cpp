/*
 * Lets one server thread wait with WSAPoll for its listener and for connections armed by itself or
 * by workers. arm records a socket under the lock and, from another thread, sends a byte to the
 * wake socket. wait copies the armed set into a poll list, polls without holding the lock, and
 * takes each ready connection out of the set as it reports it. A connection must be armed again
 * before it can be reported again, while the listener stays watched until paused.
 */
#include <winsock2.h>

#include <mutex>
#include <thread>
#include <unordered_map>

#include "socket_events.hpp"

namespace webhook_relay {

namespace {

SOCKET native(NativeSocket socket) { return static_cast<SOCKET>(socket); }

short poll_flags(Interest interest) { return interest == Interest::read ? POLLRDNORM : POLLWRNORM; }

// A datagram socket that sends to itself: a worker that arms a connection
// while the server thread sits in WSAPoll wakes it with one byte, so the
// connection joins the next poll.
SOCKET open_wake_socket(sockaddr_in& address) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return s;
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long non_blocking = 1;
    // Port 0 lets the system pick a free port; getsockname writes it back into address, which arm
    // later uses as the destination. Non-blocking mode lets wait drain the socket until it is
    // empty without getting stuck.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace

struct SocketEvents::State {
    struct Armed {
        void* token;
        short flags;
    };

    // Must stay declared above wake: members are initialized in this order, and open_wake_socket
    // fills this one in while wake is set up.
    sockaddr_in wake_address{};
    const SOCKET wake = open_wake_socket(wake_address);
    // The thread that constructs the object counts as the server thread, so it has to be the one
    // that calls wait.
    const std::thread::id server_thread = std::this_thread::get_id();
    SOCKET listener = INVALID_SOCKET;

    std::mutex lock;
    // Armed connections, each reported once; guarded by `lock`.
    std::unordered_map<SOCKET, Armed> armed;
    bool wake_sent = false;

    // Parallel lists rebuilt by each wait: entry 0 is the wake socket, then the listener if
    // watched, then the connections. With a listener and two armed connections, those two sit at 2
    // and 3.
    std::vector<WSAPOLLFD> polled;
    std::vector<void*> tokens;
};

SocketEvents::SocketEvents() : state_(std::make_unique<State>()) {}

SocketEvents::~SocketEvents() {
    if (state_->wake != INVALID_SOCKET) ::closesocket(state_->wake);
}

bool SocketEvents::ready() const { return state_->wake != INVALID_SOCKET; }

void SocketEvents::watch_listener(NativeSocket listener) { state_->listener = native(listener); }

void SocketEvents::pause_listener(NativeSocket) { state_->listener = INVALID_SOCKET; }

bool SocketEvents::add(NativeSocket socket, void* token) {
    arm(socket, token, Interest::read);
    return true;
}

void SocketEvents::arm(NativeSocket socket, void* token, Interest interest) {
    bool wake = false;
    {
        std::lock_guard guard(state_->lock);
        state_->armed[native(socket)] = State::Armed{token, poll_flags(interest)};
        // The server thread builds its next poll from `armed` anyway.
        if (std::this_thread::get_id() != state_->server_thread && !state_->wake_sent) {
            state_->wake_sent = true;
            wake = true;
        }
    }
    if (wake) {
        const char byte = 0;
        ::sendto(state_->wake, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&state_->wake_address),
                 sizeof state_->wake_address);
    }
}

void SocketEvents::remove(NativeSocket socket) {
    std::lock_guard guard(state_->lock);
    state_->armed.erase(native(socket));
}

void SocketEvents::wait(std::vector<SocketEvent>& events, std::chrono::milliseconds limit) {
    events.clear();
    State& state = *state_;
    state.polled.clear();
    state.tokens.clear();
    state.polled.push_back(WSAPOLLFD{state.wake, POLLRDNORM, 0});
    state.tokens.push_back(nullptr);
    if (state.listener != INVALID_SOCKET) {
        state.polled.push_back(WSAPOLLFD{state.listener, POLLRDNORM, 0});
        state.tokens.push_back(nullptr);
    }
    {
        std::lock_guard guard(state.lock);
        for (const auto& [socket, armed] : state.armed) {
            state.polled.push_back(WSAPOLLFD{socket, armed.flags, 0});
            state.tokens.push_back(armed.token);
        }
    }
    if (WSAPoll(state.polled.data(), static_cast<ULONG>(state.polled.size()), static_cast<INT>(limit.count())) <= 0)
        return;

    if (state.polled[0].revents != 0) {
        char drained[64];
        // Drain first, clear the flag second. The other way round, a byte sent in between could be
        // drained while wake_sent stayed true, and later arms would no longer wake the poll.
        while (::recv(state.wake, drained, sizeof drained, 0) > 0) {}
        std::lock_guard guard(state.lock);
        state.wake_sent = false;
    }
    std::lock_guard guard(state.lock);
    for (std::size_t i = 1; i < state.polled.size(); ++i) {
        if (state.polled[i].revents == 0) continue;
        const SOCKET socket = state.polled[i].fd;
        if (socket == state.listener) {
            events.push_back(SocketEvent{nullptr});
            continue;
        }
        // One report per arming, as epoll's one-shot mode gives on Linux.
        state.armed.erase(socket);
        events.push_back(SocketEvent{state.tokens[i]});
    }
}

}  // namespace webhook_relay
