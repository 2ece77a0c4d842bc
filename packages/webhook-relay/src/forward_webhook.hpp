#pragma once
#include <string_view>

#include "answer.hpp"
#include "relay_context.hpp"

namespace webhook_relay {

// Delivers the body to the game named in the url and answers for the game:
// the sender learns whether the game took the webhook. `test`: its sender
// marked it as one, which only the record shows.
// How the sender marked a webhook, for the record only.
struct SenderMarks {
    bool test = false;
    bool cloud = false;
};

Answer forward_webhook(const RelayContext& context, std::string_view url, std::string_view body,
                       SenderMarks marks = {});

}  // namespace webhook_relay
