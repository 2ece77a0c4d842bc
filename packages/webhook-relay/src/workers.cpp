#include "workers.hpp"

#include <string>
#include <thread>

#include "constants.hpp"
#include "handle_request.hpp"

namespace webhook_relay {

namespace {

void work(const std::shared_ptr<IntakeQueue>& queue, const std::shared_ptr<const RelayContext>& context) {
    while (auto request = queue->pop()) {
        try {
            Answer answer = handle_request(*context, *request);
            // The body is done with: its memory and its share of the budget
            // are given back before the sender hears, so a sender that has
            // its answer finds the room free again.
            request->body = std::string();
            request->allowance.release();
            request->responder.send(std::move(answer));
        } catch (...) {
            // Only allocation can fail here; the request's responder, dropped
            // unused at the end of this turn, answers 500.
        }
    }
}

}  // namespace

void start_workers(std::shared_ptr<IntakeQueue> queue, std::shared_ptr<const RelayContext> context) {
    for (std::size_t i = 0; i < WORKER_COUNT; ++i) {
        std::thread([queue, context] { work(queue, context); }).detach();
    }
}

}  // namespace webhook_relay
