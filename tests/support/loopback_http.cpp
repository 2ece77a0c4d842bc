/*
 * Serves HTTP test connections from one background thread. The constructor opens the listener and
 * starts the thread, which takes one client at a time, reads its request head and runs the answer
 * callback on that same thread. A callback that shares data with the test must therefore guard it.
 * The destructor ends the loop and waits for the thread.
 */
#include "loopback_http.hpp"

#include "test_socket.hpp"

#include <chrono>
#include <stdexcept>

namespace fixtures {

LoopbackHttp::LoopbackHttp(Answer answer) : answer_(std::move(answer)) {
    listener_ = test_socket::open_tcp();
    port_ = test_socket::bind_loopback_any_port(listener_);
    // The destructor does not run when a constructor throws, so the listener has to be closed
    // here.
    if (port_ == 0 || ::listen(listener_, 16) != 0) {
        test_socket::close(listener_);
        throw std::runtime_error("loopback test server could not listen");
    }
    // Started last, because `serve` uses `listener_` at once.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp() {
    // The order matters: the listener may be closed only after the thread has ended, as the loop
    // still waits on it. Joining also waits for an answer that is under way.
    stopping_ = true;
    thread_.join();
    test_socket::close(listener_);
}

std::string LoopbackHttp::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void LoopbackHttp::serve() {
    while (!stopping_) {
        // A short wait instead of a blocking accept, so that `stopping_` is looked at again even
        // when no client comes.
        if (test_socket::wait_readable(listener_, 20) <= 0) continue;
        int client = test_socket::accept_client(listener_);
        if (client < 0) continue;
        take(client);
        test_socket::close(client);
    }
}

void LoopbackHttp::take(int client) {
    test_socket::set_option(client, IPPROTO_TCP, TCP_NODELAY, 1);
    std::string head;
    char buffer[4096];
    // A head may arrive in several pieces. Searching the whole text again finds a blank line that
    // was split between two reads. Body bytes that came with the last read stay in `head`.
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    answer_(client, head);
}

// Never a blocking send: under wine one can miss that the client reset the
// connection and wait for ever, holding the listener and every test after it.
// A client that takes nothing for ten seconds counts as gone.
bool send_all(int client, std::string_view data) {
    using Clock = std::chrono::steady_clock;
    auto last_progress = Clock::now();
    std::size_t sent = 0;
    while (sent < data.size()) {
        auto n = test_socket::send_now(client, data.data() + sent, data.size() - sent);
        if (n < 0) return false;
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            last_progress = Clock::now();
            continue;
        }
        if (Clock::now() - last_progress > std::chrono::seconds(10)) return false;
        test_socket::wait_writable(client, 100);
    }
    return true;
}

// For "GET /a?b=1 HTTP/1.1" the first space is at 3 and the next at 10, so characters 4 to 9,
// "/a?b=1", are returned. A head without a space gives an empty string.
std::string request_target(const std::string& head) {
    auto start = head.find(' ');
    if (start == std::string::npos) return "";
    ++start;
    return head.substr(start, head.find_first_of(" \r", start) - start);
}

}  // namespace fixtures
