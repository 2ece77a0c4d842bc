/*
 * Runs a small HTTP server on threads: one accepts connections, and each connection gets its own
 * thread that reads requests, records them and answers as the behaviour says. The records, the
 * descriptor list, the open count and the stop flag are shared under one lock. Descriptors stay
 * listed until the destructor, which shuts the connections down, joins the threads and closes the
 * descriptors, in that order.
 */
#include "loopback_game.hpp"

#include "test_socket.hpp"

#include <stdexcept>

namespace relay_test {

LoopbackGame::LoopbackGame(GameBehaviour behaviour) : behaviour_(std::move(behaviour)) {
    listener_ = test_socket::open_tcp();
    port_ = test_socket::bind_loopback_any_port(listener_);
    if (port_ == 0 || ::listen(listener_, 512) != 0) {
        throw std::runtime_error("game cannot listen");
    }
    // Started last, because the loop reads the listener at once and the port must be known when
    // the constructor returns.
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackGame::~LoopbackGame() {
    {
        // Flag and shutdowns share one lock hold, so a connection being accepted is either listed
        // already and shut down here, or meets the flag in the accept loop and is closed there.
        // The lock is released before the joins because serving threads need it to finish.
        std::lock_guard guard(lock_);
        stopping_ = true;
        for (int fd : connections_) test_socket::shutdown_both(fd);
    }
    test_socket::stop_listening(listener_);
    // The acceptor goes first: it alone adds to the thread list, so after this join the list can
    // be walked without the lock.
    acceptor_.join();
    for (auto& thread : threads_) thread.join();
    // Closed only now, so a shutdown above can never hit a reused number.
    for (int fd : connections_) test_socket::close(fd);
    test_socket::close(listener_);
}

std::vector<ReceivedRequest> LoopbackGame::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

std::size_t LoopbackGame::connections_accepted() const {
    std::lock_guard guard(lock_);
    // Descriptors are not removed when a connection ends, so this counts every connection taken in
    // so far, unlike the open count.
    return connections_.size();
}

std::size_t LoopbackGame::connections_open() const {
    std::lock_guard guard(lock_);
    return open_;
}

void LoopbackGame::accept_loop() {
    for (;;) {
        const int fd = test_socket::accept_client(listener_);
        if (fd < 0) return;
        std::lock_guard guard(lock_);
        if (stopping_) {
            test_socket::close(fd);
            return;
        }
        connections_.push_back(fd);
        ++open_;
        threads_.emplace_back([this, fd] {
            serve(fd);
            std::lock_guard guard(lock_);
            --open_;
        });
    }
}

void LoopbackGame::serve(int fd) {
    // Holds bytes read past the current request, so a second request sent in the same packet is
    // served on the next turn.
    std::string pending;
    char chunk[4096];
    const auto fill = [&] {
        const auto got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(got));
        return true;
    };
    std::size_t answered_here = 0;
    for (;;) {
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) return;
        }
        ReceivedRequest request;
        const std::string head = pending.substr(0, head_end);
        pending.erase(0, head_end + 4);
        std::size_t line_end = head.find("\r\n");
        const std::string request_line = head.substr(0, line_end);
        const auto first_space = request_line.find(' ');
        const auto second_space = request_line.find(' ', first_space + 1);
        request.method = request_line.substr(0, first_space);
        // For "POST /hook HTTP/1.1" the spaces are at 4 and 10, so the target is the 5 bytes from
        // 5.
        request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
        std::size_t length = 0;
        // The head was cut before its empty line, so the last field has no line end and takes the
        // rest. Fields are expected as "Name: value" with one space after the colon.
        while (line_end != std::string::npos) {
            const std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            const std::string line =
                head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
            const auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 2);
            if (name == "Content-Length") length = std::stoul(value);
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        while (pending.size() < length) {
            if (!fill()) return;
        }
        request.body = pending.substr(0, length);
        pending.erase(0, length);
        std::size_t arrived;
        {
            std::lock_guard guard(lock_);
            received_.push_back(std::move(request));
            // Read under the same lock as the push, so each request gets its own place in the
            // count over all connections.
            arrived = received_.size();
        }
        // Checked after recording, so the unanswered request still appears among those received.
        // With a limit of 1, the first request is answered and the second is recorded, then the
        // connection ends.
        if (behaviour_.answers_per_connection && answered_here == *behaviour_.answers_per_connection) {
            test_socket::shutdown_both(fd);
            return;
        }
        // A game that never answers keeps reading, holding the connection open.
        if (!behaviour_.answers) continue;
        // With 2 answered at once, requests 1 and 2 skip the delay and the third waits. The sleep
        // holds up this connection alone.
        if (arrived > behaviour_.answered_at_once) std::this_thread::sleep_for(behaviour_.delay);
        const std::string answer = !behaviour_.raw_answer.empty()
                                       ? behaviour_.raw_answer
                                       : "HTTP/1.1 " + std::to_string(behaviour_.status) +
                                             " Game\r\nContent-Length: " + std::to_string(behaviour_.body.size()) +
                                             "\r\n\r\n" + behaviour_.body;
        if (::send(fd, answer.data(), answer.size(), test_socket::no_sigpipe) < 0) return;
        ++answered_here;
        if (behaviour_.close_after_answer) {
            // Shut down but not closed, since the destructor still uses the descriptor and closes
            // it.
            test_socket::shutdown_both(fd);
            return;
        }
    }
}

}  // namespace relay_test
