#pragma once
#include <memory>

#include "relay_context.hpp"
#include "request.hpp"
#include "request_queue.hpp"

namespace webhook_relay {

using IntakeQueue = RequestQueue<IncomingRequest>;

// Starts WORKER_COUNT detached relay workers; each ends once the queue is
// closed and empty. Throws std::system_error when a thread cannot be made.
void start_workers(std::shared_ptr<IntakeQueue> queue, std::shared_ptr<const RelayContext> context);

}  // namespace webhook_relay
