#pragma once
#include "answer.hpp"
#include "relay_context.hpp"
#include "request.hpp"

namespace webhook_relay {

// Routes one request and works out its answer; runs on a relay worker and
// may block for one delivery.
Answer handle_request(const RelayContext& context, const IncomingRequest& request);

}  // namespace webhook_relay
