/*
 * Implements the readiness seam on one epoll instance. Each registration carries its token in the
 * event data, and wait hands the tokens back. Connections are disarmed by each report and must be
 * armed again, while the listener stays armed.
 */
#include <sys/epoll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "socket_events.hpp"

namespace webhook_relay {

namespace {

// EPOLLONESHOT: a report disarms the socket, so exactly one thread owns a
// connection at a time; arming it again is a single epoll_ctl from whoever
// owns it.
std::uint32_t flags(Interest interest) {
    // EPOLLRDHUP also reports a peer that has closed its sending side.
    return (interest == Interest::read ? EPOLLIN : EPOLLOUT) | EPOLLRDHUP | EPOLLONESHOT;
}

int fd(NativeSocket socket) { return static_cast<int>(socket); }

}  // namespace

struct SocketEvents::State {
    int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    // One wait gives at most 256 reports; further ready sockets are left for the next call. The
    // buffer has no lock, so only one thread may wait at a time.
    std::array<epoll_event, 256> reported{};
};

SocketEvents::SocketEvents() : state_(std::make_unique<State>()) {}

SocketEvents::~SocketEvents() {
    if (state_->epoll >= 0) ::close(state_->epoll);
}

bool SocketEvents::ready() const { return state_->epoll >= 0; }

void SocketEvents::watch_listener(NativeSocket listener) {
    epoll_event event{};
    // Without EPOLLONESHOT this is reported again on each wait while connections are pending.
    event.events = EPOLLIN;
    event.data.ptr = nullptr;
    ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, fd(listener), &event);
}

void SocketEvents::pause_listener(NativeSocket listener) { remove(listener); }

bool SocketEvents::add(NativeSocket socket, void* token) {
    epoll_event event{};
    event.events = flags(Interest::read);
    event.data.ptr = token;
    return ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, fd(socket), &event) == 0;
}

// A report disarms a socket but leaves it registered, hence MOD and not ADD.
void SocketEvents::arm(NativeSocket socket, void* token, Interest interest) {
    epoll_event event{};
    event.events = flags(interest);
    event.data.ptr = token;
    ::epoll_ctl(state_->epoll, EPOLL_CTL_MOD, fd(socket), &event);
}

void SocketEvents::remove(NativeSocket socket) { ::epoll_ctl(state_->epoll, EPOLL_CTL_DEL, fd(socket), nullptr); }

void SocketEvents::wait(std::vector<SocketEvent>& events, std::chrono::milliseconds limit) {
    events.clear();
    const int count = ::epoll_wait(state_->epoll, state_->reported.data(), static_cast<int>(state_->reported.size()),
                                   static_cast<int>(limit.count()));
    // A failed or interrupted wait gives -1, so the loop is skipped and events stays empty.
    for (int i = 0; i < count; ++i)
        events.push_back(SocketEvent{state_->reported[static_cast<std::size_t>(i)].data.ptr});
}

}  // namespace webhook_relay
