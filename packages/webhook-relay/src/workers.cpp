#include "workers.hpp"

#include <thread>

#include "constants.hpp"
#include "handle_request.hpp"

namespace webhook_relay {

namespace {

void work(const std::shared_ptr<IntakeQueue>& queue, const std::shared_ptr<const RelayContext>& context) {
    while (auto request = queue->pop()) {
        try {
            request->responder.send(handle_request(*context, *request));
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
