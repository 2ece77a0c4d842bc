#pragma once
// Sends bytes on a connected socket from a relay worker, which owns the
// connection while it answers, without ever waiting longer than a deadline.
#include <chrono>
#include <string_view>

namespace webhook_relay {

// The socket may be in non-blocking mode. Answers whether every byte was
// handed to the system before `limit` ran out.
bool send_within(long long native_socket, std::string_view bytes, std::chrono::milliseconds limit);

}  // namespace webhook_relay
