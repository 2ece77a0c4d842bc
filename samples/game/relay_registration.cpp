/*
 * Announces the game to the relay from a background thread and withdraws it on stop. The thread
 * posts, reports the outcome and waits for the next renewal, whatever the outcome was. The mutex
 * guards only stopping_; last_status_ belongs to the thread until stop has joined it, and to the
 * stopping caller afterwards.
 */
#include "relay_registration.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_wire.hpp"

namespace sample {

int post_to_relay(const RelayAddress& relay, const std::string& path, const std::string& json) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // Bounds each blocking send and receive, and on Linux the connect too, so that a hanging relay
    // cannot hold up stop indefinitely.
    set_timeouts(fd, std::chrono::milliseconds(2000));
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(relay.port);
    int status = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(relay.port) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
            "\r\nConnection: close\r\n\r\n" + json;
        if (write_all(fd, request)) status = read_status(fd);
    }
    close(fd);
    return status;
}

RelayRegistration::RelayRegistration(RelayAddress relay, std::string slug, std::uint16_t game_port,
                                     StatusHandler on_status)
    : relay_(relay), slug_(std::move(slug)), game_port_(game_port), on_status_(std::move(on_status)) {}

// A thread still joinable when its std::thread is destroyed would terminate the process.
RelayRegistration::~RelayRegistration() { stop(); }

void RelayRegistration::start() {
    thread_ = std::thread([this] { run(); });
}

void RelayRegistration::stop() {
    {
        std::lock_guard lock(mutex_);
        // Makes stop harmless before start and when repeated, as when the destructor follows an
        // explicit call.
        if (stopping_ || !thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // The lock is released by now, since run needs it to see stopping_. Joining before the
    // unregister post ensures that no later renewal registers the game again.
    thread_.join();
    const int status = post_to_relay(relay_, "/unregister", "{\"slug\":" + json_string(slug_) + "}");
    report(status == 200 ? "unregistered from the relay" : "relay unreachable while unregistering");
}

void RelayRegistration::run() {
    const std::string body = "{\"slug\":" + json_string(slug_) + ",\"port\":" + std::to_string(game_port_) + "}";
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Posting can take seconds, so it happens unlocked and stop can set the flag meanwhile.
        lock.unlock();
        const int status = post_to_relay(relay_, "/register", body);
        if (status == 200) {
            report("registered with the relay as \"" + slug_ + "\" on port " + std::to_string(game_port_));
        } else if (status == 0) {
            report("relay unreachable on 127.0.0.1:" + std::to_string(relay_.port) + ", retrying");
        } else {
            report("relay refused the registration with status " + std::to_string(status));
        }
        lock.lock();
        // The predicate is tested before sleeping, so a stop that came during the post ends the
        // loop without waiting out the interval.
        wake_.wait_for(lock, kRenewEvery, [this] { return stopping_; });
    }
}

// Renewals repeat the same outcome every 10 s; only changes are worth a line.
void RelayRegistration::report(const std::string& status) {
    if (status == last_status_) return;
    last_status_ = status;
    on_status_(status);
}

}  // namespace sample
