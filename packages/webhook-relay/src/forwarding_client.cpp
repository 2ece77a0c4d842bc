#include "forwarding_client.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "answer_reader.hpp"
#include "constants.hpp"

namespace webhook_relay {

namespace {

// The target comes from a request line the HTTP server already checked;
// this keeps anything that could end or split our own request line out.
bool fits_request_line(std::string_view target) {
    for (const unsigned char c : target) {
        if (c <= ' ' || c == 0x7F) return false;
    }
    return !target.empty();
}

std::string request_bytes(std::uint16_t port, std::string_view target, std::string_view body) {
    std::string bytes;
    bytes.reserve(target.size() + body.size() + 128);
    bytes.append("POST ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1:").append(std::to_string(port));
    bytes.append("\r\nContent-Type: application/json\r\nContent-Length: ").append(std::to_string(body.size()));
    bytes.append("\r\n\r\n").append(body);
    return bytes;
}

struct Outcome {
    std::optional<AnswerHead> answer;
    // The request could not be written in full, so the game cannot have
    // taken it: sending it again cannot deliver it twice.
    bool not_written = false;
};

Outcome exchange(NativeSocket socket, std::string_view request, Deadline deadline) {
    switch (send_until(socket, request, deadline)) {
        case SendResult::sent:
            break;
        case SendResult::failed:
            return {.answer = std::nullopt, .not_written = true};
        case SendResult::timed_out:
            return {};
    }
    // Once the whole request is written, the game may have read it and
    // acted on it, whether it then answers late, closes or resets: it is
    // never sent again.
    return {read_answer_head(socket, deadline)};
}

}  // namespace

ForwardingClient::~ForwardingClient() {
    for (const auto& idle : idle_) close_socket(idle.socket);
}

std::optional<unsigned> ForwardingClient::post(std::uint16_t port, std::string_view target, std::string_view body) {
    if (!fits_request_line(target)) return std::nullopt;
    const Deadline deadline = std::chrono::steady_clock::now() + FORWARD_TIMEOUT;
    const std::string request = request_bytes(port, target, body);

    NativeSocket socket = take_idle(port);
    const bool reused = socket != NO_SOCKET;
    Outcome outcome;
    if (reused) {
        outcome = exchange(socket, request, deadline);
        // A kept connection the game closed just before the request went
        // out fails the write; the delivery gets one fresh connection, as it
        // would have had without the pool. Any later failure never gets
        // one: the game may have the webhook and must not see it twice.
        if (outcome.not_written) {
            close_socket(socket);
            socket = NO_SOCKET;
        }
    }
    if (socket == NO_SOCKET) {
        const Deadline connect_deadline =
            std::min(deadline, std::chrono::steady_clock::now() + FORWARD_CONNECT_TIMEOUT);
        socket = connect_loopback(port, connect_deadline);
        if (socket == NO_SOCKET) return std::nullopt;
        outcome = exchange(socket, request, deadline);
    }

    if (outcome.answer && outcome.answer->reusable) {
        keep_idle(port, socket);
    } else {
        close_socket(socket);
    }
    if (!outcome.answer) return std::nullopt;
    return outcome.answer->status;
}

NativeSocket ForwardingClient::take_idle(std::uint16_t port) {
    for (;;) {
        NativeSocket candidate = NO_SOCKET;
        {
            std::lock_guard guard(idle_lock_);
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if (it->port != port) continue;
                candidate = it->socket;
                idle_.erase(std::next(it).base());
                break;
            }
        }
        if (candidate == NO_SOCKET || !is_unusable(candidate)) return candidate;
        close_socket(candidate);
    }
}

void ForwardingClient::keep_idle(std::uint16_t port, NativeSocket socket) {
    NativeSocket evicted = NO_SOCKET;
    {
        std::lock_guard guard(idle_lock_);
        if (idle_.size() >= FORWARD_IDLE_CONNECTIONS) {
            evicted = idle_.front().socket;
            idle_.erase(idle_.begin());
        }
        idle_.push_back({port, socket});
    }
    if (evicted != NO_SOCKET) close_socket(evicted);
}

}  // namespace webhook_relay
