#pragma once
// A request as the HTTP server hands it to a relay worker. It carries its
// own way back to the connection, used exactly once.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "answer.hpp"
#include "body_budget.hpp"

namespace webhook_relay {

// Sends at most one answer; one that is dropped unused answers 500 with an
// empty body, so no sender is left waiting whatever happens to its request.
class Responder {
public:
    using Send = std::function<void(Answer)>;

    explicit Responder(Send send) : send_(std::move(send)) {}
    Responder(Responder&& other) noexcept : send_(std::exchange(other.send_, nullptr)) {}
    Responder& operator=(Responder&&) = delete;
    Responder(const Responder&) = delete;
    ~Responder() {
        if (send_) send_(discarded_answer());
    }

    void send(Answer answer) {
        if (send_) std::exchange(send_, nullptr)(std::move(answer));
    }

private:
    Send send_;
};

struct IncomingRequest {
    std::string method;
    // The request target exactly as it appeared in the request line.
    std::string url;
    // Raw bytes; whether they are text is decided when the request is handled.
    std::string body;
    Responder responder;
    // It carried the test mark (TEST_MARK_HEADER: 1).
    bool marked_test = false;
    // It carried the cloud mark (CLOUD_MARK_HEADER: 1).
    bool marked_cloud = false;
    // The body's share of the budget, held until the body is done with.
    BodyAllowance allowance{};
};

}  // namespace webhook_relay
