#pragma once
// Sending a test webhook the way a stream tool does: over a fresh loopback
// connection to the relay's own webhook route.
#include <cstdint>
#include <string_view>

#include "webhook_relay/relay.hpp"

namespace webhook_relay {

// Which mark the webhook carries in the relay's record.
enum class SendMark { test, cloud };

TestSend post_test_webhook(std::uint16_t relay_port, std::string_view slug, std::string_view event_path,
                           std::string_view body, SendMark mark = SendMark::test);

}  // namespace webhook_relay
