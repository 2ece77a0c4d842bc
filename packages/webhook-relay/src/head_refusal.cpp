#include "head_refusal.hpp"

#include "constants.hpp"
#include "host_check.hpp"

namespace webhook_relay {

Answer body_too_large() { return text_answer(413, "body too large"); }

std::optional<Answer> refusal_at_head(const RequestHead& head, std::uint16_t relay_port) {
    // Games and stream tools are not browsers. A page open in the user's
    // browser reaches 127.0.0.1 with the relay's own Host, but its browser
    // says where the request comes from; such a request could forge viewer
    // events or unregister a game.
    if (head.from_web_page || !host_is_relay(head.host, relay_port)) return text_answer(403, "forbidden");
    if (head.framing == BodyFraming::length && head.content_length > BODY_LIMIT) {
        return body_too_large();
    }
    return std::nullopt;
}

}  // namespace webhook_relay
