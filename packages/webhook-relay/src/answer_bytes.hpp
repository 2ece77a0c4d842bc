#pragma once
// An answer as it goes on the wire, written straight into one string: the
// worker that sends it is on the hot path of every request.
#include <string>

#include "answer.hpp"

namespace webhook_relay {

struct Framing {
    unsigned version;  // 10 or 11, as the request had it
    bool keep_alive;
    bool head;  // HEAD: the length of the body it would get, but no body
};

std::string answer_bytes(const Answer& answer, Framing framing);

}  // namespace webhook_relay
