#pragma once
// Requests the relay turns away as soon as their head has arrived, before a
// byte of the body is read: a refused sender must not be able to make the
// relay hold its body, however large it claims or turns out to be.
#include <cstdint>
#include <optional>

#include "answer.hpp"
#include "request_head.hpp"

namespace webhook_relay {

// For a body past BODY_LIMIT, at its head or, for a chunked one, once it
// has passed the limit.
Answer body_too_large();

// The answer for a request refused at its head, or nothing when its body
// may be read and the request routed.
std::optional<Answer> refusal_at_head(const RequestHead& head, std::uint16_t relay_port);

}  // namespace webhook_relay
